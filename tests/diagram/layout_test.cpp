// The diagram's layout on document values, without any scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "diagram/diagram_layout.h"
#include "support/json_helpers.h"

namespace morvane {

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
        LayoutCase{"OneMember", R"({"a": 1})", 1, 2, {"K(0,0)a", "V(300,0)1", "A(0,0)"}},
        // Array elements: bold index boxes one row apart, plain connectors.
        LayoutCase{"TwoStrings",
                   R"(["x", "y"])",
                   2,
                   2,
                   {"K(0,0)[0]", "V(300,0)x", "P(0,0)", "K(0,100)[1]", "V(300,100)y", "P(0,100)"}},
        // Scalars of every kind as the boxes show them.
        LayoutCase{"ScalarTexts",
                   R"({"t": true, "f": false, "n": null, "i": -12, "d": 1.5, "e": 1e300, "s": "a\"b"})",
                   7,
                   2,
                   {"K(0,0)t",   "V(300,0)True",   "A(0,0)",   "K(0,100)f", "V(300,100)False",  "A(0,100)",
                    "K(0,200)n", "V(300,200)None", "A(0,200)", "K(0,300)i", "V(300,300)-12",    "A(0,300)",
                    "K(0,400)d", "V(300,400)1.5",  "A(0,400)", "K(0,500)e", "V(300,500)1e+300", "A(0,500)",
                    "K(0,600)s", "V(300,600)a\"b", "A(0,600)"}},
        // A nested container shares the row of its first entry, so its connector runs straight to
        // that entry's box; an empty container shows as a value box; the width counts levels.
        LayoutCase{"Nesting",
                   R"({"o": {"x": [true], "y": {}}, "z": 0})",
                   3,
                   4,
                   {"K(0,0)o", "A(0,0)", "K(300,0)x", "A(300,0)", "K(600,0)[0]", "V(900,0)True", "P(600,0)",
                    "K(300,100)y", "V(600,100){}", "A(300,100)", "K(0,200)z", "V(300,200)0", "A(0,200)"}},
        // A scalar member before a container: the container's elements start below the scalar,
        // so "price" leads to 9.99 and "tags" to its own elements.
        LayoutCase{"ScalarThenArray",
                   R"({"price": 9.99, "tags": ["a", "b"]})",
                   3,
                   3,
                   {"K(0,0)price", "V(300,0)9.99", "A(0,0)", "K(0,100)tags", "A(0,100)", "K(300,100)[0]",
                    "V(600,100)a", "P(300,100)", "K(300,200)[1]", "V(600,200)b", "P(300,200)"}},
        // Two neighbours with three members each: each subtree gets its own three rows.
        LayoutCase{"NeighbouringSubtrees",
                   R"({"p": {"a": 1, "b": 2, "c": 3}, "q": {"a": 1, "b": 2, "c": 3}})",
                   6,
                   3,
                   {"K(0,0)p",     "A(0,0)",      "K(300,0)a",   "V(600,0)1",   "A(300,0)",    "K(300,100)b",
                    "V(600,100)2", "A(300,100)",  "K(300,200)c", "V(600,200)3", "A(300,200)",  "K(0,300)q",
                    "A(0,300)",    "K(300,300)a", "V(600,300)1", "A(300,300)",  "K(300,400)b", "V(600,400)2",
                    "A(300,400)",  "K(300,500)c", "V(600,500)3", "A(300,500)"}},
        // Empty containers as elements, and arrays of arrays.
        LayoutCase{"EmptyElements",
                   R"([[], {}])",
                   2,
                   2,
                   {"K(0,0)[0]", "V(300,0)[]", "P(0,0)", "K(0,100)[1]", "V(300,100){}", "P(0,100)"}},
        LayoutCase{
            "ArraysOfArrays",
            R"([[1, 2], [3]])",
            3,
            3,
            {"K(0,0)[0]", "P(0,0)", "K(300,0)[0]", "V(600,0)1", "P(300,0)", "K(300,100)[1]", "V(600,100)2",
             "P(300,100)", "K(0,200)[1]", "P(0,200)", "K(300,200)[0]", "V(600,200)3", "P(300,200)"}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Random documents: containers of up to five entries, five levels deep, empty ones included.
void random_json(std::mt19937& rng, int depth, std::string& out, bool top = false) {
    const int kind = top ? 4 + static_cast<int>(rng() % 3) : static_cast<int>(rng() % (depth > 0 ? 7 : 4));
    switch (kind) {
        case 0:
            out += std::to_string(static_cast<int>(rng() % 1000) - 500);
            return;
        case 1:
            out += "\"s" + std::to_string(rng() % 50) + "\"";
            return;
        case 2:
            out += rng() % 2 ? "true" : "false";
            return;
        case 3:
            out += "null";
            return;
        default:
            break;
    }
    const bool object = kind == 4 || (kind == 6 && rng() % 2);
    const int n = static_cast<int>(rng() % 6);
    out += object ? "{" : "[";
    for (int i = 0; i < n; ++i) {
        if (i) {
            out += ",";
        }
        if (object) {
            out += "\"k" + std::to_string(i) + "\":";
        }
        random_json(rng, depth - 1, out);
    }
    out += object ? "}" : "]";
}

// Checks the pieces of `value`'s entries, starting at `at`, against the document itself: each
// entry's key box, its value (a value box with the scalar's text, or the container's first key
// box) one column to the right on the same row, and a connector whose ends lie on those two boxes.
// Returns the row after the entry's subtree.
void expect_entries(const Value& container, const std::vector<Piece>& pieces, std::size_t& at, double x,
                    double row, double& next_row) {
    const std::size_t n = container.is_object() ? container.as_object().size() : container.as_array().size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool in_object = container.is_object();
        const Value& value = in_object ? container.as_object()[i].value : container.as_array()[i];
        const std::string key = in_object ? morvane::diagram::cut_text(container.as_object()[i].key)
                                          : "[" + std::to_string(i) + "]";
        ASSERT_LT(at, pieces.size());
        const Piece key_box = pieces[at++];
        ASSERT_EQ(key_box.kind, Kind::KeyBox);
        EXPECT_EQ(key_box.text, key);
        EXPECT_EQ(key_box.x, x);
        EXPECT_EQ(key_box.y, row);
        const Kind connector = in_object ? Kind::ArrowConnector : Kind::PlainConnector;
        const std::size_t entries = value.is_object()  ? value.as_object().size()
                                    : value.is_array() ? value.as_array().size()
                                                       : 0;
        Piece value_box;
        std::size_t connector_at;
        if (entries > 0) {
            connector_at = at++;
            ASSERT_LT(at, pieces.size());
            value_box = pieces[at];
            ASSERT_EQ(value_box.kind, Kind::KeyBox);
            double after = row;
            expect_entries(value, pieces, at, x + 300, row, after);
            row = after;
        } else {
            ASSERT_LT(at + 1, pieces.size());
            value_box = pieces[at++];
            ASSERT_EQ(value_box.kind, Kind::ValueBox);
            const std::string text = value.is_object() ? "{}"
                                     : value.is_array()
                                         ? "[]"
                                         : morvane::diagram::cut_text(morvane::diagram::value_text(value));
            EXPECT_EQ(value_box.text, text);
            connector_at = at++;
            row += 100;
        }
        const Piece& line = pieces[connector_at];
        ASSERT_EQ(line.kind, connector);
        // The connector runs from (x + 180, y + 25) to (x + 300, y + 25) of the box it leaves: the
        // start on the key box's right edge, the end on the value box's left edge.
        const double start_x = line.x + 180;
        const double end_x = line.x + 300;
        const double y = line.y + 25;
        EXPECT_EQ(start_x, key_box.x + 180);
        EXPECT_TRUE(y >= key_box.y && y <= key_box.y + 50);
        EXPECT_EQ(end_x, value_box.x);
        EXPECT_TRUE(y >= value_box.y && y <= value_box.y + 50);
    }
    next_row = row;
}

TEST(DiagramLayout, GeneratedDocumentsHaveNoOverlapsAndTrueConnectors) {
    std::mt19937 rng(20261216);
    std::size_t most_pieces = 0;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        random_json(rng, 5, text, true);
        SCOPED_TRACE(text);
        const Value value = J(text);
        const Layout layout = morvane::diagram::lay_out(value);
        const std::vector<Piece>& pieces = layout.pieces;

        // No two boxes (180 x 50) intersect.
        std::vector<const Piece*> boxes;
        for (const Piece& p : pieces) {
            if (p.is_box()) {
                boxes.push_back(&p);
            }
        }
        for (std::size_t a = 0; a < boxes.size(); ++a) {
            for (std::size_t b = a + 1; b < boxes.size(); ++b) {
                const bool apart =
                    std::abs(boxes[a]->x - boxes[b]->x) >= 180 || std::abs(boxes[a]->y - boxes[b]->y) >= 50;
                ASSERT_TRUE(apart) << describe(*boxes[a]) << " meets " << describe(*boxes[b]);
            }
        }

        // Every piece is accounted for by the document, in order, with connectors on their boxes.
        std::size_t at = 0;
        if (value.is_container()) {
            double rows_end = layout.start_y;
            expect_entries(value, pieces, at, layout.start_x, layout.start_y, rows_end);
            if (!boxes.empty()) {
                // The height measure is the rows the drawing takes.
                EXPECT_EQ(rows_end - layout.start_y, 100.0 * static_cast<double>(layout.height_measure));
            }
        }
        EXPECT_EQ(at, pieces.size());
        if (HasFatalFailure()) {
            return;
        }
        most_pieces = std::max(most_pieces, pieces.size());
    }
    // The documents were not all trivial.
    EXPECT_GT(most_pieces, 100u);
}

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
    // Width 3 levels, height 2 rows: W = 900, H = 200, R = 3 * 900; the first box stands at the
    // start, a third of the width left of the origin and half the height above it.
    const Layout layout = morvane::diagram::lay_out(J(R"({"a": {"b": 1}, "c": 2})"));
    EXPECT_EQ(layout.height_measure, 2u);
    EXPECT_EQ(layout.width_measure, 3u);
    EXPECT_DOUBLE_EQ(layout.start_x, -300);
    EXPECT_DOUBLE_EQ(layout.start_y, -100);
    EXPECT_DOUBLE_EQ(layout.scroll_half, 2700);
    ASSERT_FALSE(layout.pieces.empty());
    EXPECT_EQ(describe(layout.pieces.front()), "K(-300,-100)a");
    EXPECT_EQ(describe(layout.pieces.back()), "A(-300,0)");
    // A tall document: the height decides R.
    std::string tall = "[";
    for (int i = 0; i < 40; ++i) {
        tall += i ? ",0" : "0";
    }
    tall += "]";
    EXPECT_DOUBLE_EQ(morvane::diagram::lay_out(J(tall)).scroll_half, 3 * 4000);
    // Rows deeper down count as well: one element holding the forty takes forty rows.
    EXPECT_DOUBLE_EQ(morvane::diagram::lay_out(J("[" + tall + "]")).scroll_half, 3 * 4000);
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

}  // namespace morvane
