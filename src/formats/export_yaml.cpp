#include "formats/export_yaml.h"

#include "formats/export_common.h"
#include "json/writer.h"

#include <yaml.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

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

// libyaml escapes every character above U+FFFF ("\U0001F600") although YAML allows it as it is.
// Such characters are handed to the emitter as stand-ins from the private use area U+E000 to
// U+EFFF, which it writes as they are, and put back into the text afterwards. This is done only
// when the document holds no character of that area itself and at most 4096 different ones above
// U+FFFF; otherwise the escapes stay (they read back as the same text).
class AstralStandIns {
public:
    explicit AstralStandIns(const json::Value& root) {
        bool astral = false;
        bool usable = true;
        scan(root, 0, astral, usable);
        active_ = astral && usable && originals_.size() <= 4096;
    }

    bool active() const { return active_; }

    // A generous guess at the size of the text, taken while scanning: reserving it spares the
    // output from growing (and being copied) step by step; pages never written cost nothing.
    std::size_t size_estimate() const { return estimate_ + estimate_ / 4 + 4096; }

    // The string with stand-ins, or nullptr when it needs none.
    const std::string* substitute(const std::string& s) {
        if (!active_) {
            return nullptr;
        }
        std::size_t i = 0;
        while (i < s.size() && static_cast<unsigned char>(s[i]) < 0xF0) {
            ++i;
        }
        if (i == s.size()) {
            return nullptr;
        }
        scratch_.assign(s, 0, i);
        while (i < s.size()) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0xF0 && i + 3 < s.size()) {
                const std::uint32_t stand_in = 0xE000 + index_of(decode4(s, i));
                scratch_.push_back(static_cast<char>(0xE0 | (stand_in >> 12)));
                scratch_.push_back(static_cast<char>(0x80 | ((stand_in >> 6) & 0x3F)));
                scratch_.push_back(static_cast<char>(0x80 | (stand_in & 0x3F)));
                i += 4;
            } else {
                scratch_.push_back(s[i]);
                ++i;
            }
        }
        return &scratch_;
    }

    // Appends `size` bytes of the emitter's text to `out` with the original characters in place
    // of the stand-ins. Returns how many bytes it took: fewer than `size` when the text ends within
    // a stand-in, whose start then comes again with the next piece.
    std::size_t restore_into(std::string& out, const char* text, std::size_t size) const {
        std::size_t i = 0;
        while (i < size) {
            const void* found = std::memchr(text + i, 0xEE, size - i);
            const std::size_t at =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
            out.append(text + i, at - i);
            if (at == size) {
                return size;
            }
            if (at + 2 >= size) {
                return at;
            }
            const std::uint32_t index = ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
                                        (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
            out.append(originals_[index]);
            i = at + 3;
        }
        return size;
    }

private:
    static std::uint32_t decode4(const std::string& s, std::size_t i) {
        return ((static_cast<unsigned char>(s[i]) & 0x07u) << 18) |
               ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
               ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
               (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
    }

    std::uint32_t index_of(std::uint32_t cp) const {
        const auto found = codes_.find(cp);
        return found == codes_.end() ? 0 : found->second;  // scan() saw every character
    }

    void note(const std::string& s, bool& astral, bool& usable) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b == 0xEE) {
                usable = false;
            } else if (b >= 0xF0 && i + 3 < s.size() && codes_.size() <= 4096) {
                astral = true;
                const std::uint32_t cp = decode4(s, i);
                if (codes_.emplace(cp, static_cast<std::uint32_t>(originals_.size())).second) {
                    originals_.push_back(s.substr(i, 4));
                }
                i += 3;
            }
        }
    }

    void scan(const json::Value& value, std::size_t depth, bool& astral, bool& usable) {
        // Every node starts a line in block style, indented by up to two columns a level; a
        // scalar's text may grow by quoting and escapes.
        estimate_ += 2 * depth + 4;
        if (value.is_string()) {
            estimate_ += value.as_string().size() + value.as_string().size() / 8 + 2;
            note(value.as_string(), astral, usable);
        } else if (value.is_array()) {
            for (const json::Value& element : value.as_array()) {
                scan(element, depth + 1, astral, usable);
            }
        } else if (value.is_object()) {
            for (const json::Member& member : value.as_object()) {
                estimate_ += member.key.size() + member.key.size() / 8 + 4;
                note(member.key, astral, usable);
                scan(member.value, depth + 1, astral, usable);
            }
        } else {
            estimate_ += 24;
        }
    }

    bool active_ = false;
    std::size_t estimate_ = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> codes_;  // character -> its stand-in's index
    std::vector<std::string> originals_;
    std::string scratch_;
};

// Where the emitter's text goes: straight into the result, with the stand-ins replaced on the way.
struct YamlOutput {
    std::string& text;
    const AstralStandIns* stand_ins;  // null when none are in use
    std::string carry;                // the start of a stand-in cut off at the end of a piece

    static int append(void* data, unsigned char* buffer, size_t size) {
        auto* output = static_cast<YamlOutput*>(data);
        const char* bytes = reinterpret_cast<const char*>(buffer);
        if (output->stand_ins == nullptr) {
            output->text.append(bytes, size);
            return 1;
        }
        if (!output->carry.empty()) {
            std::string joined = std::move(output->carry);
            joined.append(bytes, size);
            const std::size_t taken =
                output->stand_ins->restore_into(output->text, joined.data(), joined.size());
            output->carry.assign(joined, taken, std::string::npos);
            return 1;
        }
        const std::size_t taken = output->stand_ins->restore_into(output->text, bytes, size);
        output->carry.assign(bytes + taken, size - taken);
        return 1;
    }
};

class YamlWriter {
public:
    YamlWriter(YamlOutput& out, bool block, bool sort, AstralStandIns* stand_ins)
        : block_(block), sort_(sort), stand_ins_(stand_ins) {
        yaml_emitter_initialize(&emitter_);
        yaml_emitter_set_output(&emitter_, YamlOutput::append, &out);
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

    bool string(const std::string& s) {
        const std::string* text = stand_ins_ ? stand_ins_->substitute(s) : nullptr;
        return scalar(text ? *text : s, !yaml_plain_reads_as_other_type(s));
    }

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
    std::string_view double_text(double d) {
        if (d != d) {
            return ".nan";
        }
        if (d == __builtin_huge_val()) {
            return ".inf";
        }
        if (d == -__builtin_huge_val()) {
            return "-.inf";
        }
        std::string& text = number_;
        text.clear();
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
    AstralStandIns* stand_ins_;
    std::string number_;  // the text of the last double
    std::string error_;
};

}  // namespace

ExportResult export_yaml(const json::Value& value, bool block_style, bool sort_keys) {
    std::string out;
    AstralStandIns stand_ins(value);
    out.reserve(stand_ins.size_estimate());
    YamlOutput output{out, stand_ins.active() ? &stand_ins : nullptr, {}};
    {
        YamlWriter writer(output, block_style, sort_keys, stand_ins.active() ? &stand_ins : nullptr);
        if (!writer.run(value)) {
            return ExportResult::failure(writer.error());
        }
    }
    out.append(output.carry);  // empty: the emitter writes whole characters
    return ExportResult::success(std::move(out));
}

}  // namespace morvane::formats
