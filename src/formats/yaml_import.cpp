// YAML to a document value, event by event on libyaml.
//
// Plain data only, with YAML 1.1 scalar typing: integers in bases 2 ("0b"), 8 (a leading 0),
// 10, 16 ("0x") and 60 ("1:30"), "_" allowed between digits; floats only with a decimal point
// (an exponent needs its sign; "-.5" is a float too), ".inf" and ".nan"; yes/no, true/false, on/off in lower
// case, capitalised or upper case; "~", null and the empty scalar for null. Quoted scalars are strings. Time
// stamps, byte data ("!!binary") and sets have no JSON form and fail the conversion, as do mapping keys that
// are sequences or mappings. Keys that are numbers, booleans or null become the text of their JSON form. "<<"
// merges a mapping, or a sequence of mappings (earlier ones win), in front of the mapping's own keys; the
// mapping's own keys win over merged ones.
//
// Integers in bases other than 10 may have at most 1,000 characters: their conversion takes time
// that grows with the square of their length.
//
// Anchors and aliases: an alias is a copy of the anchored value, and an anchored collection is
// copied when it ends (to be at hand for its aliases). To keep an alias bomb (or a nest of anchors
// around a large value) from eating the machine, these copies in one document may hold at most
// max(200,000, input bytes) values and max(64 MiB, 4 x input bytes) of text (strings and keys)
// in total; beyond that the conversion fails. (A text of 64 KB thus converts within about a second.) An alias
// to a node that is still open (a cycle) and an alias to an unknown anchor fail too. A later anchor of the
// same name replaces an earlier one.
//
// Exactly one document: an empty stream gives null, a second document fails.
#include "formats/convert.h"
#include "formats/out_of_memory.h"
#include "formats/yaml_scalars.h"

#include "json/reader.h"
#include "json/writer.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace morvane::formats {

namespace {

using json::Array;
using json::Member;
using json::Object;
using json::Value;

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

using namespace yaml11;

// ---- building ---------------------------------------------------------------------------------

struct Built {
    Value value;
    std::size_t nodes = 1;   // values held, this one included
    std::size_t bytes = 0;   // text held in strings and keys
    std::size_t height = 0;  // nested arrays/objects (a scalar is 0)
};

struct Anchor {
    Built built;
    bool open = false;  // the anchored collection has not ended yet
};

struct Frame {
    bool mapping = false;
    Array items;
    Object members;
    std::vector<Member> merged;  // members brought in by "<<", in merge order
    bool has_merge = false;
    bool have_key = false;
    bool key_is_merge = false;
    std::string key;
    std::string anchor;  // empty when none
    std::size_t nodes = 1;
    std::size_t bytes = 0;
    std::size_t height = 1;
};

std::string key_text(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::String:
            return v.as_string();
        case Value::Kind::Integer:
            return v.integer_text();
        case Value::Kind::Double: {
            std::string out;
            json::append_double(out, v.as_double());
            return out;
        }
        case Value::Kind::Bool:
            return v.as_bool() ? "true" : "false";
        default:
            return "null";
    }
}

std::string quoted(std::string_view text) {
    constexpr std::size_t kShown = 60;
    std::string out = "'";
    if (text.size() > kShown) {
        // Cut before a character, never inside one: the message must stay UTF-8.
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        out += std::string(text.substr(0, cut)) + "...";
    } else {
        out += std::string(text);
    }
    out += "'";
    return out;
}

std::string at(const yaml_mark_t& mark) {
    return " at line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

class Builder {
public:
    explicit Builder(std::size_t input_size)
        : node_limit_(std::max<std::size_t>(200'000, input_size)),
          byte_limit_(std::max<std::size_t>(std::size_t{64} << 20, 4 * input_size)) {}

    Converted run(std::string_view text);

private:
    bool handle(const yaml_event_t& event);
    bool scalar(const yaml_event_t& event);
    bool alias(const yaml_event_t& event);
    bool start(const yaml_event_t& event, bool mapping);
    bool end(const yaml_event_t& event);
    bool deliver(Built built, const yaml_event_t& event);
    bool add_to_mapping(Frame& frame, Built built, const yaml_event_t& event);
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }
    // Counts a copy made for an anchor or an alias against the budget; false (and the error) beyond it.
    bool count_copy(const Built& built, const yaml_event_t& event) {
        copied_nodes_ += built.nodes;
        copied_bytes_ += built.bytes;
        if (copied_nodes_ > node_limit_ || copied_bytes_ > byte_limit_) {
            return fail("anchors and aliases expand to more than " + std::to_string(node_limit_) +
                        " values or " + std::to_string(byte_limit_ >> 20) + " MiB of text" +
                        at(event.start_mark));
        }
        return true;
    }

    std::size_t node_limit_;
    std::size_t byte_limit_;
    std::size_t copied_nodes_ = 0;
    std::size_t copied_bytes_ = 0;
    std::vector<Frame> stack_;
    std::unordered_map<std::string, Anchor> anchors_;
    std::optional<Value> root_;
    int documents_ = 0;
    std::string error_;
};

std::optional<Value> typed_scalar(const yaml_event_t& event, std::string& error) {
    const auto& s = event.data.scalar;
    const std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
    const char* tag = reinterpret_cast<const char*>(s.tag);
    const bool untagged = !tag || std::strcmp(tag, "!") == 0;
    std::string_view kind;
    if (untagged) {
        // libyaml marks plain untagged scalars (and those tagged "!") as implicit.
        if (!s.plain_implicit) {
            return Value(std::string(text));
        }
        if (is_null_form(text)) {
            return Value();
        }
        if (auto b = bool_form(text)) {
            return Value(*b);
        }
        if (is_float_form(text)) {
            kind = "float";
        } else if (is_int_form(text)) {
            kind = "int";
        } else if (is_timestamp_form(text)) {
            kind = "timestamp";
        } else {
            return Value(std::string(text));
        }
    } else {
        const std::string_view full(tag);
        if (!full.starts_with(kTagPrefix)) {
            error = "the tag " + quoted(full) + " is not supported" + at(event.start_mark);
            return std::nullopt;
        }
        kind = full.substr(kTagPrefix.size());
    }
    if (kind == "str") {
        return Value(std::string(text));
    }
    if (kind == "null") {
        return Value();
    }
    if (kind == "bool") {
        std::string lower(text);
        for (char& c : lower) {
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (auto b = bool_form(lower)) {
            return Value(*b);
        }
        error = "cannot read " + quoted(text) + " as a boolean" + at(event.start_mark);
        return std::nullopt;
    }
    if (kind == "int") {
        if (auto v = integer_value(text)) {
            return v;
        }
        error = "cannot read " + quoted(text) + " as an integer" + at(event.start_mark);
        return std::nullopt;
    }
    if (kind == "float") {
        if (auto v = float_value(text)) {
            return v;
        }
        error = "cannot read " + quoted(text) + " as a number" + at(event.start_mark);
        return std::nullopt;
    }
    if (kind == "timestamp") {
        error = "the time stamp " + quoted(text) + " has no JSON form" + at(event.start_mark);
        return std::nullopt;
    }
    if (kind == "binary") {
        error = "the byte data " + quoted(text) + " has no JSON form" + at(event.start_mark);
        return std::nullopt;
    }
    error = "the tag " + quoted(std::string("!!") + std::string(kind)) + " is not supported for a scalar" +
            at(event.start_mark);
    return std::nullopt;
}

bool is_merge_key(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    const std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
    const char* tag = reinterpret_cast<const char*>(s.tag);
    if (tag && std::strcmp(tag, "tag:yaml.org,2002:merge") == 0) {
        return true;
    }
    return text == "<<" && s.plain_implicit && s.style == YAML_PLAIN_SCALAR_STYLE &&
           (!tag || !std::strcmp(tag, "!"));
}

bool Builder::scalar(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    if (!stack_.empty() && stack_.back().mapping && !stack_.back().have_key && is_merge_key(event)) {
        Frame& frame = stack_.back();
        frame.have_key = true;
        frame.key_is_merge = true;
        frame.key.clear();
        return true;
    }
    std::optional<Value> value = typed_scalar(event, error_);
    if (!value) {
        return false;
    }
    Built built;
    built.bytes = value->is_string() ? value->as_string().size() : s.length;
    built.value = std::move(*value);
    if (s.anchor) {
        anchors_[reinterpret_cast<const char*>(s.anchor)] = Anchor{built, false};
    }
    return deliver(std::move(built), event);
}

bool Builder::alias(const yaml_event_t& event) {
    const std::string name = reinterpret_cast<const char*>(event.data.alias.anchor);
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) {
        return fail("found undefined alias " + quoted(name) + at(event.start_mark));
    }
    if (found->second.open) {
        return fail("the alias " + quoted(name) + " refers to a node that contains it" +
                    at(event.start_mark));
    }
    const Built& anchored = found->second.built;
    if (!count_copy(anchored, event)) {
        return false;
    }
    if (stack_.size() + anchored.height > json::kMaxDepth) {
        return fail("the document is nested more than " + std::to_string(json::kMaxDepth) + " levels deep" +
                    at(event.start_mark));
    }
    return deliver(anchored, event);
}

bool Builder::start(const yaml_event_t& event, bool mapping) {
    if (!stack_.empty() && stack_.back().mapping && !stack_.back().have_key) {
        return fail(std::string("a mapping key that is a ") + (mapping ? "mapping" : "sequence") +
                    " has no JSON form" + at(event.start_mark));
    }
    if (stack_.size() >= json::kMaxDepth) {
        return fail("the document is nested more than " + std::to_string(json::kMaxDepth) + " levels deep" +
                    at(event.start_mark));
    }
    const yaml_char_t* tag = mapping ? event.data.mapping_start.tag : event.data.sequence_start.tag;
    const yaml_char_t* anchor = mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
    if (tag) {
        const std::string_view t(reinterpret_cast<const char*>(tag));
        const bool plain =
            t == "!" || (mapping ? t == "tag:yaml.org,2002:map" : t == "tag:yaml.org,2002:seq");
        if (!plain) {
            if (t == "tag:yaml.org,2002:set") {
                return fail("a set has no JSON form" + at(event.start_mark));
            }
            return fail("the tag " + quoted(t) + " is not supported" + at(event.start_mark));
        }
    }
    Frame& frame = stack_.emplace_back();
    frame.mapping = mapping;
    if (anchor) {
        frame.anchor = reinterpret_cast<const char*>(anchor);
        anchors_[frame.anchor].open = true;
    }
    return true;
}

bool Builder::end(const yaml_event_t& event) {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    Built built;
    built.nodes = frame.nodes;
    built.bytes = frame.bytes;
    built.height = frame.height;
    if (!frame.mapping) {
        built.value = Value(std::move(frame.items));
    } else if (!frame.has_merge) {
        built.value = Value(std::move(frame.members));
    } else {
        Object combined;
        combined.reserve(frame.merged.size() + frame.members.size());
        for (Member& m : frame.merged) {
            combined.set(m.key, std::move(m.value));
        }
        for (Member& m : frame.members) {
            combined.set(m.key, std::move(m.value));
        }
        built.value = Value(std::move(combined));
    }
    if (!frame.anchor.empty()) {
        if (!count_copy(built, event)) {
            return false;
        }
        anchors_[frame.anchor] = Anchor{built, false};
    }
    return deliver(std::move(built), event);
}

bool Builder::add_to_mapping(Frame& frame, Built built, const yaml_event_t& event) {
    frame.nodes += built.nodes;
    frame.bytes += built.bytes;
    frame.height = std::max(frame.height, built.height + 1);
    if (!frame.have_key) {
        if (built.value.is_container()) {
            return fail("a mapping key that is a sequence or mapping has no JSON form" +
                        at(event.start_mark));
        }
        frame.key = key_text(built.value);
        frame.have_key = true;
        frame.key_is_merge = false;
        return true;
    }
    frame.have_key = false;
    if (!frame.key_is_merge) {
        frame.members.set(std::move(frame.key), std::move(built.value));
        return true;
    }
    frame.has_merge = true;
    if (built.value.is_object()) {
        for (const Member& m : built.value.as_object()) {
            frame.merged.push_back(m);
        }
        return true;
    }
    if (built.value.is_array()) {
        const Array& maps = built.value.as_array();
        for (const Value& item : maps) {
            if (!item.is_object()) {
                return fail("a merge key \"<<\" needs a mapping or a sequence of mappings");
            }
        }
        for (std::size_t i = maps.size(); i-- > 0;) {
            for (const Member& m : maps[i].as_object()) {
                frame.merged.push_back(m);
            }
        }
        return true;
    }
    return fail("a merge key \"<<\" needs a mapping or a sequence of mappings");
}

bool Builder::deliver(Built built, const yaml_event_t& event) {
    if (stack_.empty()) {
        root_ = std::move(built.value);
        return true;
    }
    Frame& frame = stack_.back();
    if (frame.mapping) {
        return add_to_mapping(frame, std::move(built), event);
    }
    frame.nodes += built.nodes;
    frame.bytes += built.bytes;
    frame.height = std::max(frame.height, built.height + 1);
    frame.items.push_back(std::move(built.value));
    return true;
}

bool Builder::handle(const yaml_event_t& event) {
    switch (event.type) {
        case YAML_DOCUMENT_START_EVENT:
            if (++documents_ > 1) {
                return fail("the stream holds more than one document (a second one starts" +
                            at(event.start_mark) + ")");
            }
            return true;
        case YAML_DOCUMENT_END_EVENT:
            anchors_.clear();
            return true;
        case YAML_SCALAR_EVENT:
            return scalar(event);
        case YAML_ALIAS_EVENT:
            return alias(event);
        case YAML_SEQUENCE_START_EVENT:
            return start(event, false);
        case YAML_MAPPING_START_EVENT:
            return start(event, true);
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            return end(event);
        default:
            return true;
    }
}

Converted Builder::run(std::string_view text) {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
        return Converted::failure("cannot start the YAML reader (out of memory)");
    }
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    bool ok = true;
    for (;;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            std::string message;
            if (parser.context) {
                message = std::string(parser.context) + at(parser.context_mark) + ": ";
            }
            message += parser.problem ? parser.problem : "the YAML reader failed";
            message += at(parser.problem_mark);
            error_ = std::move(message);
            ok = false;
            break;
        }
        const bool done = event.type == YAML_STREAM_END_EVENT;
        ok = handle(event);
        yaml_event_delete(&event);
        if (!ok || done) {
            break;
        }
    }
    yaml_parser_delete(&parser);
    if (!ok) {
        return Converted::failure(std::move(error_));
    }
    return Converted::success(root_ ? std::move(*root_) : Value());
}

}  // namespace

Converted yaml_to_json(std::string_view text) {
    return converted_within_memory([&] {
        Builder builder(text.size());
        return builder.run(text);
    });
}

}  // namespace morvane::formats
