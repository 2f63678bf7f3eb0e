// The YAML export through libyaml's emitter.
#include "formats/export_common.h"
#include "formats/export_yaml.h"
#include "formats/yaml_stand_ins.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace morvane::formats::detail {

namespace {

// Where the emitter's text goes: straight into the result, with the stand-ins replaced on the way.
struct YamlOutput {
    // Bytes land here as they arrive, so a failed run leaves part of a document behind;
    // export_yaml_through_library then returns a failure and drops the string.
    std::string& text;
    const AstralStandIns* stand_ins;  // null when none are in use
    std::string carry;                // the start of a stand-in cut off at the end of a piece

    // The write handler that libyaml calls to empty its buffer; data is the pointer given to
    // yaml_emitter_set_output. The handler contract is 1 for success and 0 for failure, and each
    // path here returns 1. A piece ends where the buffer was emptied, so the bytes restore_into
    // did not take wait in carry for the next call.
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

// Walks a JSON value and feeds it to libyaml as a sequence of events, each collection as a start
// event, its contents and an end event. A failure anywhere stops the walk, and error() then gives
// the reason.
class YamlWriter {
public:
    YamlWriter(YamlOutput& out, bool block, bool sort, AstralStandIns* stand_ins)
        : block_(block), sort_(sort), stand_ins_(stand_ins) {
        yaml_emitter_initialize(&emitter_);
        // The emitter keeps only the address of out, so the YamlOutput must outlive this writer.
        yaml_emitter_set_output(&emitter_, YamlOutput::append, &out);
        yaml_emitter_set_unicode(&emitter_, 1);
        yaml_emitter_set_indent(&emitter_, 2);
        // A preferred width, not a hard limit: text with no place to break runs past it.
        yaml_emitter_set_width(&emitter_, 80);
        yaml_emitter_set_break(&emitter_, YAML_LN_BREAK);
    }
    ~YamlWriter() { yaml_emitter_delete(&emitter_); }
    // The emitter owns heap buffers that the destructor frees, so a copied writer would free them
    // twice.
    YamlWriter(const YamlWriter&) = delete;
    YamlWriter& operator=(const YamlWriter&) = delete;

    bool run(const json::Value& value) {
        yaml_event_t event;
        yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
        if (!emit(event)) {
            return false;
        }
        // The final 1 marks the document start as implicit, which leaves out the "---" line; the
        // same flag on the document end leaves out "...".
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
        // error_ comes first because it is set when no event could be made, a case in which the
        // emitter's own problem field knows nothing of the failure.
        if (!error_.empty()) {
            return error_;
        }
        return std::string("YAML writer: ") + (emitter_.problem ? emitter_.problem : "unknown failure");
    }

private:
    // libyaml takes over the event even when the call fails, so callers must not delete it. It may
    // queue events until it has seen what follows, so an error can surface later than the event
    // that caused it.
    bool emit(yaml_event_t& event) { return yaml_emitter_emit(&emitter_, &event) != 0; }

    // With plain false the emitter has to quote the text, since an untagged plain scalar is then
    // not allowed. libyaml copies the text into the event, so the caller's buffer need not outlive
    // the call.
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
        // The quoting decision looks at the original s, not at the substituted text, because s is
        // what a reader of the finished output will see.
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
                    // The longest value, -9223372036854775808, takes 20 characters. to_chars
                    // writes no terminating zero, so the length comes from its end pointer.
                    char digits[24];
                    const auto end = std::to_chars(digits, digits + sizeof digits, value.as_int64()).ptr;
                    return scalar(std::string_view(digits, static_cast<std::size_t>(end - digits)), true);
                }
                return scalar(value.integer_text(), true);
            case json::Value::Kind::Double:
                return scalar(yaml_float_text(value.as_double(), number_), true);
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
                // Order matters only from two members up, so smaller objects skip building the
                // list of pointers. Nested objects are sorted too, as node() comes back here for
                // each of them.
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

    yaml_emitter_t emitter_;
    bool block_;
    bool sort_;
    AstralStandIns* stand_ins_;
    std::string number_;  // the text of the last double
    std::string error_;
};

}  // namespace

ExportResult export_yaml_through_library(const json::Value& value, bool block_style, bool sort_keys) {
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

}  // namespace morvane::formats::detail
