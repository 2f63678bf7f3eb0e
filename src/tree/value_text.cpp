// The rules that read a tree's texts as values when an item records nothing about what it holds,
// and the reading of a key as an array index. Plain text rules: no widgets.
//
// Inference details: the texts true/false/null are compared ignoring ASCII case only; numbers are
// made of ASCII digits only (other decimal digits stay text); surrounding blanks are Unicode white
// space. A fractional text whose magnitude is beyond the double range reads as an infinity (and
// below it as zero), as the JSON reader does with such numbers.
#include "tree/value_text.h"

#include "ui/json_text.h"

#include <charconv>
#include <limits>
#include <string>

namespace morvane {

using morvane::json::Value;

namespace {

QStringView trimmed_view(const QString& text) {
    return morvane::ui::trimmed(text);
}

bool is_ascii_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A fractional number: blanks, optional sign, digits with an optional point (at least one digit),
// optional exponent, blanks. nullopt when the text is not of that form.
std::optional<double> read_fractional(const QString& text) {
    const QStringView t = trimmed_view(text);
    std::string ascii;
    ascii.reserve(static_cast<size_t>(t.size()));
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    qsizetype mantissa_digits = 0;
    // Decimal exponent of the leading non-zero digit, before the exponent part is added.
    long long lead_exponent = 0;
    bool seen_nonzero = false;
    qsizetype int_digits = 0;
    while (i < n && is_ascii_digit(t[i].unicode())) {
        ascii.push_back(static_cast<char>(t[i].unicode()));
        if (t[i] != u'0' && !seen_nonzero) {
            seen_nonzero = true;
        }
        if (seen_nonzero) {
            ++int_digits;
        }
        ++mantissa_digits;
        ++i;
    }
    if (seen_nonzero) {
        lead_exponent = int_digits - 1;
    }
    if (i < n && t[i] == u'.') {
        ascii.push_back('.');
        ++i;
        qsizetype position = 0;
        while (i < n && is_ascii_digit(t[i].unicode())) {
            ascii.push_back(static_cast<char>(t[i].unicode()));
            ++position;
            if (!seen_nonzero && t[i] != u'0') {
                seen_nonzero = true;
                lead_exponent = -position;
            }
            ++mantissa_digits;
            ++i;
        }
    }
    if (mantissa_digits == 0) {
        return std::nullopt;
    }
    long long exponent = 0;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        bool exp_negative = false;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            exp_negative = t[i] == u'-';
            ascii.push_back(exp_negative ? '-' : '+');
            ++i;
        }
        qsizetype exp_digits = 0;
        while (i < n && is_ascii_digit(t[i].unicode())) {
            ascii.push_back(static_cast<char>(t[i].unicode()));
            if (exponent < 1'000'000'000) {
                exponent = exponent * 10 + (t[i].unicode() - u'0');
            }
            ++exp_digits;
            ++i;
        }
        if (exp_digits == 0) {
            return std::nullopt;
        }
        if (exp_negative) {
            exponent = -exponent;
        }
    }
    if (i != n) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* begin = ascii.data();
    const char* end = ascii.data() + ascii.size();
    const auto res = std::from_chars(begin, end, value);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the double range: an infinity when large, a zero when tiny.
        value =
            (seen_nonzero && lead_exponent + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc() || res.ptr != end) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

bool has_fraction_marker(const QString& t) {
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if (u == u'.' || u == u'e' || u == u'E') {
            return true;
        }
    }
    return false;
}

// An optional sign ('-' only, or also '+') followed by one or more ASCII digits.
bool is_signed_digits(QStringView t, bool allow_plus) {
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (n > 0 && (t[0] == u'-' || (allow_plus && t[0] == u'+'))) {
        i = 1;
    }
    if (i == n) {
        return false;
    }
    for (; i < n; ++i) {
        if (!is_ascii_digit(t[i].unicode())) {
            return false;
        }
    }
    return true;
}

// "-"? digits+ in ASCII.
bool is_integer_text(const QString& t) {
    return is_signed_digits(t, false);
}

}  // namespace

namespace tree {

bool equals_ignoring_case(const QString& text, std::string_view word) {
    if (text.size() != static_cast<qsizetype>(word.size())) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        char16_t c = text[static_cast<qsizetype>(i)].unicode();
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + (u'a' - u'A'));
        }
        if (c != static_cast<char16_t>(word[i])) {
            return false;
        }
    }
    return true;
}

std::optional<Value> number_from_text(const QString& text) {
    if (has_fraction_marker(text)) {
        if (const auto d = read_fractional(text)) {
            return Value(*d);
        }
        return std::nullopt;
    }
    if (!is_integer_text(text)) {
        return std::nullopt;
    }
    std::string digits(static_cast<size_t>(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        digits[static_cast<size_t>(i)] = static_cast<char>(text[i].unicode());
    }
    return Value::integer_from_text(digits);
}

Value value_from_text(const QString& text) {
    const qsizetype n = text.size();
    if (n == 4 && equals_ignoring_case(text, "true")) {
        return Value(true);
    }
    if (n == 5 && equals_ignoring_case(text, "false")) {
        return Value(false);
    }
    if (n == 4 && equals_ignoring_case(text, "null")) {
        return Value(nullptr);
    }
    if (auto number = number_from_text(text)) {
        return std::move(*number);
    }
    // The text of a string value, converted in a buffer that keeps its memory between calls.
    static thread_local std::string buffer;
    morvane::ui::to_utf8(text, buffer);
    return Value(std::string_view(buffer));
}

bool key_is_whole_number(const QString& key) {
    return is_signed_digits(trimmed_view(key), true);
}

std::optional<double> fractional_from_text(const QString& text) {
    return read_fractional(text);
}

}  // namespace tree

}  // namespace morvane
