#include "formats/export_yaml.h"

#include "formats/export_common.h"
#include "json/writer.h"

#include <yaml.h>

#include <charconv>
#include <cstring>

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

namespace {

int append_output(void* data, unsigned char* buffer, size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
}

class YamlWriter {
public:
    YamlWriter(std::string& out, bool block, bool sort) : block_(block), sort_(sort) {
        yaml_emitter_initialize(&emitter_);
        yaml_emitter_set_output(&emitter_, append_output, &out);
        yaml_emitter_set_unicode(&emitter_, 1);
        yaml_emitter_set_indent(&emitter_, 2);
        yaml_emitter_set_width(&emitter_, 80);
        yaml_emitter_set_break(&emitter_, YAML_LN_BREAK);
    }
    ~YamlWriter() { yaml_emitter_delete(&emitter_); }
    YamlWriter(const YamlWriter&) = delete;
    YamlWriter& operator=(const YamlWriter&) = delete;

    bool run(const json::Value& value) {
        yaml_event_t event;
        yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
        if (!emit(event)) {
            return false;
        }
        yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
        if (!emit(event) || !node(value)) {
            return false;
        }
        yaml_document_end_event_initialize(&event, 1);
        if (!emit(event)) {
            return false;
        }
        yaml_stream_end_event_initialize(&event);
        return emit(event) && yaml_emitter_flush(&emitter_);
    }

    std::string error() const {
        if (!error_.empty()) {
            return error_;
        }
        return std::string("YAML writer: ") + (emitter_.problem ? emitter_.problem : "unknown failure");
    }

private:
    bool emit(yaml_event_t& event) { return yaml_emitter_emit(&emitter_, &event) != 0; }

    bool scalar(std::string_view text, bool plain) {
        yaml_event_t event;
        if (!yaml_scalar_event_initialize(
                &event, nullptr, nullptr, reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                static_cast<int>(text.size()), plain ? 1 : 0, 1, YAML_ANY_SCALAR_STYLE)) {
            const std::uint32_t surrogate = detail::lone_surrogate(text);
            error_ = surrogate ? "YAML cannot hold the lone surrogate " + detail::code_point_name(surrogate)
                               : std::string("YAML writer: the text is not valid UTF-8");
            return false;
        }
        return emit(event);
    }

    bool string(const std::string& s) { return scalar(s, !yaml_plain_reads_as_other_type(s)); }

    bool node(const json::Value& value) {
        switch (value.kind()) {
            case json::Value::Kind::Null:
                return scalar("null", true);
            case json::Value::Kind::Bool:
                return scalar(value.as_bool() ? "true" : "false", true);
            case json::Value::Kind::Integer:
                if (value.integer_fits_int64()) {
                    char digits[24];
                    const auto end = std::to_chars(digits, digits + sizeof digits, value.as_int64()).ptr;
                    return scalar(std::string_view(digits, static_cast<std::size_t>(end - digits)), true);
                }
                return scalar(value.integer_text(), true);
            case json::Value::Kind::Double:
                return scalar(double_text(value.as_double()), true);
            case json::Value::Kind::String:
                return string(value.as_string());
            case json::Value::Kind::Array: {
                yaml_event_t event;
                yaml_sequence_start_event_initialize(
                    &event, nullptr, nullptr, 1,
                    block_ ? YAML_BLOCK_SEQUENCE_STYLE : YAML_FLOW_SEQUENCE_STYLE);
                if (!emit(event)) {
                    return false;
                }
                for (const json::Value& element : value.as_array()) {
                    if (!node(element)) {
                        return false;
                    }
                }
                yaml_sequence_end_event_initialize(&event);
                return emit(event);
            }
            case json::Value::Kind::Object: {
                yaml_event_t event;
                yaml_mapping_start_event_initialize(
                    &event, nullptr, nullptr, 1, block_ ? YAML_BLOCK_MAPPING_STYLE : YAML_FLOW_MAPPING_STYLE);
                if (!emit(event)) {
                    return false;
                }
                const json::Object& object = value.as_object();
                if (sort_ && object.size() > 1) {
                    for (const json::Member* member : detail::members_in_order(object, true)) {
                        if (!string(member->key) || !node(member->value)) {
                            return false;
                        }
                    }
                } else {
                    for (const json::Member& member : object) {
                        if (!string(member.key) || !node(member.value)) {
                            return false;
                        }
                    }
                }
                yaml_mapping_end_event_initialize(&event);
                return emit(event);
            }
        }
        return false;
    }

    // A float that every YAML 1.1 reader takes for one: a '.' before any exponent, the special
    // values as .nan, .inf and -.inf.
    static std::string double_text(double d) {
        if (d != d) {
            return ".nan";
        }
        if (d == __builtin_huge_val()) {
            return ".inf";
        }
        if (d == -__builtin_huge_val()) {
            return "-.inf";
        }
        std::string text;
        json::append_double(text, d);
        const std::size_t e = text.find('e');
        if (e != std::string::npos && text.find('.') == std::string::npos) {
            text.insert(e, ".0");
        }
        return text;
    }

    yaml_emitter_t emitter_;
    bool block_;
    bool sort_;
    std::string error_;
};

}  // namespace

ExportResult export_yaml(const json::Value& value, bool block_style, bool sort_keys) {
    std::string out;
    YamlWriter writer(out, block_style, sort_keys);
    if (!writer.run(value)) {
        return ExportResult::failure(writer.error());
    }
    return ExportResult::success(std::move(out));
}

}  // namespace morvane::formats
