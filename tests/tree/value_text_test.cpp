// The text rules a tree falls back on for items that record nothing: scalars read from value texts,
// array indexes read from keys, fractions and exact integers. Plain text in, values out: no widget
// is made here, which is what keeps these rules apart from the tree filling.
#include <QString>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include "json/reader.h"
#include "support/json_helpers.h"
#include "tree/value_text.h"

namespace morvane {

using morvane::json::Value;

namespace {

using morvane::test::J;
using morvane::test::show;

struct TextCase {
    const char* text;
    Value expected;
};

// A value text reads back as the scalar it spells, and only then.
TEST(ValueFromText, InfersScalarsFromTheText) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<TextCase> cases = {
        {"123", J("123")},
        {"-4", J("-4")},
        {"1.5", J("1.5")},
        {"true", Value(true)},
        {"False", Value(false)},
        {"TRUE", Value(true)},
        {"null", Value()},
        {"Null", Value()},
        {"NULL", Value()},
        {"007", J("7")},
        {"-007", J("-7")},
        {"-0", J("0")},
        {"+5", Value("+5")},
        {" 5", Value(" 5")},
        {"5 ", Value("5 ")},
        {"1e3", Value(1000.0)},
        {"1E3", Value(1000.0)},
        {"Name", Value("Name")},
        {"e", Value("e")},
        {".", Value(".")},
        {"1e", Value("1e")},
        {"1.2.3", Value("1.2.3")},
        {" 2.5 ", Value(2.5)},
        {"\u00a02.5\u2003", Value(2.5)},  // Unicode blanks around a fraction
        {"+2.5", Value(2.5)},
        {"-1.5e+2", Value(-150.0)},
        {".5", Value(0.5)},
        {"5.", Value(5.0)},
        {"-0.0", Value(-0.0)},
        {"1e400", Value(inf)},
        {"-1e400", Value(-inf)},
        {"1e-400", Value(0.0)},
        {"0.0e999999999999", Value(0.0)},
        {"123456789012345678901234567890", J("123456789012345678901234567890")},
        {"-123456789012345678901234567890", J("-123456789012345678901234567890")},
        {"", Value("")},
        {"-", Value("-")},
        {"1_000", Value("1_000")},
        {"0x10", Value("0x10")},
        {"1,5", Value("1,5")},
        {"\u0661\u0662", Value("\u0661\u0662")},  // other decimal digits stay text
        {"truex", Value("truex")},
        {"tru", Value("tru")},
        {"inf", Value("inf")},
        {"nan", Value("nan")},
        {"Infinity", Value("Infinity")},
        {"12 34", Value("12 34")},
        {"\u00fcber", Value("\u00fcber")},
    };
    for (const auto& c : cases) {
        const Value got = morvane::tree::value_from_text(QString::fromUtf8(c.text));
        EXPECT_EQ(got, c.expected) << "text [" << c.text << "] gave " << show(got);
    }
}

TEST(ValueFromText, IntegerKeepsEveryDigit) {
    const Value v = morvane::tree::value_from_text(QStringLiteral("000123456789012345678901234567890"));
    ASSERT_TRUE(v.is_integer());
    EXPECT_EQ(v.integer_text(), "123456789012345678901234567890");
}

TEST(KeyIsWholeNumber, AcceptsDecimalWithBlanksAndOneSign) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"0", true},    {"12", true},    {" 12 ", true}, {"+3", true},      {"-1", true},
        {"007", true},  {"\t4\n", true}, {"1.0", false}, {"", false},       {"+", false},
        {"-", false},   {"1 2", false},  {"+-1", false}, {"--1", false},    {"a", false},
        {"1e3", false}, {"0x1", false},  {" ", false},   {"\u0661", false}, {"1_0", false},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(morvane::tree::key_is_whole_number(QString::fromUtf8(key)), expected) << "[" << key << "]";
    }
}

// A fraction is read with its sign, point and exponent, blanks around; anything else is refused,
// and magnitudes beyond the double range saturate as the JSON reader's do.
TEST(FractionalFromText, ReadsDecimalFormsAndRefusesTheRest) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"2.5", 2.5},
        {" -2.5 ", -2.5},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"12", 12.0},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"-1.5e+2", -150.0},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"0e99999", 0.0},
        {"", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"--1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"inf", std::nullopt},
        {"\u0661.5", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<double> got = morvane::tree::fractional_from_text(QString::fromUtf8(text));
        ASSERT_EQ(got.has_value(), expected.has_value()) << "[" << text << "]";
        if (expected) {
            EXPECT_EQ(*got, *expected) << "[" << text << "]";
            EXPECT_EQ(std::signbit(*got), std::signbit(*expected)) << "[" << text << "]";
        }
    }
}

// A number text as the filling writes one: exact integers with every digit, fractions only with a
// marker; a sign other than '-' or blanks around an integer make it no number.
TEST(NumberFromText, IntegersExactFractionsMarkedOthersRefused) {
    const std::vector<std::pair<const char*, std::optional<Value>>> cases = {
        {"0", J("0")},
        {"-17", J("-17")},
        {"98765432109876543210987654321", J("98765432109876543210987654321")},
        {"1.25", Value(1.25)},
        {"-3e2", Value(-300.0)},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5x", std::nullopt},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<Value> got = morvane::tree::number_from_text(QString::fromUtf8(text));
        ASSERT_EQ(got.has_value(), expected.has_value()) << "[" << text << "]";
        if (expected) {
            EXPECT_EQ(*got, *expected) << "[" << text << "] gave " << show(*got);
        }
    }
}

TEST(EqualsIgnoringCase, FoldsAsciiLettersOnly) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"true", true}, {"TRUE", true},  {"tRuE", true},       {"true ", false},
        {"tru", false}, {"trüe", false}, {"\u0442rue", false}, {"", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(morvane::tree::equals_ignoring_case(QString::fromUtf8(text), "true"), expected)
            << "[" << text << "]";
    }
}

}  // namespace

}  // namespace morvane
