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
constexpr std::size_t kMaxNonDecimalIntegerLength = 1000;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ---- scalar forms of YAML 1.1 -------------------------------------------------------------

bool is_null_form(std::string_view s) {
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> bool_form(std::string_view s) {
    static constexpr std::string_view kTrue[] = {"yes",  "Yes", "YES", "true", "True",
                                                 "TRUE", "on",  "On",  "ON"};
    static constexpr std::string_view kFalse[] = {"no",    "No",  "NO",  "false", "False",
                                                  "FALSE", "off", "Off", "OFF"};
    for (std::string_view t : kTrue) {
        if (s == t) {
            return true;
        }
    }
    for (std::string_view f : kFalse) {
        if (s == f) {
            return false;
        }
    }
    return std::nullopt;
}

std::string_view without_sign(std::string_view s) {
    return !s.empty() && (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
}

// Consumes ":[0-5]?[0-9]" groups; returns the position after the last one (at least one needed).
std::size_t sexagesimal_groups(std::string_view s, std::size_t i) {
    std::size_t groups = 0;
    while (i < s.size() && s[i] == ':') {
        std::size_t j = i + 1;
        if (j + 1 < s.size() && s[j] >= '0' && s[j] <= '5' && is_digit(s[j + 1])) {
            j += 2;
        } else if (j < s.size() && is_digit(s[j])) {
            j += 1;
        } else {
            break;
        }
        i = j;
        ++groups;
    }
    return groups ? i : std::string_view::npos;
}

// [0-9_]* from i; returns the end.
std::size_t digits_or_underscores(std::string_view s, std::size_t i) {
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) {
        ++i;
    }
    return i;
}

bool is_int_form(std::string_view s) {
    const std::string_view r = without_sign(s);
    if (r.empty()) {
        return false;
    }
    auto all = [&](std::size_t from, auto pred) {
        if (from >= r.size()) {
            return false;
        }
        for (std::size_t i = from; i < r.size(); ++i) {
            if (!pred(r[i])) {
                return false;
            }
        }
        return true;
    };
    if (r.size() >= 2 && r[0] == '0' && r[1] == 'b') {
        return all(2, [](char c) { return c == '0' || c == '1' || c == '_'; });
    }
    if (r.size() >= 2 && r[0] == '0' && r[1] == 'x') {
        return all(2, [](char c) { return is_hex_digit(c) || c == '_'; });
    }
    if (r[0] == '0') {
        return r.size() == 1 || all(1, [](char c) { return (c >= '0' && c <= '7') || c == '_'; });
    }
    if (r[0] < '1' || r[0] > '9') {
        return false;
    }
    const std::size_t end = digits_or_underscores(r, 1);
    if (end == r.size()) {
        return true;
    }
    return sexagesimal_groups(r, end) == r.size();
}

// [eE][-+][0-9]+ from i to the end, or nothing.
bool exponent_to_end(std::string_view s, std::size_t i) {
    if (i == s.size()) {
        return true;
    }
    if (s[i] != 'e' && s[i] != 'E') {
        return false;
    }
    if (i + 1 >= s.size() || (s[i + 1] != '-' && s[i + 1] != '+')) {
        return false;
    }
    i += 2;
    if (i >= s.size()) {
        return false;
    }
    for (; i < s.size(); ++i) {
        if (!is_digit(s[i])) {
            return false;
        }
    }
    return true;
}

bool is_float_form(std::string_view s) {
    if (s == ".nan" || s == ".NaN" || s == ".NAN") {
        return true;
    }
    const std::string_view r = without_sign(s);
    if (r.size() >= 2 && r[0] == '.' && is_digit(r[1])) {
        return exponent_to_end(r, digits_or_underscores(r, 2));  // ".5", "-.5e+3"
    }
    if (r == ".inf" || r == ".Inf" || r == ".INF") {
        return true;
    }
    if (r.empty() || !is_digit(r[0])) {
        return false;
    }
    std::size_t i = digits_or_underscores(r, 1);
    if (i < r.size() && r[i] == '.') {
        return exponent_to_end(r, digits_or_underscores(r, i + 1));
    }
    i = sexagesimal_groups(r, i);
    if (i == std::string_view::npos || i >= r.size() || r[i] != '.') {
        return false;
    }
    return digits_or_underscores(r, i + 1) == r.size();
}

bool is_timestamp_form(std::string_view s) {
    auto digits = [&](std::size_t& i, std::size_t min, std::size_t max) {
        std::size_t n = 0;
        while (i < s.size() && n < max && is_digit(s[i])) {
            ++i;
            ++n;
        }
        return n >= min;
    };
    std::size_t i = 0;
    if (!digits(i, 4, 4) || i >= s.size() || s[i++] != '-') {
        return false;
    }
    const std::size_t month_start = i;
    if (!digits(i, 1, 2) || i >= s.size() || s[i++] != '-') {
        return false;
    }
    const std::size_t day_start = i;
    if (!digits(i, 1, 2)) {
        return false;
    }
    if (i == s.size()) {
        return day_start - month_start == 3 && i - day_start == 2;  // the date alone: yyyy-mm-dd
    }
    if (s[i] == 'T' || s[i] == 't') {
        ++i;
    } else if (s[i] == ' ' || s[i] == '\t') {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
    } else {
        return false;
    }
    if (!digits(i, 1, 2) || i >= s.size() || s[i++] != ':' || !digits(i, 2, 2) || i >= s.size() ||
        s[i++] != ':' || !digits(i, 2, 2)) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits(i, 0, std::numeric_limits<std::size_t>::max());
    }
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    if (i == s.size()) {
        // Blanks before a missing zone are not allowed; the zone group is optional as a whole.
        return s[i - 1] != ' ' && s[i - 1] != '\t';
    }
    if (s[i] == 'Z') {
        return i + 1 == s.size();
    }
    if (s[i] != '-' && s[i] != '+') {
        return false;
    }
    ++i;
    if (!digits(i, 1, 2)) {
        return false;
    }
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!digits(i, 2, 2)) {
            return false;
        }
    }
    return i == s.size();
}

// ---- numbers --------------------------------------------------------------------------------

// Unsigned big integer in base 10^9 limbs, least significant first.
class BigNat {
public:
    void mul_add(std::uint32_t factor, std::uint32_t addend) {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t v = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(v % kBase);
            carry = v / kBase;
        }
        while (carry) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }
    void add(const BigNat& other) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < std::max(limbs_.size(), other.limbs_.size()) || carry; ++i) {
            if (i == limbs_.size()) {
                limbs_.push_back(0);
            }
            const std::uint64_t v = limbs_[i] + carry + (i < other.limbs_.size() ? other.limbs_[i] : 0);
            limbs_[i] = static_cast<std::uint32_t>(v % kBase);
            carry = v / kBase;
        }
    }
    std::string decimal() const {
        if (limbs_.empty()) {
            return "0";
        }
        std::string out = std::to_string(limbs_.back());
        for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
            std::string part = std::to_string(limbs_[i]);
            out.append(9 - part.size(), '0');
            out += part;
        }
        return out;
    }

private:
    static constexpr std::uint64_t kBase = 1000000000;
    std::vector<std::uint32_t> limbs_;
};

int digit_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}

std::optional<BigNat> digits_in_base(std::string_view digits, int base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    // Several digits at a time, as many as keep the factor below 2^28.
    std::uint32_t per_step = 1;
    std::uint32_t step_factor = static_cast<std::uint32_t>(base);
    while (static_cast<std::uint64_t>(step_factor) * static_cast<std::uint32_t>(base) < (1u << 28)) {
        step_factor *= static_cast<std::uint32_t>(base);
        ++per_step;
    }
    BigNat n;
    std::uint32_t factor = 1;
    std::uint32_t addend = 0;
    std::uint32_t gathered = 0;
    for (char c : digits) {
        const int d = digit_value(c);
        if (d >= base) {
            return std::nullopt;
        }
        factor *= static_cast<std::uint32_t>(base);
        addend = addend * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        if (++gathered == per_step) {
            n.mul_add(factor, addend);
            factor = 1;
            addend = 0;
            gathered = 0;
        }
    }
    if (gathered > 0) {
        n.mul_add(factor, addend);
    }
    return n;
}

// An integer from its YAML 1.1 text (the constructor's rules; the form is checked strictly).
std::optional<Value> integer_value(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (char c : raw) {
        if (c != '_') {
            text.push_back(c);
        }
    }
    bool negative = false;
    std::string_view v = text;
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    if (v.empty()) {
        return std::nullopt;
    }
    std::optional<BigNat> magnitude;
    if (v == "0") {
        return Value(0);
    }
    const bool decimal = v[0] != '0' && v.find(':') == std::string_view::npos;
    if (decimal) {
        for (char c : v) {
            if (!is_digit(c)) {
                return std::nullopt;
            }
        }
        return Value::integer_from_text((negative ? "-" : "") + std::string(v));
    }
    if (raw.size() > kMaxNonDecimalIntegerLength) {
        return std::nullopt;
    }
    if (v.starts_with("0b")) {
        magnitude = digits_in_base(v.substr(2), 2);
    } else if (v.starts_with("0x")) {
        magnitude = digits_in_base(v.substr(2), 16);
    } else if (v[0] == '0') {
        magnitude = digits_in_base(v.substr(1), 8);
    } else {
        BigNat total;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = v.find(':', start);
            std::optional<BigNat> part =
                digits_in_base(v.substr(start, colon == std::string_view::npos ? colon : colon - start), 10);
            if (!part) {
                return std::nullopt;
            }
            total.mul_add(60, 0);
            total.add(*part);
            if (colon == std::string_view::npos) {
                break;
            }
            start = colon + 1;
        }
        magnitude = std::move(total);
    }
    if (!magnitude) {
        return std::nullopt;
    }
    return Value::integer_from_text((negative ? "-" : "") + magnitude->decimal());
}

std::optional<double> parse_double(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (end != s.data() + s.size()) {
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        // Too large is infinity and too small is zero, as with every other YAML reader.
        const std::size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && s.substr(e + 1).starts_with('-');
        return tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    if (ec != std::errc()) {
        return std::nullopt;
    }
    return d;
}

std::optional<Value> float_value(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (char c : raw) {
        if (c != '_') {
            text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
    }
    double sign = 1;
    std::string_view v = text;
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
        sign = v[0] == '-' ? -1 : 1;
        v.remove_prefix(1);
    }
    if (v == ".inf") {
        return Value(sign * std::numeric_limits<double>::infinity());
    }
    if (v == ".nan") {
        return Value(std::numeric_limits<double>::quiet_NaN());
    }
    if (v.find(':') != std::string_view::npos) {
        std::vector<double> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = v.find(':', start);
            std::optional<double> part =
                parse_double(v.substr(start, colon == std::string_view::npos ? colon : colon - start));
            if (!part) {
                return std::nullopt;
            }
            parts.push_back(*part);
            if (colon == std::string_view::npos) {
                break;
            }
            start = colon + 1;
        }
        double value = 0;
        double base = 1;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            value += *it * base;
            base *= 60;
        }
        return Value(sign * value);
    }
    if (v.empty() || v[0] == '-' || v[0] == '+') {
        return std::nullopt;
    }
    std::optional<double> d = parse_double(v);
    if (!d) {
        return std::nullopt;
    }
    return Value(sign * *d);
}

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
    out += text.size() > kShown ? std::string(text.substr(0, kShown)) + "..." : std::string(text);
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
            combined.set(std::move(m.key), std::move(m.value));
        }
        for (Member& m : frame.members) {
            combined.set(std::move(m.key), std::move(m.value));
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
