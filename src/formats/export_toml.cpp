#include "formats/export_toml.h"

#include "formats/export_common.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <ostream>
#include <streambuf>

namespace morvane::formats {

namespace {

// An output buffer that appends straight to a string (no copy at the end, no seeking).
class StringSink : public std::streambuf {
public:
    explicit StringSink(std::string& out) : out_(out) {}

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            out_.push_back(static_cast<char>(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        out_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string& out_;
};

// Builds toml++ nodes from a value; the first value TOML cannot hold stops it with a message
// that names where it is ("servers[2].port").
class TomlBuilder {
public:
    bool table(const json::Object& object, toml::table& out) {
        for (const json::Member& member : object) {
            const std::size_t mark = push_key(member.key);
            if (const std::uint32_t surrogate = detail::lone_surrogate(member.key)) {
                return fail("TOML cannot hold the lone surrogate " + detail::code_point_name(surrogate) +
                            " in the key " + quoted_path());
            }
            if (key_written_wrongly(member.key)) {
                return fail("the TOML writer cannot write the key " + quoted_path() +
                            " (a key of letters and digits with a quote, a tab or a line break)");
            }
            bool ok = false;
            if (member.value.is_object()) {
                toml::table child;
                ok = table(member.value.as_object(), child);
                out.insert(member.key, std::move(child));
            } else if (member.value.is_array()) {
                toml::array child;
                ok = array(member.value.as_array(), child);
                out.insert(member.key, std::move(child));
            } else {
                ok = scalar(member.value,
                            [&](auto&& v) { out.insert(member.key, std::forward<decltype(v)>(v)); });
            }
            if (!ok) {
                return false;
            }
            path_.resize(mark);
        }
        return true;
    }

    const std::string& error() const { return error_; }

    // toml++ writes a key bare when it holds only bare-key characters besides a single quote, a
    // tab or a line break, which gives a file that does not read. Such keys are refused.
    static bool key_written_wrongly(std::string_view key) {
        bool odd = false;
        for (char c : key) {
            if (c == '\'' || c == '\t' || c == '\n') {
                odd = true;
            } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '_' || c == '-')) {
                return false;
            }
        }
        return odd;
    }

private:
    bool array(const json::Array& elements, toml::array& out) {
        out.reserve(elements.size());
        std::size_t index = 0;
        for (const json::Value& element : elements) {
            const std::size_t mark = path_.size();
            path_ += '[' + std::to_string(index++) + ']';
            bool ok = false;
            if (element.is_object()) {
                toml::table child;
                ok = table(element.as_object(), child);
                out.push_back(std::move(child));
            } else if (element.is_array()) {
                toml::array child;
                ok = array(element.as_array(), child);
                out.push_back(std::move(child));
            } else {
                ok = scalar(element, [&](auto&& v) { out.push_back(std::forward<decltype(v)>(v)); });
            }
            if (!ok) {
                return false;
            }
            path_.resize(mark);
        }
        return true;
    }

    template <typename Put>
    bool scalar(const json::Value& value, Put&& put) {
        switch (value.kind()) {
            case json::Value::Kind::Null:
                return fail("TOML has no null value: " + quoted_path() + " is null");
            case json::Value::Kind::Bool:
                put(value.as_bool());
                return true;
            case json::Value::Kind::Integer:
                if (!value.integer_fits_int64()) {
                    return fail("TOML integers are limited to 64 bits: " + quoted_path() + " is " +
                                value.integer_text());
                }
                put(value.as_int64());
                return true;
            case json::Value::Kind::Double:
                put(value.as_double());
                return true;
            case json::Value::Kind::String:
                if (const std::uint32_t surrogate = detail::lone_surrogate(value.as_string())) {
                    return fail("TOML cannot hold the lone surrogate " + detail::code_point_name(surrogate) +
                                " in " + quoted_path());
                }
                put(value.as_string().str());
                return true;
            default:
                return false;
        }
    }

    std::size_t push_key(const std::string& key) {
        const std::size_t mark = path_.size();
        if (!path_.empty()) {
            path_ += '.';
        }
        path_ += key;
        return mark;
    }

    std::string quoted_path() const { return '"' + path_ + '"'; }

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    std::string path_;
    std::string error_;
};

// Writes TOML text in exactly the layout of toml++'s toml_formatter with the flags used below
// (allow_unicode_strings, allow_real_tabs_in_strings, indent_array_elements), without building a
// toml++ tree: keys of every table in byte order; plain values, lists and inline tables first,
// then sub-tables ("[a.b]", left out for a table holding only tables), then lists of tables
// ("[[a]]"); a list goes over several lines, its elements indented by four spaces a level, when
// toml++'s column estimate reaches 120. Anything it does not write exactly as toml++ would (a
// value TOML cannot hold, the smallest 64-bit integer, a non-finite number, text that is not
// valid UTF-8) makes it give up, and the caller goes through toml++ instead.
class TomlWriter {
public:
    explicit TomlWriter(std::string& out) : out_(out) {}

    bool root(const json::Object& object) {
        indent_ = -1;  // toml++ starts one level below zero so that top-level tables are not indented
        return table(object);
    }

private:
    using Members = std::vector<const json::Member*>;

    static bool is_array_of_tables(const json::Value& value) {
        if (!value.is_array() || value.as_array().size() == 0) {
            return false;
        }
        for (const json::Value& element : value.as_array()) {
            if (!element.is_object()) {
                return false;
            }
        }
        return true;
    }

    bool table(const json::Object& object) {
        const Members members = detail::members_in_order(object, true);
        for (const json::Member* member : members) {
            const json::Value& v = member->value;
            if (v.is_object() || is_array_of_tables(v)) {
                continue;
            }
            pending_separator_ = true;
            newline(false);
            indent();
            if (!key(member->key)) {
                return false;
            }
            put(" = ");
            if (!any(v)) {
                return false;
            }
        }
        for (const json::Member* member : members) {
            if (!member->value.is_object()) {
                continue;
            }
            const json::Object& child = member->value.as_object();
            std::size_t values = 0;
            std::size_t tables = 0;
            for (const json::Member& m : child) {
                if (m.value.is_object() || is_array_of_tables(m.value)) {
                    ++tables;
                } else {
                    ++values;
                }
            }
            const bool skip_header = values == 0 && tables > 0;
            path_.push_back(&member->key);
            if (!skip_header) {
                separator();
                indent();
                put('[');
                if (!key_path()) {
                    return false;
                }
                put(']');
                pending_separator_ = true;
            }
            if (!table(child)) {
                return false;
            }
            path_.pop_back();
        }
        for (const json::Member* member : members) {
            if (!is_array_of_tables(member->value)) {
                continue;
            }
            path_.push_back(&member->key);
            for (const json::Value& element : member->value.as_array()) {
                separator();
                indent();
                put("[[");
                if (!key_path()) {
                    return false;
                }
                put("]]");
                pending_separator_ = true;
                if (!table(element.as_object())) {
                    return false;
                }
            }
            path_.pop_back();
        }
        return true;
    }

    bool key_path() {
        for (std::size_t i = 0; i < path_.size(); ++i) {
            if (i > 0) {
                put('.');
            }
            if (!key(*path_[i])) {
                return false;
            }
        }
        return true;
    }

    bool any(const json::Value& v) {
        if (v.is_object()) {
            return inline_table(v.as_object());
        }
        if (v.is_array()) {
            return array(v.as_array());
        }
        return scalar(v);
    }

    bool inline_table(const json::Object& object) {
        if (object.size() == 0) {
            put("{}");
            return true;
        }
        put("{ ");
        bool first = true;
        for (const json::Member* member : detail::members_in_order(object, true)) {
            if (!first) {
                put(", ");
            }
            first = false;
            if (!key(member->key)) {
                return false;
            }
            put(" = ");
            if (!any(member->value)) {
                return false;
            }
        }
        put(" }");
        return true;
    }

    bool array(const json::Array& elements) {
        if (elements.size() == 0) {
            put("[]");
            return true;
        }
        const int original = indent_;
        const std::size_t bias = 4 * static_cast<std::size_t>(original < 0 ? 0 : original);
        const bool multiline = columns(elements) + bias >= kWrap;
        put('[');
        if (multiline) {
            if (original < 0) {
                indent_ = 0;
            }
            ++indent_;
        } else {
            put(' ');
        }
        bool first = true;
        for (const json::Value& element : elements) {
            if (!first) {
                put(',');
                if (!multiline) {
                    put(' ');
                }
            }
            first = false;
            if (multiline) {
                newline(true);
                indent();
            }
            if (!any(element)) {
                return false;
            }
        }
        if (multiline) {
            indent_ = original;
            newline(true);
            indent();
        } else {
            put(' ');
        }
        put(']');
        return true;
    }

    // toml++'s estimate of the columns a value takes on one line, in its own arithmetic (sizes
    // wrap around below zero, as its conversions do for numbers below 0.1), stopping early once a
    // container reaches the wrap width.
    static std::size_t columns(const json::Value& v) {
        switch (v.kind()) {
            case json::Value::Kind::Object:
                return columns(v.as_object());
            case json::Value::Kind::Array:
                return columns(v.as_array());
            case json::Value::Kind::String:
                return v.as_string().size() + 2;
            case json::Value::Kind::Integer: {
                const std::int64_t i = v.integer_fits_int64() ? v.as_int64() : 0;
                if (i == 0) {
                    return 1;
                }
                // The magnitude in unsigned arithmetic: the smallest 64-bit integer has no positive
                // counterpart of its own type.
                const std::uint64_t magnitude =
                    i < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
                const std::size_t weight = i < 0 ? 1 : 0;
                return weight + truncated(std::log10(static_cast<double>(magnitude))) + 1;
            }
            case json::Value::Kind::Double: {
                double d = v.as_double();
                if (d == 0.0) {
                    return 3;
                }
                std::size_t weight = 2;
                if (d < 0.0) {
                    weight += 1;
                    d = -d;
                }
                return weight + truncated(std::log10(d)) + 1;
            }
            case json::Value::Kind::Bool:
                return 5;
            case json::Value::Kind::Null:
                return 0;
        }
        return 0;
    }

    static std::size_t columns(const json::Object& object) {
        if (object.size() == 0) {
            return 2;
        }
        std::size_t weight = 3;
        for (const json::Member* member : detail::members_in_order(object, true)) {
            weight += member->key.size() + columns(member->value) + 2;
            if (weight >= kWrap) {
                break;
            }
        }
        return weight;
    }

    static std::size_t columns(const json::Array& elements) {
        if (elements.size() == 0) {
            return 2;
        }
        std::size_t weight = 3;
        for (const json::Value& element : elements) {
            weight += columns(element) + 2;
            if (weight >= kWrap) {
                break;
            }
        }
        return weight;
    }

    // A double truncated toward zero and taken as a size, as x86-64 converts it: negative values
    // wrap around.
    static std::size_t truncated(double d) { return static_cast<std::size_t>(static_cast<std::int64_t>(d)); }

    bool scalar(const json::Value& v) {
        switch (v.kind()) {
            case json::Value::Kind::Bool:
                put(v.as_bool() ? "true" : "false");
                return true;
            case json::Value::Kind::Integer: {
                if (!v.integer_fits_int64() || v.as_int64() == std::numeric_limits<std::int64_t>::min()) {
                    return false;
                }
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, v.as_int64()).ptr;
                out_.append(digits, end);
                naked_ = false;
                return true;
            }
            case json::Value::Kind::Double: {
                const double d = v.as_double();
                if (!std::isfinite(d)) {
                    return false;
                }
                // What an ostream with precision 17 writes (printf's %.17g), then ".0" when that
                // has neither a point nor an exponent.
                char digits[40];
                const auto end =
                    std::to_chars(digits, digits + sizeof digits, d, std::chars_format::general, 17).ptr;
                const std::string_view text(digits, static_cast<std::size_t>(end - digits));
                out_.append(text);
                if (text.find_first_of(".eE") == std::string_view::npos) {
                    out_.append(".0");
                }
                naked_ = false;
                return true;
            }
            case json::Value::Kind::String:
                return quoted(v.as_string());
            default:
                return false;  // null
        }
    }

    static bool bare_key_char(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    }

    bool key(std::string_view k) {
        if (!k.empty() && std::all_of(k.begin(), k.end(), bare_key_char)) {
            put(k);
            return true;
        }
        // Any other key is a quoted key: a basic string, so a single quote, a tab or a line break
        // in it is written as the string form has it.
        return quoted(k);
    }

    // A basic string on one line: '"', '\\' and control characters escaped (tabs kept), DEL, U+0085,
    // U+2028 and U+2029 as \u escapes, other characters as they are.
    bool quoted(std::string_view s) {
        static constexpr std::string_view kControl[] = {
            "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
            "\\b",     "\\t",     "\\n",     "\\u000B", "\\f",     "\\r",     "\\u000E", "\\u000F",
            "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
            "\\u0018", "\\u0019", "\\u001A", "\\u001B", "\\u001C", "\\u001D", "\\u001E", "\\u001F",
        };
        out_.push_back('"');
        naked_ = false;
        const std::size_t n = s.size();
        std::size_t run = 0;  // start of the characters not yet copied
        std::size_t i = 0;
        auto flush = [&](std::size_t upto) { out_.append(s.data() + run, upto - run); };
        while (i < n) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
                ++i;
                continue;
            }
            if (b < 0x80) {
                flush(i);
                if (b == '"') {
                    out_.append("\\\"");
                } else if (b == '\\') {
                    out_.append("\\\\");
                } else if (b == 0x7F) {
                    out_.append("\\u007F");
                } else if (b == '\t') {
                    out_.push_back('\t');
                } else {
                    out_.append(kControl[b]);
                }
                run = ++i;
                continue;
            }
            // A multi-byte character: it must be well-formed UTF-8 (no surrogates, no overlong
            // forms, nothing above U+10FFFF).
            std::size_t length = 0;
            std::uint32_t cp = 0;
            if (b >= 0xC2 && b <= 0xDF) {
                length = 2;
                cp = b & 0x1Fu;
            } else if (b >= 0xE0 && b <= 0xEF) {
                length = 3;
                cp = b & 0x0Fu;
            } else if (b >= 0xF0 && b <= 0xF4) {
                length = 4;
                cp = b & 0x07u;
            } else {
                return false;
            }
            if (i + length > n) {
                return false;
            }
            for (std::size_t k = 1; k < length; ++k) {
                const auto c = static_cast<unsigned char>(s[i + k]);
                if ((c & 0xC0u) != 0x80u) {
                    return false;
                }
                cp = (cp << 6) | (c & 0x3Fu);
            }
            if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
                return false;
            }
            if (cp == 0x85 || cp == 0x2028 || cp == 0x2029) {
                flush(i);
                out_.append(cp == 0x85 ? "\\u0085" : cp == 0x2028 ? "\\u2028" : "\\u2029");
                run = i + length;
            }
            i += length;
        }
        flush(n);
        out_.push_back('"');
        return true;
    }

    void put(char c) {
        out_.push_back(c);
        naked_ = false;
    }
    void put(std::string_view text) {
        out_.append(text);
        naked_ = false;
    }
    void newline(bool force) {
        if (!naked_ || force) {
            out_.push_back('\n');
            naked_ = true;
        }
    }
    void indent() {
        for (int i = 0; i < indent_; ++i) {
            out_.append("    ");
            naked_ = false;
        }
    }
    // Two line breaks before a table header that follows anything.
    void separator() {
        if (pending_separator_) {
            newline(true);
            newline(true);
            pending_separator_ = false;
        }
    }

    static constexpr std::size_t kWrap = 120;

    std::string& out_;
    int indent_ = 0;
    bool naked_ = true;  // nothing written since the last line break
    bool pending_separator_ = false;
    std::vector<const json::Key*> path_;
};

constexpr auto kFormatFlags = toml::format_flags::allow_unicode_strings |
                              toml::format_flags::allow_real_tabs_in_strings |
                              toml::format_flags::indent_array_elements;

std::string add_blank_lines(const std::string& text) {
    std::string spaced;
    spaced.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        spaced.push_back(text[i]);
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] != ' ' && text[i + 1] != '\t' &&
            text[i + 1] != '\n' && text[i + 1] != '\r') {
            spaced.push_back('\n');
        }
    }
    return spaced;
}

}  // namespace

namespace detail {

ExportResult export_toml_through_library(const json::Value& value, bool beautify) {
    if (!value.is_object()) {
        return ExportResult::failure("TOML export needs an object at the top of the document");
    }
    toml::table root;
    TomlBuilder builder;
    if (!builder.table(value.as_object(), root)) {
        return ExportResult::failure(builder.error());
    }
    // Strings stay on one line (line breaks escaped), so every line break of the text is one
    // between entries and the blank lines added below can never fall inside a string.
    // Elements of a list broken over lines are indented, so they get no blank lines between them.
    std::string text;
    {
        StringSink sink(text);
        std::ostream stream(&sink);
        stream << toml::toml_formatter(root, kFormatFlags);
    }
    return ExportResult::success(beautify ? add_blank_lines(text) : std::move(text));
}

bool write_toml_directly(const json::Object& object, std::string& out) {
    return TomlWriter(out).root(object);
}

}  // namespace detail

ExportResult export_toml(const json::Value& value, bool beautify) {
    if (!value.is_object()) {
        return ExportResult::failure("TOML export needs an object at the top of the document");
    }
    std::string text;
    if (!detail::write_toml_directly(value.as_object(), text)) {
        // A value TOML cannot hold (toml++'s path names the first one in document order) or one
        // that only toml++ writes exactly.
        return detail::export_toml_through_library(value, beautify);
    }
    return ExportResult::success(beautify ? add_blank_lines(text) : std::move(text));
}

}  // namespace morvane::formats
