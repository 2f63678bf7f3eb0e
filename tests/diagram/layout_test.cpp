// The diagram's layout on document values, without any scene.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "diagram/diagram_layout.h"
#include "support/json_helpers.h"

using morvane::diagram::Layout;
using morvane::diagram::Piece;
using morvane::json::Value;
using morvane::test::J;
using Kind = Piece::Kind;

namespace {

// One piece written as "K(x,y)text" (key box), "V(...)", "A(x,y)" (arrow), "P(x,y)" (plain).
std::string describe(const Piece& p) {
    const char* tag = p.kind == Kind::KeyBox           ? "K"
                      : p.kind == Kind::ValueBox       ? "V"
                      : p.kind == Kind::ArrowConnector ? "A"
                                                       : "P";
    auto num = [](double d) {
        std::string s = std::to_string(d);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') {
            s.pop_back();
        }
        return s;
    };
    return std::string(tag) + "(" + num(p.x) + "," + num(p.y) + ")" + p.text;
}

std::vector<std::string> describe_all(const std::vector<Piece>& pieces) {
    std::vector<std::string> out;
    for (const Piece& p : pieces) {
        out.push_back(describe(p));
    }
    return out;
}

struct LayoutCase {
    const char* name;
    const char* json;
    std::size_t height;
    std::size_t width;
    std::vector<std::string> pieces;  // entries laid out at (0, 0)
};

class LayoutCases : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutCases, MeasuresAndPieces) {
    const LayoutCase& c = GetParam();
    const Value value = J(c.json);
    EXPECT_EQ(morvane::diagram::tree_height(value), c.height);
    EXPECT_EQ(morvane::diagram::tree_width(value), c.width);
    std::vector<Piece> pieces;
    morvane::diagram::lay_out_entries(value, 0, 0, pieces);
    EXPECT_EQ(describe_all(pieces), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LayoutCases,
    testing::Values(
        LayoutCase{"Scalar", "42", 1, 1, {}}, LayoutCase{"String", "\"text\"", 1, 1, {}},
        LayoutCase{"EmptyObject", "{}", 1, 1, {}}, LayoutCase{"EmptyArray", "[]", 1, 1, {}},
        // One member: the key box, the value box 300 to its right, then the arrow connector.
        LayoutCase{"OneMember", R"({"a": 1})", 1, 2, {"K(0,-50)a", "V(300,-50)1", "A(0,-50)"}},
        // Array elements: bold index boxes one row apart, plain connectors.
        LayoutCase{"TwoStrings",
                   R"(["x", "y"])",
                   2,
                   2,
                   {"K(0,-100)[0]", "V(300,-100)x", "P(0,-100)", "K(0,0)[1]", "V(300,0)y", "P(0,0)"}},
        // Scalars of every kind as the boxes show them.
        LayoutCase{
            "ScalarTexts",
            R"({"t": true, "f": false, "n": null, "i": -12, "d": 1.5, "e": 1e300, "s": "a\"b"})",
            7,
            2,
            {"K(0,-350)t", "V(300,-350)True", "A(0,-350)", "K(0,-250)f", "V(300,-250)False", "A(0,-250)",
             "K(0,-150)n", "V(300,-150)None", "A(0,-150)", "K(0,-50)i",  "V(300,-50)-12",    "A(0,-50)",
             "K(0,50)d",   "V(300,50)1.5",    "A(0,50)",   "K(0,150)e",  "V(300,150)1e+300", "A(0,150)",
             "K(0,250)s",  "V(300,250)a\"b",  "A(0,250)"}},
        // A nested container: connector first, then its entries around the holding row; an empty
        // container gets a connector and nothing at its end; the width counts levels.
        LayoutCase{
            "Nesting",
            R"({"o": {"x": [true], "y": {}}, "z": 0})",
            2,
            4,
            {"K(0,-100)o", "A(0,-100)", "K(300,-200)x", "A(300,-200)", "K(600,-250)[0]", "V(900,-250)True",
             "P(600,-250)", "K(300,-100)y", "A(300,-100)", "K(0,0)z", "V(300,0)0", "A(0,0)"}},
        // Two neighbours with three members each share rows: nothing pushes them apart.
        LayoutCase{
            "OverlappingSubtrees",
            R"({"p": {"a": 1, "b": 2, "c": 3}, "q": {"a": 1, "b": 2, "c": 3}})",
            2,
            3,
            {"K(0,-100)p",   "A(0,-100)",    "K(300,-250)a", "V(600,-250)1", "A(300,-250)", "K(300,-150)b",
             "V(600,-150)2", "A(300,-150)",  "K(300,-50)c",  "V(600,-50)3",  "A(300,-50)",  "K(0,0)q",
             "A(0,0)",       "K(300,-150)a", "V(600,-150)1", "A(300,-150)",  "K(300,-50)b", "V(600,-50)2",
             "A(300,-50)",   "K(300,50)c",   "V(600,50)3",   "A(300,50)"}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(DiagramText, CutAtTwentyFiveCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string a24(24, 'a');
    const std::string a25(25, 'a');
    // "é" is two bytes, "€" three, "😀" four: characters are counted, not bytes.
    std::string e24;
    for (int i = 0; i < 24; ++i) {
        e24 += "é";
    }
    std::string mixed25;
    for (int i = 0; i < 25; ++i) {
        mixed25 += i % 2 ? "€" : "😀";
    }
    std::string mixed22;
    for (int i = 0; i < 22; ++i) {
        mixed22 += i % 2 ? "€" : "😀";
    }
    const std::vector<Case> cases = {
        {"", ""},
        {a24, a24},
        {a25, std::string(22, 'a') + "..."},
        {std::string(100, 'b'), std::string(22, 'b') + "..."},
        {e24, e24},
        {mixed25, mixed22 + "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(morvane::diagram::cut_text(c.in), c.out) << c.in;
        // Cutting is idempotent: a cut text is exactly 25 characters and stays as it is.
        EXPECT_EQ(morvane::diagram::cut_text(c.out), c.out);
    }
    // Keys and values are cut alike in the layout.
    std::vector<Piece> pieces;
    morvane::diagram::lay_out_entries(J("{\"" + a25 + "\": \"" + a24 + "x\"}"), 0, 0, pieces);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].text, std::string(22, 'a') + "...");
    EXPECT_EQ(pieces[1].text, std::string(22, 'a') + "...");
}

TEST(DiagramText, NonFiniteAndBigNumbers) {
    EXPECT_EQ(morvane::diagram::value_text(Value(std::numeric_limits<double>::quiet_NaN())), "nan");
    EXPECT_EQ(morvane::diagram::value_text(Value(std::numeric_limits<double>::infinity())), "inf");
    EXPECT_EQ(morvane::diagram::value_text(Value(-std::numeric_limits<double>::infinity())), "-inf");
    EXPECT_EQ(morvane::diagram::value_text(J("123456789012345678901234567890")),
              "123456789012345678901234567890");
    EXPECT_EQ(morvane::diagram::value_text(J("0.1")), "0.1");
    EXPECT_EQ(morvane::diagram::value_text(J("1e16")), "1e+16");
}

TEST(DiagramLayout, WholeDrawingStartAndScrollArea) {
    // Width 3 levels, height 2 members: W = 900, H = 200, R = 3 * 900.
    const Layout layout = morvane::diagram::lay_out(J(R"({"a": {"b": 1}, "c": 2})"));
    EXPECT_EQ(layout.height_measure, 2u);
    EXPECT_EQ(layout.width_measure, 3u);
    EXPECT_DOUBLE_EQ(layout.start_x, -300);
    EXPECT_DOUBLE_EQ(layout.start_y, -100);
    EXPECT_DOUBLE_EQ(layout.scroll_half, 2700);
    ASSERT_FALSE(layout.pieces.empty());
    EXPECT_EQ(describe(layout.pieces.front()), "K(-300,-200)a");
    // A tall document: the height decides R.
    std::string tall = "[";
    for (int i = 0; i < 40; ++i) {
        tall += i ? ",0" : "0";
    }
    tall += "]";
    EXPECT_DOUBLE_EQ(morvane::diagram::lay_out(J(tall)).scroll_half, 3 * 4000);
}

TEST(DiagramLayout, DeepestNestingTheReaderAccepts) {
    // The reader's depth limit, as arrays and as objects: walked without recursion.
    for (const char* open_close : {"[]", "{}"}) {
        std::string text;
        const std::size_t depth = morvane::json::kMaxDepth;
        for (std::size_t i = 0; i < depth; ++i) {
            text += open_close[0] == '[' ? "[" : "{\"k\":";
        }
        text += "1";
        for (std::size_t i = 0; i < depth; ++i) {
            text += open_close[1];
        }
        const Value value = J(text);
        EXPECT_EQ(morvane::diagram::tree_width(value), depth + 1);
        const Layout layout = morvane::diagram::lay_out(value);
        // Per level a key box and a connector; the innermost adds the value box.
        ASSERT_EQ(layout.pieces.size(), 2 * depth + 1);
        const Piece& last_box = layout.pieces[layout.pieces.size() - 2];
        EXPECT_EQ(last_box.kind, Kind::ValueBox);
        EXPECT_EQ(last_box.text, "1");
        EXPECT_DOUBLE_EQ(last_box.x, layout.start_x + 300.0 * static_cast<double>(depth));
    }
}

}  // namespace
