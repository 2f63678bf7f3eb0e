// The rules that turn a typed text into a value: the value-change check of an edited cell against
// its stored type, and the reading of a dialog's value under the chosen type.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "support/json_helpers.h"
#include "tree/item_values.h"

namespace morvane {

using morvane::json::Value;
using morvane::test::J;
using morvane::test::show;
using namespace morvane::tree;

namespace {

// Checks two readings of typed text with one table of cases each: check_value_text() for an edited
// cell and parse_item_value() for the dialog. Both tests turn a type name into a ValueType through
// value_type_or_string(), call the function and compare either the value or the exact error text.
// The two readings differ on purpose-built rows: the cell check turns "2.0" into 2 and takes
// "1e3", while the dialog's reading keeps "3.0" and refuses "1e5". For null, the cell check
// insists on the word, while the dialog's reading takes whatever text it gets.
struct CheckCase {
    const char* type;
    QString typed;
    bool accepted;
    QString shown;  // accepted: the text afterwards; rejected: the warning
    Value value;    // accepted only
};

TEST(CheckValueText, NormalisesOrRefusesByStoredType) {
    // The rows sit at the edges of each rule. "1e999" is too large for a double and is refused
    // like "inf"; 255 is the last colour part accepted and 256 is refused. Booleans and null are
    // matched without regard to case and written back in lower case, while a colour keeps its
    // typed form. The text "[1" under "array" is accepted as a plain string, so this check does
    // not parse containers.
    const std::vector<CheckCase> cases = {
        {"number", QStringLiteral("2.0"), true, QStringLiteral("2"), J("2")},
        {"number", QStringLiteral("0.50"), true, QStringLiteral("0.5"), Value(0.5)},
        {"number", QStringLiteral("1e3"), true, QStringLiteral("1000"), J("1000")},
        {"number", QStringLiteral(" -7 "), true, QStringLiteral("-7"), J("-7")},
        // 23 digits: an integer keeps every digit.
        {"number", QStringLiteral("12345678901234567890123"), true, QStringLiteral("12345678901234567890123"),
         J("12345678901234567890123")},
        {"number", QStringLiteral(" -0042 "), true, QStringLiteral("-42"), J("-42")},
        {"number", QStringLiteral("abc"), false,
         QStringLiteral("Invalid number format: expected a number such as 42 or 3.5"), Value()},
        {"number", QStringLiteral("1e999"), false,
         QStringLiteral("Invalid number format: expected a number such as 42 or 3.5"), Value()},
        {"number", QStringLiteral("inf"), false,
         QStringLiteral("Invalid number format: expected a number such as 42 or 3.5"), Value()},
        {"bool", QStringLiteral("TRUE"), true, QStringLiteral("true"), Value(true)},
        {"bool", QStringLiteral("False"), true, QStringLiteral("false"), Value(false)},
        {"bool", QStringLiteral("yes"), false, QStringLiteral("Boolean value must be 'true' or 'false'"),
         Value()},
        {"null", QStringLiteral("NULL"), true, QStringLiteral("null"), Value()},
        {"null", QStringLiteral("0"), false, QStringLiteral("Value must be 'null'"), Value()},
        {"color", QStringLiteral("#FF0000"), true, QStringLiteral("#FF0000"), Value("#FF0000")},
        {"color", QStringLiteral("rgb(1, 2, 255)"), true, QStringLiteral("rgb(1, 2, 255)"),
         Value("rgb(1, 2, 255)")},
        {"color", QStringLiteral("red"), false,
         QStringLiteral("Invalid color format: expected a colour such as #ff8800 or rgb(255, 136, 0)"),
         Value()},
        {"color", QStringLiteral("rgb(1, 2, 256)"), false,
         QStringLiteral("Invalid color format: expected a colour such as #ff8800 or rgb(255, 136, 0)"),
         Value()},
        {"string", QStringLiteral("anything 1.0"), true, QStringLiteral("anything 1.0"),
         Value("anything 1.0")},
        {"array", QStringLiteral("[1"), true, QStringLiteral("[1"), Value("[1")},
    };
    for (const CheckCase& c : cases) {
        const ValueCheck check =
            check_value_text(morvane::tree::value_type_or_string(QString::fromLatin1(c.type)), c.typed);
        // Names the row in any failure below, since all rows share the same assertions.
        SCOPED_TRACE(std::string(c.type) + " / " + c.typed.toStdString());
        // Stops the whole test on a mismatch, because the fields read next depend on which outcome
        // occurred.
        ASSERT_EQ(check.accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(check.text, c.shown);
            EXPECT_EQ(show(check.value), show(c.value));
            // Compared besides the printed form, so a value that prints alike but has another kind
            // still fails.
            EXPECT_EQ(check.value.kind(), c.value.kind());
        } else {
            // For a refused row, shown holds the warning and not a cell text.
            EXPECT_EQ(check.error, c.shown);
        }
    }
}

// A null pointer in expected marks a failing row, whereas the string "null" is a successful
// reading of JSON null. The error is compared only for failing rows.
struct ParseCase {
    const char* type;
    QString text;
    const char* expected;  // compact JSON of the value, or nullptr when it fails
    QString error;
};

TEST(ParseItemValue, ReadsTheDialogsTextByTheChosenType) {
    // An empty text gives an empty container, but valid JSON of the other container kind is
    // refused. For "[1," the reader runs out of input after three characters, hence offset 3
    // counted from zero and column 4 counted from one. Expected strings carry their JSON quotes,
    // so " 42 " under "string" is seen to keep its blanks and not become a number.
    const std::vector<ParseCase> cases = {
        {"number", QStringLiteral("12"), "12", {}},
        {"number", QStringLiteral("1.50"), "1.5", {}},
        {"number", QStringLiteral("-3"), "-3", {}},
        {"number", QStringLiteral(" +7 "), "7", {}},
        {"number", QStringLiteral("3.0"), "3.0", {}},
        {"number", QStringLiteral("123456789012345678901234567890"), "123456789012345678901234567890", {}},
        // Without a point the text must be an integer.
        {"number", QStringLiteral("1e5"), nullptr, QStringLiteral("Invalid number format")},
        {"number", QStringLiteral("1.5.2"), nullptr, QStringLiteral("Invalid number format")},
        {"bool", QStringLiteral("False"), "false", {}},
        {"bool", QStringLiteral("yes"), nullptr, QStringLiteral("Boolean must be 'true' or 'false'")},
        {"null", QStringLiteral("whatever"), "null", {}},
        {"array", QStringLiteral("[1, \"a\"]"), "[1,\"a\"]", {}},
        {"array", QString(), "[]", {}},
        {"array", QStringLiteral("{\"a\": 1}"), nullptr, QStringLiteral("Must be a valid array")},
        {"array", QStringLiteral("[1,"), nullptr,
         QStringLiteral("Expecting value: line 1 column 4 (char 3)")},
        {"object", QString(), "{}", {}},
        {"object", QStringLiteral("[1]"), nullptr, QStringLiteral("Must be a valid object")},
        {"color", QStringLiteral("red"), nullptr, QStringLiteral("Invalid color format")},
        {"color", QStringLiteral("#00ff00"), "\"#00ff00\"", {}},
        {"string", QStringLiteral(" 42 "), "\" 42 \"", {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.text.toStdString());
        const ItemValue result =
            parse_item_value(morvane::tree::value_type_or_string(QString::fromLatin1(c.type)), c.text);
        if (c.expected != nullptr) {
            // Must stop the test on failure, since the next line dereferences the optional; the
            // error text is printed to explain an unexpected refusal.
            ASSERT_TRUE(result.value.has_value()) << result.error.toStdString();
            EXPECT_EQ(show(*result.value), c.expected);
        } else {
            // A failing row must give no value at all, besides the right message.
            EXPECT_FALSE(result.value.has_value());
            EXPECT_EQ(result.error, c.error);
        }
    }
}

}  // namespace

}  // namespace morvane
