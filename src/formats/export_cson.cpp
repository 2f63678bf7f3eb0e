/*
 * Turns a JSON value into CSON text in a single pass, appending to one string that the writer
 * holds by reference. Indented output alternates between two mutually recursive methods: one lays
 * out object members line by line without braces, the other writes a value at the current position
 * and puts braces around an object only when it meets one there. Compact output stays entirely in
 * the second. Keys and string values share one quoting routine, which also turns characters that
 * cannot stand as themselves into escapes, so this export has no failing path.
 */
#include "formats/export_cson.h"

#include "json/writer.h"

#include <charconv>
#include <cmath>

namespace morvane::formats {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Decides whether a key may stand without quotes. Only ASCII counts: the bytes of a character such
// as é match none of the ranges, so such a key is quoted, as are "", "1a" and "a-b".
bool is_identifier(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    auto start = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    };
    if (!start(key.front())) {
        return false;
    }
    // The first character passes again here; the loop's purpose is to admit digits from the second
    // position on, so "a1" is bare.
    for (char c : key) {
        if (!start(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    // Words of the language are quoted even where it would accept them bare.
    static constexpr std::string_view kWords[] = {
        "and",        "arguments", "await",    "break",      "by",        "case",   "catch",    "class",
        "const",      "continue",  "debugger", "default",    "delete",    "do",     "else",     "enum",
        "eval",       "export",    "extends",  "false",      "finally",   "for",    "function", "if",
        "implements", "import",    "in",       "instanceof", "interface", "is",     "isnt",     "let",
        "loop",       "native",    "new",      "no",         "not",       "null",   "of",       "off",
        "on",         "or",        "package",  "private",    "protected", "public", "return",   "static",
        "super",      "switch",    "then",     "this",       "throw",     "true",   "try",      "typeof",
        "undefined",  "unless",    "until",    "var",        "void",      "when",   "while",    "with",
        "yes",        "yield",     "Infinity", "NaN",
    };
    // The match is exact and case-sensitive: "null" is quoted while "Null" stays bare.
    for (std::string_view word : kWords) {
        if (key == word) {
            return false;
        }
    }
    return true;
}

void append_u_escape(std::string& out, unsigned code_unit) {
    out += "\\u";
    out.push_back(kHex[(code_unit >> 12) & 0xF]);
    out.push_back(kHex[(code_unit >> 8) & 0xF]);
    out.push_back(kHex[(code_unit >> 4) & 0xF]);
    out.push_back(kHex[code_unit & 0xF]);
}

// Copies unescaped stretches in one go: start marks the first byte not yet written, and text is
// flushed only when a byte needs an escape or the string ends. An empty string gives just the two
// quotes.
void append_string(std::string& out, std::string_view s) {
    out.push_back('\'');
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = bytes[i];
        const char* escape = nullptr;
        unsigned code_unit = 0;
        std::size_t length = 1;
        if (c == '\'') {
            escape = "\\'";
        } else if (c == '\\') {
            escape = "\\\\";
        } else if (c == '\n') {
            escape = "\\n";
        } else if (c == '\r') {
            escape = "\\r";
        } else if (c == '\t') {
            escape = "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            code_unit = c;
        } else if (c == 0xE2 && i + 2 < n && bytes[i + 1] == 0x80 &&
                   (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9)) {
            code_unit = bytes[i + 2] == 0xA8 ? 0x2028 : 0x2029;  // line and paragraph separators
            length = 3;
        } else if (c == 0xED && i + 2 < n && bytes[i + 1] >= 0xA0) {
            // A lone surrogate, kept by the reader as the three bytes of its code unit.
            code_unit = 0xD000u | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
            length = 3;
        } else {
            // Ordinary bytes, including those of other multi-byte characters, stay in the pending
            // stretch and are copied unchanged later.
            continue;
        }
        // The pending stretch must go out before the escape to keep the order of the text. For a'b
        // this appends a, then \', and leaves b pending.
        out.append(s, start, i - start);
        if (escape) {
            out += escape;
        } else {
            append_u_escape(out, code_unit);
        }
        // The loop adds one itself, so a three-byte sequence advances i by two here. The i + 2 < n
        // tests above keep start from passing the end of the string.
        i += length - 1;
        start = i + 1;
    }
    out.append(s, start, std::string_view::npos);
    out.push_back('\'');
}

void append_key(std::string& out, std::string_view key) {
    if (is_identifier(key)) {
        out += key;
    } else {
        append_string(out, key);
    }
}

class CsonWriter {
public:
    CsonWriter(std::string& out, int indent) : out_(out), indent_(indent) {}

    // An object that is the whole document needs no braces in indented form. A scalar, a list, an
    // empty object or compact output takes the ordinary value path, so a compact object keeps its
    // braces.
    void top(const json::Value& value) {
        if (indent_ > 0 && value.is_object() && !value.as_object().empty()) {
            members(value.as_object(), 0);
            // The last character is certain to be a line break, because the object is not empty
            // and each path through members ends with one.
            out_.pop_back();  // no line break after the last member
        } else {
            node(value, 0);
        }
    }

private:
    // Level times indent spaces: level 2 with an indent of 4 gives 8.
    void line_start(int level) {
        out_.append(static_cast<std::size_t>(level) * static_cast<std::size_t>(indent_), ' ');
    }

    // The members of a non-empty object, each on its own line at this level (indented form).
    void members(const json::Object& object, int level) {
        for (const json::Member& member : object) {
            line_start(level);
            append_key(out_, member.key);
            out_.push_back(':');
            const json::Value& value = member.value;
            // A nested object follows its key on deeper lines, with no space after the colon. An
            // empty one has no lines to show its presence, so it falls through and is written as
            // {} beside the key.
            if (value.is_object() && !value.as_object().empty()) {
                out_.push_back('\n');
                // The nested call has already ended its last line, so adding another break here
                // would leave a blank line.
                members(value.as_object(), level + 1);
                continue;
            }
            out_.push_back(' ');
            // The level is passed unchanged because the value starts on the key's own line; a list
            // then puts its closing bracket in line with the key.
            node(value, level);
            out_.push_back('\n');
        }
    }

    // A value that starts where the cursor is, on a line of this level.
    void node(const json::Value& value, int level) {
        switch (value.kind()) {
            case json::Value::Kind::Null:
                out_ += "null";
                return;
            case json::Value::Kind::Bool:
                out_ += value.as_bool() ? "true" : "false";
                return;
            case json::Value::Kind::Integer:
                if (value.integer_fits_int64()) {
                    // The longest 64-bit value, -9223372036854775808, takes 20 characters.
                    // std::to_chars adds no terminator, so the length comes from the returned end
                    // pointer.
                    char digits[24];
                    const auto end = std::to_chars(digits, digits + sizeof digits, value.as_int64()).ptr;
                    out_.append(digits, static_cast<std::size_t>(end - digits));
                } else {
                    out_ += value.integer_text();
                }
                return;
            case json::Value::Kind::Double: {
                const double d = value.as_double();
                if (std::isnan(d)) {
                    out_ += "0/0";
                } else if (std::isinf(d)) {
                    out_ += d > 0 ? "1/0" : "-1/0";
                } else {
                    json::append_double(out_, d);
                }
                return;
            }
            case json::Value::Kind::String:
                append_string(out_, value.as_string());
                return;
            case json::Value::Kind::Array: {
                const json::Array& array = value.as_array();
                if (array.empty()) {
                    out_ += "[]";
                    return;
                }
                out_.push_back('[');
                bool first = true;
                for (const json::Value& element : array) {
                    // In indented form the line break alone separates elements, without commas;
                    // compact form needs the comma. With an indent of 4 at level 0, [1,2] becomes
                    // "[", "    1", "    2" and "]" on four lines.
                    if (indent_ > 0) {
                        out_.push_back('\n');
                        line_start(level + 1);
                    } else if (!first) {
                        out_.push_back(',');
                    }
                    first = false;
                    node(element, level + 1);
                }
                if (indent_ > 0) {
                    out_.push_back('\n');
                    line_start(level);
                }
                out_.push_back(']');
                return;
            }
            case json::Value::Kind::Object: {
                const json::Object& object = value.as_object();
                if (object.empty()) {
                    out_ += "{}";
                    return;
                }
                out_.push_back('{');
                // In indented form a non-empty object arrives here only as a list element, since
                // top and members handle the others. The braces keep neighbouring elements apart;
                // for an element at level 1 the members sit at level 2 and the closing brace
                // returns to level 1.
                if (indent_ > 0) {
                    out_.push_back('\n');
                    members(object, level + 1);
                    line_start(level);
                } else {
                    bool first = true;
                    for (const json::Member& member : object) {
                        if (!first) {
                            out_.push_back(',');
                        }
                        first = false;
                        append_key(out_, member.key);
                        out_.push_back(':');
                        // The level does not grow because compact output never writes indentation.
                        node(member.value, level);
                    }
                }
                out_.push_back('}');
                return;
            }
        }
    }

    // A reference to the caller's string, which must outlive the writer.
    std::string& out_;
    int indent_;
};

}  // namespace

ExportResult export_cson(const json::Value& value, int indent) {
    std::string out;
    CsonWriter writer(out, indent);
    writer.top(value);
    return ExportResult::success(std::move(out));
}

}  // namespace morvane::formats
