// Colour values: detection, parsing, the swatch, strict validation and the notation of a picked
// colour, on the colour rules' own patterns.
#include <QImage>
#include <QPixmap>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "support/bare_trees.h"
#include "tree/colors.h"

namespace morvane {

namespace {

// Checks the colour rules against tables of texts and expected results, and the quick pre-check
// against random texts. Detection, parsing and strict validation differ on purpose in what they
// accept: "rgb(300, 0, 0)" is detected as a colour, yet it parses to none, gets no swatch and
// fails validation. A change to a pattern can therefore move results in several tests at once. The
// table texts are UTF-8 and are decoded before use, so non-ASCII digits and spaces reach the rules
// as single characters.
class Colors : public ::testing::Test {
protected:
    morvane::test::BareTrees trees;
    // Refers into trees, which must therefore be declared first.
    const ColorRules& rules = trees.colors;
};

TEST_F(Colors, PatternsAreNamedInTheirOrder) {
    // Stops the test on a wrong count, so the indexing below stays in range.
    ASSERT_EQ(trees.color_patterns.size(), 4u);
    EXPECT_EQ(trees.color_patterns[0].first, QStringLiteral("named"));
    EXPECT_EQ(trees.color_patterns[1].first, QStringLiteral("hex"));
    EXPECT_EQ(trees.color_patterns[2].first, QStringLiteral("rgb"));
    EXPECT_EQ(trees.color_patterns[3].first, QStringLiteral("rgba"));
    // An invalid QRegularExpression matches nothing, so a broken pattern would otherwise show up
    // only as colours that go undetected.
    for (const auto& [name, re] : trees.color_patterns) {
        EXPECT_TRUE(re.isValid()) << name.toStdString() << ": " << re.errorString().toStdString();
    }
}

// Case and surrounding white space do not matter here, and rgb numbers have no upper limit. The
// alpha must start with 0 or 1, so 1.5 is detected while 2 and .5 are not. A space before the
// closing bracket is accepted for rgb but not for rgba.
TEST_F(Colors, Detection) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"red", true},
        {"RED", true},
        {" Blue ", true},
        {"\tcyan\n", true},
        {"gray", true},
        {"Magenta", true},
        {"grey", false},
        {"violet", false},
        {"redd", false},
        {"re d", false},
        {"pin\u212a", true},  // KELVIN SIGN lower-cases to k: "pink"
        {"\u00a0white\u2003", true},
        {"#ABC", true},
        {"#abcdef", true},
        {" #a1B2c3 ", true},
        {"#abcd", false},
        {"#ab", false},
        {"#ggg", false},
        {"#", false},
        {"", false},
        {"rgb(300, 0, 0)", true},
        {"rgb(1,2,3)", true},
        {"RGB( 1 , 2 , 3 )", true},
        {"rgb(1,2)", false},
        {"rgb(1,2,3,4)", false},
        {"rgb(-1,2,3)", false},
        {"rgb(1.5,2,3)", false},
        {"rgb(\u0661,\u0662,\u0663)", true},  // any decimal digits
        {"rgba(0, 0, 0, 0.5)", true},
        {"rgba(0, 0, 0, 0.5 )", false},
        {"rgba(1,2,3,1.5)", true},
        {"rgba(1,2,3,1.)", true},
        {"rgba(1,2,3,1)", true},
        {"rgba(1,2,3,2)", false},
        {"rgba(1,2,3,.5)", false},
        {"rgba(1,2,3)", false},
        {"rgb", false},
        {"r", false},
        {"hello", false},
        {"black and white", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(rules.is_color_value(QString::fromUtf8(text)), expected) << "[" << text << "]";
    }
}

// The quick pre-check must never reject a text that a pattern accepts.
TEST_F(Colors, PreCheckAgreesWithThePatternsOnRandomTexts) {
    // Fragments of colours, so that random joins come close to the patterns. U+212A lower-cases to
    // a plain k and U+0130 to an i with a combining dot, which catches a pre-check that looks at
    // the text before lower-casing.
    const QList<QString> pieces = {"r",      "g",      "b",   "a",  "R",    "G",      "B",      "(",
                                   ")",      ",",      ".",   "0",  "1",    "5",      "9",      " ",
                                   "\t",     "#",      "f",   "A",  "e",    "d",      "red",    "rgb(",
                                   "rgba(",  "pink",   "blu", "w",  "O",    "\u212a", "\u0130", "\u00a0",
                                   "\u0661", "\u2003", "255", "\n", "gray", "cyan",   "Y"};
    // The global generator gives other texts on each run, so a failure is reproduced from the text
    // in its message.
    auto* rng = QRandomGenerator::global();
    // The slow reference answer: lower-case, trim, then try every pattern.
    const auto by_patterns = [this](const QString& text) {
        const QString t = text.toLower().trimmed();
        for (const auto& [name, re] : trees.color_patterns) {
            if (re.match(t).hasMatch()) {
                return true;
            }
        }
        return false;
    };
    int colours = 0;
    for (int n = 0; n < 200000; ++n) {
        QString text;
        // The upper bound is excluded, so a text has one to seven pieces.
        const int len = static_cast<int>(rng->bounded(1, 8));
        for (int i = 0; i < len; ++i) {
            text += pieces[static_cast<int>(rng->bounded(pieces.size()))];
        }
        const bool expected = by_patterns(text);
        colours += expected ? 1 : 0;
        ASSERT_EQ(rules.is_color_value(text), expected) << "[" << text.toStdString() << "]";
        // Checked in one direction only: the pre-check may let through a text that is no colour,
        // since the patterns still decide.
        if (expected) {
            ASSERT_TRUE(morvane::tree::may_be_color(text)) << "[" << text.toStdString() << "]";
        }
    }
    // Guards against a run that proves nothing. One-piece texts alone give about 200000 / 7 * 4 /
    // 39, or 2900 colours, from the four whole names among the 39 pieces.
    EXPECT_GT(colours, 100) << "the random texts should hit the patterns now and then";
}

// An empty expected value means that the text must give no colour.
struct ParseCase {
    const char* text;
    std::optional<QColor> expected;
};

// Alpha is scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 127, and 0.999 gives
// 254. By the same sum 1.004 gives 256, which is out of range and so no colour. Short hex doubles
// each digit, and leading zeros do not make a number octal.
TEST_F(Colors, Parsing) {
    const std::vector<ParseCase> cases = {
        {"red", QColor(255, 0, 0)},
        {" Blue ", QColor(0, 0, 255)},
        {"GRAY", QColor(128, 128, 128)},
        {"green", QColor(0, 128, 0)},
        {"#abc", QColor(0xaa, 0xbb, 0xcc)},
        {"#AABBCC", QColor(0xaa, 0xbb, 0xcc)},
        {"rgb(1, 2, 3)", QColor(1, 2, 3)},
        {"RGB(255,0,10)", QColor(255, 0, 10)},
        {"rgb(\u0661,\u0662,\u0663)", QColor(1, 2, 3)},
        {"rgb(007,0,0)", QColor(7, 0, 0)},
        {"rgba(10,20,30,0.5)", QColor(10, 20, 30, 127)},
        {"rgba(10,20,30,1)", QColor(10, 20, 30, 255)},
        {"rgba(10,20,30,1.)", QColor(10, 20, 30, 255)},
        {"rgba(10,20,30,0)", QColor(10, 20, 30, 0)},
        {"rgba(10,20,30,0.999)", QColor(10, 20, 30, 254)},
        {"rgba(10,20,30,1.000)", QColor(10, 20, 30, 255)},
        // Out of range for QColor: no colour.
        {"rgb(300, 0, 0)", std::nullopt},
        {"rgb(99999999999999999999,0,0)", std::nullopt},
        {"rgba(1,2,3,1.5)", std::nullopt},
        {"rgba(1,2,3,1.004)", std::nullopt},
        {"rgba(1,2,3,10000000000000000000000000000000000000000)", std::nullopt},
        {"violet", std::nullopt},
        {"rgba(0, 0, 0, 0.5 )", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = rules.parse_color(QString::fromUtf8(c.text));
        // Stops before the dereference below when only one side has a colour.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << "[" << c.text << "]";
        if (got) {
            // The packed value includes alpha, so a wrong opacity fails as well as a wrong hue.
            EXPECT_EQ(got->rgba(), c.expected->rgba())
                << "[" << c.text << "] gave " << got->name(QColor::HexArgb).toStdString();
        }
    }
}

TEST_F(Colors, SwatchIsA16PixelSquareOfTheColourInAFrame) {
    const QIcon red = rules.create_color_icon(QStringLiteral(" RED "));
    ASSERT_FALSE(red.isNull());
    ASSERT_FALSE(red.availableSizes().isEmpty());
    EXPECT_EQ(red.availableSizes().first(), QSize(16, 16));
    const QImage image = red.pixmap(16, 16).toImage();
    // The colour inside a one-pixel frame.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
    // Pixels 1 and 14 are the first and last inside the frame, so a frame thicker than one pixel
    // would fail here.
    EXPECT_EQ(image.pixelColor(14, 14), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(0, 0).rgba(), ColorRules::kSwatchBorder);
    EXPECT_EQ(image.pixelColor(15, 15).rgba(), ColorRules::kSwatchBorder);
    const QImage half = rules.create_color_icon(QStringLiteral("rgba(0,0,255,0.5)")).pixmap(16, 16).toImage();
    // The swatch keeps the colour's own alpha of 127 instead of blending it with a background.
    EXPECT_EQ(half.pixelColor(8, 8).alpha(), 127);
    EXPECT_TRUE(rules.create_color_icon(QStringLiteral("nope")).isNull());
    // Detected as a colour but out of range, so the icon is null just as for plain text.
    EXPECT_TRUE(rules.create_color_icon(QStringLiteral("rgb(300, 0, 0)")).isNull());
}

// Nothing is trimmed or lower-cased here. Only six hex digits in either case, or a lower-case rgb
// with numbers up to 255, pass. Numbers are judged by value, so 0255 is accepted, and Arabic-Indic
// digits for 255 pass while those for 256 fail. The cases ending in a newline matter because a
// plain $ in a pattern also matches just before a final newline.
TEST_F(Colors, StrictValidation) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"#AABBCC", true},
        {"#aabbcc", true},
        {"#a1B2c3", true},
        {"#abc", false},
        {"#aabbccdd", false},
        {" #aabbcc", false},
        {"#aabbcc ", false},
        {"#aabbcc\n", false},
        {"rgb(1,2,3)\n", false},
        {"RED", false},
        {"red", false},
        {" Blue ", false},
        {"rgb(300, 0, 0)", false},
        {"rgb(256,0,0)", false},
        {"rgb(255, 0, 0)", true},
        {"rgb(0,0,0)", true},
        {"rgb( 1 , 2 , 3 )", true},
        {"rgb(0255,0,0)", true},
        {"rgb(\u0662\u0665\u0665,0,0)", true},
        {"rgb(\u0662\u0665\u0666,0,0)", false},
        {"RGB(1,2,3)", false},
        {"rgba(0,0,0,0.5)", false},
        {"rgb(1,2)", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(rules.is_valid_color(QString::fromUtf8(text)), expected) << "[" << text << "]";
    }
}

// The text being replaced, the colour chosen for it, and the text to be written.
struct NotationCase {
    const char* replaced;
    QColor picked;
    const char* expected;
};

// The old text decides only the notation, and the numbers come from the picked colour: an old
// alpha of 0.5 becomes 1.0 when the pick is opaque. 0x12, 0x34, 0x56 are written as 18, 52, 86 in
// rgb form, and an alpha of 128 as 128 / 255 = 0.5019607843137255. Whole alphas keep one decimal,
// names turn into hex, and short hex grows to six lower-case digits.
TEST_F(Colors, NotationOfAPickedColourFollowsTheReplacedText) {
    const QColor c(0x12, 0x34, 0x56);
    const std::vector<NotationCase> cases = {
        {"#abc", c, "#123456"},
        {"#ABC", c, "#123456"},
        {"#aabbcc", QColor(255, 0, 171), "#ff00ab"},
        {"red", c, "#123456"},
        {"rgb(1,2,3)", c, "rgb(18, 52, 86)"},
        {"rgb( 1 , 2 , 3 )", QColor(0, 0, 0), "rgb(0, 0, 0)"},
        {"rgba(1,2,3,0.5)", c, "rgba(18, 52, 86, 1.0)"},
        {"rgba(1,2,3,0.5)", QColor(1, 2, 3, 0), "rgba(1, 2, 3, 0.0)"},
        {"rgba(1,2,3,0.5)", QColor(1, 2, 3, 128), "rgba(1, 2, 3, 0.5019607843137255)"},
        // Accepted by detection only after lower-casing or trimming: six hex digits.
        {"RGB(1,2,3)", c, "#123456"},
        {" rgb(1,2,3)", c, "#123456"},
        {"RGBA(1,2,3,1)", c, "#123456"},
        {" #abc ", c, "#123456"},
    };
    for (const auto& n : cases) {
        EXPECT_EQ(rules.color_notation(QString::fromUtf8(n.replaced), n.picked).toStdString(), n.expected)
            << "[" << n.replaced << "]";
    }
}

}  // namespace

}  // namespace morvane
