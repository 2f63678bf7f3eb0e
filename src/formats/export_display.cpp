/*
 * Renders values as readable text by appending to a caller's string. Two entry points differ only
 * for a string at the top: one copies it raw, the other quotes and escapes it. Both send lists and
 * objects to a shared container routine, which calls the quoting entry point for its elements, so
 * strings at any depth inside a container are quoted.
 */
#include "formats/export_display.h"

#include "json/writer.h"

#include <charconv>

namespace morvane::formats {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Expects neither a string nor a container; for those the default branch appends nothing, and both
// callers sort them out beforehand.
void append_number_or_word(std::string& out, const json::Value& value) {
    switch (value.kind()) {
        case json::Value::Kind::Null:
            out += "None";
            break;
        case json::Value::Kind::Bool:
            out += value.as_bool() ? "True" : "False";
            break;
        case json::Value::Kind::Integer:
            if (value.integer_fits_int64()) {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, value.as_int64()).ptr;
                out.append(digits, static_cast<std::size_t>(end - digits));
            } else {
                // An integer outside the 64-bit range is written from its text instead of being
                // converted.
                out += value.integer_text();
            }
            break;
        case json::Value::Kind::Double:
            out += json::display_double(value.as_double());
            break;
        default:
            break;
    }
}

void append_quoted_string(std::string& out, const std::string& s) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    // Double quotes are chosen only when they avoid escaping: it's becomes "it's". With both kinds
    // present, single quotes win and the inner single ones get a backslash, so it's "x" becomes
    // 'it\'s "x"'.
    const char quote = has_single && !has_double ? '"' : '\'';
    out.reserve(out.size() + s.size() + 2);
    out.push_back(quote);
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c == '\\' || c == static_cast<unsigned char>(quote)) {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            // The high half of the byte comes first: 0x1B gives \x1b.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else if (c == 0xC2 && i + 1 < n && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9F) {
            // The second block of control characters, U+0080 to U+009F.
            out += "\\x";
            // After a lead byte of 0xC2 the second byte equals the code point, so its own digits
            // are the escape: C2 85 gives \x85. The increment below skips that byte.
            out.push_back(kHex[bytes[i + 1] >> 4]);
            out.push_back(kHex[bytes[i + 1] & 0xF]);
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back(quote);
}

// Declared early because the container routine and the quoting entry point call each other.
void append_container(std::string& out, const json::Value& value);

}  // namespace

void append_quoted_display_text(std::string& out, const json::Value& value) {
    if (value.is_string()) {
        append_quoted_string(out, value.as_string());
    } else if (value.is_container()) {
        append_container(out, value);
    } else {
        append_number_or_word(out, value);
    }
}

namespace {

// Takes an array or an object; anything that is not an array is read as an object. Empty ones give
// [] and {}.
void append_container(std::string& out, const json::Value& value) {
    bool first = true;
    if (value.is_array()) {
        out.push_back('[');
        for (const json::Value& element : value.as_array()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            append_quoted_display_text(out, element);
        }
        out.push_back(']');
    } else {
        out.push_back('{');
        for (const json::Member& member : value.as_object()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            // Keys follow the same quoting rules as string values, giving {'a': 1}.
            append_quoted_string(out, member.key);
            out += ": ";
            append_quoted_display_text(out, member.value);
        }
        out.push_back('}');
    }
}

}  // namespace

// Only a top-level string is left unquoted: the string a gives a, while a list holding it gives
// ['a'].
void append_display_text(std::string& out, const json::Value& value) {
    if (value.is_string()) {
        out += value.as_string();
    } else if (value.is_container()) {
        append_container(out, value);
    } else {
        append_number_or_word(out, value);
    }
}

std::string display_text(const json::Value& value) {
    std::string out;
    append_display_text(out, value);
    return out;
}

}  // namespace morvane::formats
