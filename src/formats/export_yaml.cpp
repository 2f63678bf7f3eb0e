// The YAML export: written directly where it can be, through libyaml's emitter otherwise; and the
// rule for which strings must be quoted.
#include "formats/export_yaml.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace morvane::formats {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool equals_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
        if (text == w) {
            return true;
        }
    }
    return false;
}

// Characters that can make up a number in any of the forms YAML readers know: decimal, binary,
// octal, hexadecimal, base 60, with '_' separators, fractions and exponents.
bool is_number_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_' || c == '.' ||
           c == ':' || c == '+' || c == '-' || c == 'x' || c == 'X' || c == 'o' || c == 'O';
}

}  // namespace

bool yaml_plain_reads_as_other_type(std::string_view text) {
    if (text.empty()) {
        return true;  // null
    }
    const char first = text.front();
    switch (first) {
        case '~':
            return text.size() == 1;
        case '=':
            return text.size() == 1;  // the "value" key of YAML 1.1
        case '<':
            return text == "<<";  // the merge key
        case 'y':
        case 'Y':
        case 'n':
        case 'N':
        case 't':
        case 'T':
        case 'f':
        case 'F':
        case 'o':
        case 'O':
            return equals_any(text, {"y",  "Y",    "yes",  "Yes",  "YES",   "n",     "N",     "no", "No",
                                     "NO", "true", "True", "TRUE", "false", "False", "FALSE", "on", "On",
                                     "ON", "off",  "Off",  "OFF",  "null",  "Null",  "NULL"});
        default:
            break;
    }
    std::string_view rest = text;
    if (first == '+' || first == '-') {
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return false;
    }
    if (rest.front() == '.') {
        // .inf, .nan (any case the readers accept) and fractions without an integer part.
        if (equals_any(rest, {".inf", ".Inf", ".INF", ".nan", ".NaN", ".NAN"})) {
            return true;
        }
    } else if (!is_digit(rest.front())) {
        return false;
    }
    // A date or a time stamp: four digits and a '-' followed by a digit.
    if (rest.size() >= 6 && is_digit(rest[0]) && is_digit(rest[1]) && is_digit(rest[2]) &&
        is_digit(rest[3]) && rest[4] == '-' && is_digit(rest[5])) {
        return true;
    }
    // Anything made only of number characters is quoted: a few harmless quotes (of "1a", "1.2.3")
    // buy certainty about every numeric form of both YAML versions.
    for (char c : rest) {
        if (!is_number_char(c)) {
            return false;
        }
    }
    return true;
}

ExportResult export_yaml(const json::Value& value, bool block_style, bool sort_keys) {
    std::string out;
    if (detail::write_yaml_directly(value, block_style, sort_keys, out)) {
        return ExportResult::success(std::move(out));
    }
    return detail::export_yaml_through_library(value, block_style, sort_keys);
}

}  // namespace morvane::formats
