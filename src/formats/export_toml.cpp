#include "formats/export_toml.h"

#include "formats/export_common.h"

#include <toml++/toml.h>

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

}  // namespace

ExportResult export_toml(const json::Value& value, bool beautify) {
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
    constexpr auto flags = toml::format_flags::allow_unicode_strings |
                           toml::format_flags::allow_real_tabs_in_strings |
                           toml::format_flags::indent_array_elements;
    std::string text;
    {
        StringSink sink(text);
        std::ostream stream(&sink);
        stream << toml::toml_formatter(root, flags);
    }
    if (!beautify) {
        return ExportResult::success(std::move(text));
    }
    std::string spaced;
    spaced.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        spaced.push_back(text[i]);
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] != ' ' && text[i + 1] != '\t' &&
            text[i + 1] != '\n' && text[i + 1] != '\r') {
            spaced.push_back('\n');
        }
    }
    return ExportResult::success(std::move(spaced));
}

}  // namespace morvane::formats
