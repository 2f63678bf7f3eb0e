/*
 * Reads and writes the type, value and key kept in an item's data roles, and turns typed text into
 * document values. Two converters share the number helpers but follow different rules:
 * check_value_text also returns the text to display and makes whole decimals integers, while
 * parse_item_value parses arrays and objects and lets a decimal point decide the kind of number.
 * Both report bad input through an error text in their result, so callers must look at the outcome
 * before using the value.
 */
#include "tree/item_values.h"

#include "json/writer.h"
#include "tree/colors.h"
#include "tree/tree_mapping.h"
#include "ui/json_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace morvane {

using morvane::json::Value;

namespace tree {

namespace {

// QChar::isDigit would also accept digits of other scripts, which the cast to char in integer_text
// could not carry.
bool is_ascii_digit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// An integer text: blanks around, an optional sign, one or more ASCII digits.
std::optional<Value> integer_text(const QString& text) {
    const QStringView t = ui::trimmed(text);
    qsizetype i = 0;
    std::string digits;
    digits.reserve(static_cast<size_t>(t.size()));
    // A minus is kept and a plus is dropped: " +42 " becomes "42" and "-7" stays "-7".
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-')) {
        if (t[0] == u'-') {
            digits.push_back('-');
        }
        i = 1;
    }
    // Reached by an empty text and by a lone sign.
    if (i == t.size()) {
        return std::nullopt;
    }
    for (; i < t.size(); ++i) {
        if (!is_ascii_digit(t[i])) {
            return std::nullopt;
        }
        digits.push_back(static_cast<char>(t[i].unicode()));
    }
    return Value::integer_from_text(digits);
}

// Lower-cases by Unicode rules; the callers compare the result with a fixed word, so "TRUE" and
// "True" both match "true".
QString lower_ascii(const QString& text) {
    return text.toLower();
}

}  // namespace

// An item with no recorded type counts as a string.
ValueType stored_type(const QTreeWidgetItem* item) {
    const QVariant v = item->data(1, kStoredTypeRole);
    return v.isValid() ? value_type_or_string(v.toString()) : ValueType::String;
}

std::optional<Value> stored_value(const QTreeWidgetItem* item) {
    const QVariant v = item->data(1, kStoredValueRole);
    if (!v.isValid()) {
        return std::nullopt;
    }
    // canConvert alone would also accept another type with a registered conversion; the exact type
    // is required before the value is taken out.
    if (v.canConvert<Value>() && v.metaType() == QMetaType::fromType<Value>()) {
        return v.value<Value>();
    }
    // Something other than a document value (a plain text set from outside): its text.
    return Value(ui::to_utf8(v.toString()));
}

QString stored_key(const QTreeWidgetItem* item) {
    return item->data(0, kStoredKeyRole).toString();
}

// Touches the value role alone: the shown text and the recorded type stay as they were.
void set_stored_value(QTreeWidgetItem* item, const Value& value) {
    item->setData(1, kStoredValueRole, QVariant::fromValue(value));
}

QString display_text(const Value& value) {
    return ui::to_qstring(json::display_form(value));
}

// Infinity and NaN are refused: JSON has no form for them, and integer_of_integral_double needs a
// finite number.
std::optional<double> decimal_number(const QString& text) {
    const auto d = fractional_from_text(text);
    if (!d || !std::isfinite(*d)) {
        return std::nullopt;
    }
    return d;
}

// Expects a finite whole number. The bounds lie just inside the 64-bit range, which ends near
// 9.223e18, so the cast is always defined. Beyond them the digits are written out: 1e20 becomes
// "100000000000000000000". The largest double has 309 digits, so 400 characters suffice even with
// a sign.
Value integer_of_integral_double(double d) {
    if (d >= -9.2e18 && d <= 9.2e18) {
        return Value(static_cast<std::int64_t>(d));
    }
    // Every digit of the double's exact value.
    char buffer[400];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 0);
    return Value::integer_from_text(std::string_view(buffer, static_cast<size_t>(res.ptr - buffer)));
}

// The returned text can differ from the typed one: " +42 " comes back as 42 and "TRUE" as "true".
// A rejected text returns early with an error, before `accepted` is set.
ValueCheck check_value_text(ValueType type, const QString& text) {
    ValueCheck check;
    if (type == ValueType::Number) {
        // An integer keeps every digit, however long; anything else is read as a double.
        if (auto integer = integer_text(text)) {
            check.value = std::move(*integer);
            check.text = display_text(check.value);
            check.accepted = true;
            return check;
        }
        const auto d = decimal_number(text);
        if (!d) {
            check.error = QStringLiteral("Invalid number format: expected a number such as 42 or 3.5");
            return check;
        }
        // A whole result is stored as an integer, so 3.0 becomes 3, while 3.5 stays a double.
        check.value = (std::trunc(*d) == *d) ? integer_of_integral_double(*d) : Value(*d);
        check.text = display_text(check.value);
    } else if (type == ValueType::Bool) {
        const QString lower = lower_ascii(text);
        if (lower != QLatin1StringView("true") && lower != QLatin1StringView("false")) {
            check.error = QStringLiteral("Boolean value must be 'true' or 'false'");
            return check;
        }
        check.value = Value(lower == QLatin1StringView("true"));
        check.text = lower;
    } else if (type == ValueType::Null) {
        if (lower_ascii(text) != QLatin1StringView("null")) {
            check.error = QStringLiteral("Value must be 'null'");
            return check;
        }
        check.value = Value(nullptr);
        check.text = QStringLiteral("null");
    } else if (type == ValueType::Color) {
        if (!ColorRules::is_valid_color(text)) {
            check.error =
                QStringLiteral("Invalid color format: expected a colour such as #ff8800 or rgb(255, 136, 0)");
            return check;
        }
        check.value = Value(ui::to_utf8(text));
        check.text = text;
    } else {
        check.value = Value(ui::to_utf8(text));
        check.text = text;
    }
    check.accepted = true;
    return check;
}

ItemValue parse_item_value(ValueType type, const QString& text) {
    ItemValue result;
    if (type == ValueType::Number) {
        // With a point the result stays a double, so "3.0" is not turned into an integer here.
        // Without one the text must be all digits after its sign, so "1e3" is an error.
        if (text.contains(QLatin1Char('.'))) {
            if (const auto d = decimal_number(text)) {
                result.value = Value(*d);
            }
        } else {
            result.value = integer_text(text);
        }
        if (!result.value) {
            result.error = QStringLiteral("Invalid number format");
        }
    } else if (type == ValueType::Bool) {
        const QString lower = lower_ascii(text);
        if (lower == QLatin1StringView("true") || lower == QLatin1StringView("false")) {
            result.value = Value(lower == QLatin1StringView("true"));
        } else {
            result.error = QStringLiteral("Boolean must be 'true' or 'false'");
        }
    } else if (type == ValueType::Null) {
        // The text is ignored for this type, unlike in check_value_text.
        result.value = Value(nullptr);
    } else if (is_container_type(type)) {
        const bool array = type == ValueType::Array;
        // An empty text stands for an empty container.
        const QString source = text.isEmpty() ? (array ? QStringLiteral("[]") : QStringLiteral("{}")) : text;
        json::ParseResult parsed = read_json_text(source);
        if (!parsed.ok()) {
            // Text that fails to parse passes on the reader's message; text that parses to the
            // wrong kind, such as {} for an array, gets its own.
            result.error = ui::to_qstring(parsed.error.message());
        } else if (array ? !parsed.value->is_array() : !parsed.value->is_object()) {
            result.error =
                array ? QStringLiteral("Must be a valid array") : QStringLiteral("Must be a valid object");
        } else {
            result.value = std::move(*parsed.value);
        }
    } else if (type == ValueType::Color) {
        if (ColorRules::is_valid_color(text)) {
            result.value = Value(ui::to_utf8(text));
        } else {
            result.error = QStringLiteral("Invalid color format");
        }
    } else {
        result.value = Value(ui::to_utf8(text));
    }
    return result;
}

}  // namespace tree

}  // namespace morvane
