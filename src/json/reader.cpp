#include "json/reader.h"

#include "json/text_scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

namespace morvane::json {

std::string ParseError::message() const {
    std::string text = description;
    text += ": line ";
    text += std::to_string(line);
    text += " column ";
    text += std::to_string(column);
    text += " (char ";
    text += std::to_string(offset);
    text += ')';
    return text;
}

namespace detail {

namespace {

constexpr const char* kExpectingValue = "Expecting value";
constexpr const char* kExpectingPropertyName = "Expecting property name enclosed in double quotes";
constexpr const char* kExpectingColon = "Expecting ':' delimiter";
constexpr const char* kExpectingComma = "Expecting ',' delimiter";
constexpr const char* kTrailingCommaObject = "Illegal trailing comma before end of object";
constexpr const char* kTrailingCommaArray = "Illegal trailing comma before end of array";
constexpr const char* kUnterminatedString = "Unterminated string starting at";
constexpr const char* kInvalidControl = "Invalid control character at";
constexpr const char* kInvalidEscape = "Invalid \\escape";
constexpr const char* kInvalidUnicodeEscape = "Invalid \\uXXXX escape";
constexpr const char* kExtraData = "Extra data";
constexpr const char* kUnexpectedBom = "Unexpected UTF-8 BOM (decode using utf-8-sig)";

// Objects with at least this many members find repeated keys through a hash table.
constexpr std::size_t kDuplicateTableThreshold = 16;

inline bool is_digit(char c) noexcept {
    return static_cast<unsigned char>(c - '0') < 10;
}

inline bool is_space(char c) noexcept {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Four hexadecimal digits at p, or -1.
inline long read_hex4(const char* p) noexcept {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = hex_value(p[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// UTF-8 bytes of a code point; a lone surrogate is encoded like any other code point of the
// basic plane, so that it survives a round trip through the writer.
inline void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        char bytes[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(bytes, 2);
    } else if (cp < 0x10000) {
        char bytes[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(bytes, 3);
    } else {
        char bytes[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                         static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(bytes, 4);
    }
}

// Hash table of member positions used while one large object is read.
class KeyTable {
public:
    void reset(const std::vector<Member>& members, std::size_t base) {
        std::size_t count = members.size() - base;
        std::size_t capacity = 64;
        while (capacity < count * 2 + 2) {
            capacity *= 2;
        }
        slots_.assign(capacity, kEmpty);
        mask_ = capacity - 1;
        for (std::size_t i = base; i < members.size(); ++i) {
            place(std::hash<std::string_view>{}(members[i].key), static_cast<std::uint32_t>(i - base));
        }
    }

    // Position (relative to base) of the member with this key, or -1 after noting that the next
    // member to be pushed will carry it.
    std::ptrdiff_t find_or_add(const std::vector<Member>& members, std::size_t base, const std::string& key) {
        std::size_t h = std::hash<std::string_view>{}(key);
        std::size_t slot = h & mask_;
        while (slots_[slot] != kEmpty) {
            if (members[base + slots_[slot]].key == key) {
                return slots_[slot];
            }
            slot = (slot + 1) & mask_;
        }
        std::size_t count = members.size() - base;
        if ((count + 2) * 2 > slots_.size()) {
            reset(members, base);
            slot = h & mask_;
            while (slots_[slot] != kEmpty) {
                slot = (slot + 1) & mask_;
            }
        }
        slots_[slot] = static_cast<std::uint32_t>(count);
        return -1;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    void place(std::size_t h, std::uint32_t position) {
        std::size_t slot = h & mask_;
        while (slots_[slot] != kEmpty) {
            slot = (slot + 1) & mask_;
        }
        slots_[slot] = position;
    }

    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

}  // namespace

class Parser {
public:
    explicit Parser(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    ParseResult run() {
        ParseResult result;
        if (end_ - begin_ >= 3 && std::memcmp(begin_, "\xEF\xBB\xBF", 3) == 0) {
            fail(begin_, kUnexpectedBom);
            result.error = make_error();
            return result;
        }
        Value value;
        skip_space();
        if (parse_value(value, 0)) {
            skip_space();
            if (p_ == end_) {
                result.value.emplace(std::move(value));
                return result;
            }
            fail(p_, kExtraData);
        }
        result.error = make_error();
        return result;
    }

private:
    bool fail(const char* at, const char* description) {
        error_at_ = at;
        error_description_ = description;
        return false;
    }

    ParseError make_error() const {
        ParseError error;
        error.description = error_description_;
        // Offsets count characters: every byte that does not continue a UTF-8 sequence.
        std::size_t chars = 0;
        std::size_t lines = 0;
        std::size_t chars_before_last_lf = 0;
        bool seen_lf = false;
        for (const char* q = begin_; q < error_at_; ++q) {
            unsigned char c = static_cast<unsigned char>(*q);
            if (c == '\n') {
                ++lines;
                chars_before_last_lf = chars;
                seen_lf = true;
            }
            if ((c & 0xC0) != 0x80) {
                ++chars;
            }
        }
        error.offset = chars;
        error.line = lines + 1;
        error.column = seen_lf ? chars - chars_before_last_lf : chars + 1;
        return error;
    }

    void skip_space() {
        // Most tokens are followed by nothing or by one space; longer runs (indentation) are
        // skipped 16 bytes at a time.
        if (p_ < end_ && is_space(*p_)) {
            ++p_;
            if (p_ < end_ && is_space(*p_)) {
                p_ = skip_space_run(p_, end_);
            }
        }
    }

    bool match_word(const char* word, std::size_t length) {
        if (static_cast<std::size_t>(end_ - p_) >= length && std::memcmp(p_, word, length) == 0) {
            p_ += length;
            return true;
        }
        return false;
    }

    bool parse_value(Value& out, std::size_t depth) {
        if (p_ == end_) {
            return fail(p_, kExpectingValue);
        }
        switch (*p_) {
            case '"':
                return parse_string_value(out);
            case '{':
                return parse_object(out, depth + 1);
            case '[':
                return parse_array(out, depth + 1);
            case 't':
                if (match_word("true", 4)) {
                    out = Value(true);
                    return true;
                }
                return fail(p_, kExpectingValue);
            case 'f':
                if (match_word("false", 5)) {
                    out = Value(false);
                    return true;
                }
                return fail(p_, kExpectingValue);
            case 'n':
                if (match_word("null", 4)) {
                    return true;
                }
                return fail(p_, kExpectingValue);
            case 'N':
                if (match_word("NaN", 3)) {
                    out = Value(std::numeric_limits<double>::quiet_NaN());
                    return true;
                }
                return fail(p_, kExpectingValue);
            case 'I':
                if (match_word("Infinity", 8)) {
                    out = Value(std::numeric_limits<double>::infinity());
                    return true;
                }
                return fail(p_, kExpectingValue);
            case '-':
                if (match_word("-Infinity", 9)) {
                    out = Value(-std::numeric_limits<double>::infinity());
                    return true;
                }
                return parse_number(out);
            default:
                if (is_digit(*p_)) {
                    return parse_number(out);
                }
                return fail(p_, kExpectingValue);
        }
    }

    bool parse_number(Value& out) {
        const char* start = p_;
        const char* p = p_;
        bool negative = false;
        if (*p == '-') {
            negative = true;
            ++p;
            if (p == end_) {
                return fail(start, kExpectingValue);
            }
        }
        const char* digits = p;
        std::uint64_t magnitude = 0;
        if (*p >= '1' && *p <= '9') {
            // Up to 19 digits fit in 64 bits without overflow.
            const char* limit = end_ - p > 19 ? p + 19 : end_;
            while (p < limit && is_digit(*p)) {
                magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
                ++p;
            }
            while (p < end_ && is_digit(*p)) {
                ++p;
            }
        } else if (*p == '0') {
            ++p;
        } else {
            return fail(start, kExpectingValue);
        }
        const char* digits_end = p;
        bool is_double = false;
        if (end_ - p >= 2 && *p == '.' && is_digit(p[1])) {
            is_double = true;
            p += 2;
            while (p < end_ && is_digit(*p)) {
                ++p;
            }
        }
        if (p < end_ && (*p == 'e' || *p == 'E')) {
            const char* q = p + 1;
            if (q < end_ && (*q == '+' || *q == '-')) {
                ++q;
            }
            if (q < end_ && is_digit(*q)) {
                while (q < end_ && is_digit(*q)) {
                    ++q;
                }
                is_double = true;
                p = q;
            }
        }
        p_ = p;
        if (!is_double) {
            std::size_t count = static_cast<std::size_t>(digits_end - digits);
            if (count <= 18) {
                auto m = static_cast<std::int64_t>(magnitude);
                out = Value(negative ? -m : m);
            } else {
                out = Value::integer_from_text(std::string_view(start, static_cast<std::size_t>(p - start)));
            }
            return true;
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(start, p, d);
        if (ec == std::errc::result_out_of_range) {
            d = out_of_range_double(digits, p, negative);
        }
        (void)ptr;
        out = Value(d);
        return true;
    }

    // A decimal outside the double range: infinity when its magnitude is large, else zero.
    static double out_of_range_double(const char* digits, const char* end, bool negative) {
        // Position of the first non-zero digit relative to the point, plus the exponent.
        long long leading = 0;  // power of ten of the first significant digit
        bool found = false;
        long long integer_digits = 0;
        const char* p = digits;
        while (p < end && is_digit(*p)) {
            if (!found && *p != '0') {
                found = true;
                leading = 0;
            }
            if (found) {
                ++leading;
            }
            ++integer_digits;
            ++p;
        }
        if (found) {
            leading -= 1;
        }
        if (p < end && *p == '.') {
            ++p;
            long long position = -1;
            while (p < end && is_digit(*p)) {
                if (!found && *p != '0') {
                    found = true;
                    leading = position;
                }
                --position;
                ++p;
            }
        }
        long long exponent = 0;
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            bool exponent_negative = false;
            if (p < end && (*p == '+' || *p == '-')) {
                exponent_negative = *p == '-';
                ++p;
            }
            while (p < end && is_digit(*p)) {
                if (exponent < 1000000000LL) {
                    exponent = exponent * 10 + (*p - '0');
                }
                ++p;
            }
            if (exponent_negative) {
                exponent = -exponent;
            }
        }
        double magnitude = (found && leading + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }

    // Reads the string starting at the opening quote at p_ into out.
    bool parse_string(std::string& out) {
        const char* quote = p_;
        const char* p = quote + 1;
        const char* stop = scan_string_run(p, end_);
        if (stop < end_ && *stop == '"') {
            out.assign(p, static_cast<std::size_t>(stop - p));
            p_ = stop + 1;
            return true;
        }
        out.clear();
        for (;;) {
            out.append(p, static_cast<std::size_t>(stop - p));
            if (stop == end_) {
                return fail(quote, kUnterminatedString);
            }
            char c = *stop;
            if (c == '"') {
                p_ = stop + 1;
                return true;
            }
            if (c != '\\') {
                return fail(stop, kInvalidControl);
            }
            const char* backslash = stop;
            if (end_ - backslash < 2) {
                return fail(quote, kUnterminatedString);
            }
            char e = backslash[1];
            p = backslash + 2;
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    const char* u = backslash + 1;
                    // Four digits and at least one more character must follow.
                    if (end_ - (u + 1) <= 4) {
                        return fail(u, kInvalidUnicodeEscape);
                    }
                    long unit = read_hex4(u + 1);
                    if (unit < 0) {
                        return fail(u, kInvalidUnicodeEscape);
                    }
                    p = u + 5;
                    auto cp = static_cast<std::uint32_t>(unit);
                    if (cp >= 0xD800 && cp <= 0xDBFF && end_ - p > 6 && p[0] == '\\' && p[1] == 'u') {
                        long low = read_hex4(p + 2);
                        if (low < 0) {
                            return fail(p + 1, kInvalidUnicodeEscape);
                        }
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                            p += 6;
                        }
                    }
                    append_code_point(out, cp);
                    break;
                }
                default:
                    return fail(backslash, kInvalidEscape);
            }
            stop = scan_string_run(p, end_);
        }
    }

    bool parse_string_value(Value& out) {
        const char* p = p_ + 1;
        const char* stop = scan_string_run(p, end_);
        if (stop < end_ && *stop == '"') {
            out = Value(std::string(p, static_cast<std::size_t>(stop - p)));
            p_ = stop + 1;
            return true;
        }
        if (!parse_string(scratch_)) {
            return false;
        }
        out = Value(std::string(scratch_));
        return true;
    }

    bool depth_exceeded(std::size_t depth) {
        if (depth > kMaxDepth) {
            error_at_ = p_;
            error_description_ = "Maximum nesting depth of " + std::to_string(kMaxDepth) + " exceeded";
            return true;
        }
        return false;
    }

    bool parse_array(Value& out, std::size_t depth) {
        if (depth_exceeded(depth)) {
            return false;
        }
        ++p_;
        skip_space();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            out = Value(Array());
            return true;
        }
        const std::size_t base = values_.size();
        for (;;) {
            Value element;
            if (!parse_value(element, depth)) {
                return false;
            }
            values_.push_back(std::move(element));
            skip_space();
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                break;
            }
            if (p_ == end_ || *p_ != ',') {
                return fail(p_, kExpectingComma);
            }
            const char* comma = p_;
            ++p_;
            skip_space();
            if (p_ < end_ && *p_ == ']') {
                return fail(comma, kTrailingCommaArray);
            }
        }
        Array array;
        array.reserve(values_.size() - base);
        for (std::size_t i = base; i < values_.size(); ++i) {
            array.push_back(std::move(values_[i]));
        }
        values_.resize(base);
        out = Value(std::move(array));
        return true;
    }

    bool parse_object(Value& out, std::size_t depth) {
        if (depth_exceeded(depth)) {
            return false;
        }
        ++p_;
        skip_space();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            out = Value(Object());
            return true;
        }
        const std::size_t base = members_.size();
        std::unique_ptr<KeyTable> table;
        for (;;) {
            if (p_ == end_ || *p_ != '"') {
                return fail(p_, kExpectingPropertyName);
            }
            std::string key;
            if (!parse_string(key)) {
                return false;
            }
            skip_space();
            if (p_ == end_ || *p_ != ':') {
                return fail(p_, kExpectingColon);
            }
            ++p_;
            skip_space();
            Value value;
            if (!parse_value(value, depth)) {
                return false;
            }
            // A repeated key keeps its first position and takes the last value.
            std::ptrdiff_t existing = -1;
            if (table) {
                existing = table->find_or_add(members_, base, key);
            } else {
                for (std::size_t i = base; i < members_.size(); ++i) {
                    if (members_[i].key == key) {
                        existing = static_cast<std::ptrdiff_t>(i - base);
                        break;
                    }
                }
            }
            if (existing >= 0) {
                members_[base + static_cast<std::size_t>(existing)].value = std::move(value);
            } else {
                members_.push_back(Member{std::move(key), std::move(value)});
                if (!table && members_.size() - base >= kDuplicateTableThreshold) {
                    table = std::make_unique<KeyTable>();
                    table->reset(members_, base);
                }
            }
            skip_space();
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                break;
            }
            if (p_ == end_ || *p_ != ',') {
                return fail(p_, kExpectingComma);
            }
            const char* comma = p_;
            ++p_;
            skip_space();
            if (p_ < end_ && *p_ == '}') {
                return fail(comma, kTrailingCommaObject);
            }
        }
        std::vector<Member> members;
        members.reserve(members_.size() - base);
        for (std::size_t i = base; i < members_.size(); ++i) {
            members.push_back(std::move(members_[i]));
        }
        members_.resize(base);
        out = Value(Object(std::move(members)));
        return true;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    const char* error_at_ = nullptr;
    std::string error_description_;
    std::string scratch_;
    std::vector<Value> values_;
    std::vector<Member> members_;
};

}  // namespace detail

ParseResult parse(std::string_view utf8_text) {
    detail::Parser parser(utf8_text);
    return parser.run();
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ULL) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) {
                low = 0xA0;  // no overlong forms
            } else if (c == 0xED) {
                high = 0x9F;  // no surrogates
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) {
                low = 0x90;
            } else if (c == 0xF4) {
                high = 0x8F;  // nothing above U+10FFFF
            }
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length) {
            return false;
        }
        if (p[1] < low || p[1] > high) {
            return false;
        }
        for (std::size_t i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

}  // namespace morvane::json
