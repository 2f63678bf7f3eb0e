/*
 * Turns JSON text into a document value in one recursive pass, or into the first error with its
 * position. The parser walks a single cursor over the input; each nested array or object gathers
 * its parts on a stack shared by all levels, then copies them as one block into an arena. When the
 * whole text has been read, a top-level container takes over that arena, while a scalar is copied
 * out and the arena goes away with the parser. Error positions are worked out after a failure, so
 * a successful read pays nothing for counting lines. The UTF-8 check stands apart: parse does not
 * call it, so callers run it beforehand.
 */
#include "json/reader.h"

#include "json/arena.h"
#include "json/text_scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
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
// Both trailing comma errors are reported at the comma itself, not at the closing bracket that
// reveals it.
constexpr const char* kTrailingCommaObject = "Illegal trailing comma before end of object";
constexpr const char* kTrailingCommaArray = "Illegal trailing comma before end of array";
// This wording runs on into the position that message() appends, which is that of the opening
// quote and not of the place where the text ran out.
constexpr const char* kUnterminatedString = "Unterminated string starting at";
constexpr const char* kInvalidControl = "Invalid control character at";
constexpr const char* kInvalidEscape = "Invalid \\escape";
constexpr const char* kInvalidUnicodeEscape = "Invalid \\uXXXX escape";
constexpr const char* kExtraData = "Extra data";
constexpr const char* kUnexpectedBom = "Unexpected UTF-8 BOM (decode using utf-8-sig)";

// Objects with at least this many members find repeated keys through a hash table.
constexpr std::size_t kDuplicateTableThreshold = 16;

inline bool is_digit(char c) noexcept {
    // One comparison covers both bounds: a character below '0' wraps round to a large unsigned
    // value, as '/' gives -1 and so 255, which is not below 10.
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
    // The caller must have checked that four bytes can be read at p. For "00e9" the value goes 0,
    // 0, 14 and then 14 * 16 + 9 = 233, which is 0xE9.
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
    // The lead byte carries the high bits and each later byte six more. U+00E9 becomes C3 A9: 0xE9
    // >> 6 is 3, giving 0xC0 | 3, and the low six bits 0x29 give 0x80 | 0x29.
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
    // Rebuilds the table from the first count members, whose keys must differ from one another
    // because place() does not compare them. The capacity is a power of two, so that mask_ can
    // replace a division, and at least 2 * count + 2, so that free slots remain to end each probe.
    // For 16 members the bound is 34 and the capacity stays 64.
    void reset(const Member* members, std::size_t count) {
        std::size_t capacity = 64;
        while (capacity < count * 2 + 2) {
            capacity *= 2;
        }
        slots_.assign(capacity, kEmpty);
        mask_ = capacity - 1;
        for (std::size_t i = 0; i < count; ++i) {
            place(std::hash<std::string_view>{}(members[i].key), static_cast<std::uint32_t>(i));
        }
    }

    // Position of the member with this key, or -1 after noting that the next member to be pushed
    // (at position count) will carry it.
    std::ptrdiff_t find_or_add(const Member* members, std::size_t count, std::string_view key) {
        // Linear probing: start at the slot the hash selects and step forward, wrapping at the
        // end, until the key or a free slot turns up. A free slot proves the key absent, since
        // entries are not removed one at a time.
        std::size_t h = std::hash<std::string_view>{}(key);
        std::size_t slot = h & mask_;
        while (slots_[slot] != kEmpty) {
            if (members[slots_[slot]].key == key) {
                return slots_[slot];
            }
            slot = (slot + 1) & mask_;
        }
        // Growth is checked before the insertion so that at least half of the slots stay free.
        // With 64 slots the first count to trigger it is 31, as (31 + 2) * 2 = 66.
        if ((count + 2) * 2 > slots_.size()) {
            reset(members, count);
            // The rebuild has moved the entries and may have changed the mask, so the slot found
            // earlier is stale. The key is already known to be absent, so this second probe looks
            // just for a free slot.
            slot = h & mask_;
            while (slots_[slot] != kEmpty) {
                slot = (slot + 1) & mask_;
            }
        }
        // The new member is not compared or read here; the caller must keep it at position count,
        // or the table would point at the wrong member.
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

    // Each slot holds a position in the object's member list or kEmpty. Keys are not stored, which
    // is why the lookups need the members pointer passed in: the member stack may have moved since
    // the last call.
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

// Growable buffer of values or members that moves them by copying their bytes and never runs
// their destructors: it only ever holds parts of the document being read, which live in its arena.
template <typename T>
class RawStack {
public:
    RawStack() = default;
    RawStack(const RawStack&) = delete;
    RawStack& operator=(const RawStack&) = delete;
    ~RawStack() { ::operator delete(data_); }

    std::size_t size() const noexcept { return size_; }
    // The pointer holds until the next push that grows the buffer, so callers fetch it again after
    // parsing a nested value.
    T* at(std::size_t i) noexcept { return reinterpret_cast<T*>(data_) + i; }

    // Room for one more element at the end; the caller constructs it there.
    T* push() {
        // Capacity starts at 64 elements and doubles, which keeps the cost of copying constant per
        // push on average. The old block is released without destroying elements, because their
        // bytes now live on in the new one.
        if (size_ == capacity_) {
            std::size_t capacity = capacity_ < 64 ? 64 : capacity_ * 2;
            auto* fresh = static_cast<unsigned char*>(::operator new(capacity * sizeof(T)));
            if (size_ != 0) {
                std::memcpy(fresh, data_, size_ * sizeof(T));
            }
            ::operator delete(data_);
            data_ = fresh;
            capacity_ = capacity;
        }
        return reinterpret_cast<T*>(data_) + size_++;
    }
    // Drops the elements from size upwards but keeps the memory, so later arrays and objects reuse
    // it.
    void truncate(std::size_t size) noexcept { size_ = size; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// First chunk of a document's arena: small texts (with more structure per byte) get a few times
// their size, large ones half of it; the arena grows from there.
std::size_t first_chunk_for(std::size_t text_size) {
    // A text of 100 bytes starts with 556 bytes of arena, one of 10000 bytes with 9096.
    return text_size < 4096 ? text_size * 3 + 256 : text_size / 2 + 4096;
}

}  // namespace

// One parser reads one text, once. The parse functions start with p_ on the first character of
// their item and on success leave it just past the last one. On failure they return false with the
// error recorded, and out may be half filled, so the caller resets it with forget() before its
// destructor runs.
class Parser {
public:
    // The text is not copied, so it must stay alive while the parser runs. Strings, keys and long
    // integers are copied into the arena, so the finished document does not point back into the
    // input.
    explicit Parser(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    ParseResult run() {
        ParseResult result;
        // The byte order mark is checked first, before an arena is allocated; otherwise it would
        // surface as a plain "Expecting value" at the first character.
        if (end_ - begin_ >= 3 && std::memcmp(begin_, "\xEF\xBB\xBF", 3) == 0) {
            fail(begin_, kUnexpectedBom);
            result.error = make_error();
            return result;
        }
        arena_ = std::make_unique<Arena>(first_chunk_for(static_cast<std::size_t>(end_ - begin_)));
        Value value;
        skip_space();
        if (parse_value(value, 0)) {
            skip_space();
            // One value must fill the whole text apart from white space around it. "1 2" parses
            // the 1 and then fails with "Extra data" at char 2.
            if (p_ == end_) {
                result.value.emplace(adopt(value));
                return result;
            }
            fail(p_, kExtraData);
        }
        forget(value);
        result.error = make_error();
        return result;
    }

private:
    // The document's top-level value, made the owner of the arena; a top-level scalar is copied out
    // of the arena, which then goes with the parser.
    Value adopt(Value& root) {
        Value out;
        // An empty array or object has no storage in the arena, so it takes the other branch along
        // with the scalars, and the arena is freed with the parser.
        if (root.is_container() && root.a_ != nullptr) {
            out.steal(root);
            // Plain assignment rather than an added bit: this mark takes the place of the kInArena
            // flag that the container got when it was built.
            out.flags_ = Value::kArenaRoot;
            (void)arena_.release();  // the root value owns the arena now and frees it with itself
        } else {
            out.copy_from(root);
            forget(root);
        }
        return out;
    }

    // Drops a part of the document without running its destructor (its memory is the arena's).
    static void forget(Value& v) noexcept {
        // Resetting the fields leaves a null value, so when a local Value goes out of scope its
        // destructor finds nothing of the arena's to release.
        v.kind_ = Value::Kind::Null;
        v.flags_ = 0;
        v.length_ = 0;
        v.i_ = 0;
    }

    // text is in the input when from_input, else in scratch_.
    const char* copy_to_arena(const char* text, std::size_t size, bool from_input) {
        // Most strings are short: one 16-byte copy, when the bytes beyond them can be read (the
        // text goes on) and written (the arena has room), instead of a call to memcpy.
        if (from_input && size < 16 && end_ - text >= 16) {
            // For a string of 5 characters all 16 bytes are copied, then the terminator goes to
            // index 5 and the bytes after it are leftovers with no meaning. The terminator has to
            // come after the copy, which would overwrite it.
            char* bytes = arena_->allocate_text_with_slack(size + 1, 16);
            std::memcpy(bytes, text, 16);
            bytes[size] = '\0';
            return bytes;
        }
        // Reached for longer strings, for strings near the end of the input and for text in
        // scratch_, whose buffer may not have 16 readable bytes.
        char* bytes = arena_->allocate_text(size + 1);
        std::memcpy(bytes, text, size);
        bytes[size] = '\0';
        return bytes;
    }

    static bool same_key(std::string_view a, std::string_view b) noexcept {
        // Lengths are compared first, and the first characters before memcmp is called, which
        // settles most differing keys cheaply. The empty check keeps a[0] from being read when
        // there is no first character.
        return a.size() == b.size() &&
               (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
    }

    void make_text(Value& out, Value::Kind kind, std::uint8_t flags, const char* text, std::size_t size,
                   bool from_input = true) {
        if (size > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("string too long for a document value");
        }
        out.chars_ = copy_to_arena(text, size, from_input);
        out.length_ = static_cast<std::uint32_t>(size);
        out.flags_ = static_cast<std::uint8_t>(flags | Value::kInArena);
        out.kind_ = kind;
    }

    bool fail(const char* at, const char* description) {
        // Returns false so that a caller can record the error and leave in one statement. Callers
        // pass the failure straight up, so the first error is the one reported.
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
                // Taken before the line feed itself is counted, so that the subtraction below
                // gives 1 for the first character of the next line without a further + 1.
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
        // The length test comes first so that memcmp stays inside the input. What follows the word
        // is not looked at: "nullx" matches here and the x is then reported as extra data at char
        // 4.
        if (static_cast<std::size_t>(end_ - p_) >= length && std::memcmp(p_, word, length) == 0) {
            p_ += length;
            return true;
        }
        return false;
    }

    // depth is the number of arrays and objects already open around this value, 0 at the top. out
    // must be a fresh value, since the null case leaves it untouched.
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
                    out.kind_ = Value::Kind::Bool;
                    out.b_ = true;
                    return true;
                }
                return fail(p_, kExpectingValue);
            case 'f':
                if (match_word("false", 5)) {
                    out.kind_ = Value::Kind::Bool;
                    out.b_ = false;
                    return true;
                }
                return fail(p_, kExpectingValue);
            case 'n':
                if (match_word("null", 4)) {
                    return true;
                }
                return fail(p_, kExpectingValue);
            case 'N':
                // NaN, Infinity and -Infinity are accepted as doubles although the RFC 8259
                // grammar has no such words.
                if (match_word("NaN", 3)) {
                    set_double(out, std::numeric_limits<double>::quiet_NaN());
                    return true;
                }
                return fail(p_, kExpectingValue);
            case 'I':
                if (match_word("Infinity", 8)) {
                    set_double(out, std::numeric_limits<double>::infinity());
                    return true;
                }
                return fail(p_, kExpectingValue);
            case '-':
                // Tried before the number, because parse_number would reject the letter after the
                // minus sign.
                if (match_word("-Infinity", 9)) {
                    set_double(out, -std::numeric_limits<double>::infinity());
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

    static void set_double(Value& out, double d) {
        out.kind_ = Value::Kind::Double;
        out.d_ = d;
    }

    // Takes the longest prefix that forms a number and leaves the rest for the caller to judge.
    // "01" yields 0 with the 1 left over, and "1.x" yields 1 with ".x" left over, so both fail at
    // the next step.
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
            // Digits past the 19th are stepped over without being added. magnitude is then
            // incomplete, and the digit count below keeps it from being used.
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
            // The exponent is explored with a separate pointer, so that p moves past the 'e' only
            // if at least one digit follows. In "1e+" the number ends after the 1.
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
            out.kind_ = Value::Kind::Integer;
            // Eighteen digits stay below 10^18 and fit the signed range with either sign, so no
            // comparison is needed. "-0" comes out here as the integer 0.
            if (count <= 18) {
                auto m = static_cast<std::int64_t>(magnitude);
                out.i_ = negative ? -m : m;
                return true;
            }
            // 19 digits fit in 64 bits unsigned; whether they fit the signed range depends on the sign.
            constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
            // The negative range reaches one further: -9223372036854775808 is stored as a number,
            // while the same digits without the sign are kept as text.
            if (count == 19 && magnitude <= kMaxPositive + (negative ? 1 : 0)) {
                // Negating in unsigned arithmetic avoids the signed overflow that the smallest
                // value, with magnitude 2^63, would cause.
                out.i_ = negative ? static_cast<std::int64_t>(0 - magnitude)
                                  : static_cast<std::int64_t>(magnitude);
                return true;
            }
            // The text is canonical already: no leading zeros, "-" only before a non-zero number.
            make_text(out, Value::Kind::Integer, Value::kBigInteger, start,
                      static_cast<std::size_t>(p - start));
            return true;
        }
        double d = 0;
        // The end pointer is not needed, as the scan above has already fixed where the number
        // stops. When the result is out of range d is left unset by the conversion, so the
        // replacement is computed from the digits.
        auto [ptr, ec] = std::from_chars(start, p, d);
        if (ec == std::errc::result_out_of_range) {
            d = out_of_range_double(digits, p, negative);
        }
        (void)ptr;
        set_double(out, d);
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
                // Counts the digits from the first non-zero one to the point; taking 1 off
                // afterwards gives its power of ten. For "123" that is 3 - 1 = 2.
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
            // The first digit after the point stands for 10^-1. In "0.0001e400" the 1 is found at
            // position -4, and -4 + 400 = 396 is above zero, so the result is infinity.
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
                // Stops accumulating once the exponent is huge, so that a very long run of
                // exponent digits cannot overflow; the remaining digits are still consumed.
                if (exponent < 1000000000LL) {
                    exponent = exponent * 10 + (*p - '0');
                }
                ++p;
            }
            if (exponent_negative) {
                exponent = -exponent;
            }
        }
        // The conversion has already ruled the number out of range, so the sign of the combined
        // exponent is enough to tell too large from too small. A negative number that is too small
        // becomes -0.0.
        double magnitude = (found && leading + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }

    // Reads the string starting at the opening quote at p_ into out.
    bool parse_string(std::string& out) {
        const char* quote = p_;
        const char* p = quote + 1;
        // A string without escapes is copied in one step. Otherwise the loop below reuses this
        // stop and alternates between appending a plain run and decoding one escape.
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
            // The scan has stopped at something that is neither the closing quote nor a backslash,
            // and this is reported as a raw control character.
            if (c != '\\') {
                return fail(stop, kInvalidControl);
            }
            const char* backslash = stop;
            // A backslash as the last byte of the input counts as an unterminated string, reported
            // at the opening quote, not as a bad escape.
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
                    // p now stands after the four digits, where either a second escape of a pair
                    // or ordinary text follows.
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
            make_text(out, Value::Kind::String, 0, p, static_cast<std::size_t>(stop - p));
            p_ = stop + 1;
            return true;
        }
        // p_ is still on the opening quote, so the string is read again from its start, this time
        // decoding into scratch_. That buffer is shared by all strings and keys, so its text must
        // reach the arena before another one is read.
        if (!parse_string(scratch_)) {
            return false;
        }
        make_text(out, Value::Kind::String, 0, scratch_.data(), scratch_.size(), false);
        return true;
    }

    // The key whose opening quote is at p_, its text in the arena.
    bool parse_key(Member* member) {
        const char* p = p_ + 1;
        const char* stop = scan_string_run(p, end_);
        const char* text;
        std::size_t size;
        bool from_input = true;
        if (stop < end_ && *stop == '"') {
            text = p;
            size = static_cast<std::size_t>(stop - p);
            p_ = stop + 1;
        } else {
            if (!parse_string(scratch_)) {
                return false;
            }
            text = scratch_.data();
            size = scratch_.size();
            from_input = false;
        }
        ::new (static_cast<void*>(&member->key))
            Key(Key::Borrowed{}, copy_to_arena(text, size, from_input), size);
        return true;
    }

    bool depth_exceeded(std::size_t depth) {
        // Unlike its neighbours this returns true on failure. With a limit of 1000, the 1000th
        // nested bracket is accepted and the 1001st is reported at its own position. The limit
        // also bounds the recursion of the parse functions.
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
        out.kind_ = Value::Kind::Array;
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;  // empty: no storage
        }
        // Elements of enclosing arrays lie below base on the same stack. Each exit from here cuts
        // the stack back to base, otherwise an outer array would take over leftovers of this one.
        const std::size_t base = values_.size();
        for (;;) {
            // Parsed into a local and not straight into a stack slot, because a nested array
            // pushes to the same stack and may move it.
            Value element;
            if (!parse_value(element, depth)) {
                forget(element);
                values_.truncate(base);
                return false;
            }
            // After the byte copy two values refer to the same storage, so the local one is reset
            // at once and the copy on the stack becomes the valid one.
            std::memcpy(static_cast<void*>(values_.push()), &element, sizeof(Value));
            forget(element);
            skip_space();
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                break;
            }
            if (p_ == end_ || *p_ != ',') {
                values_.truncate(base);
                return fail(p_, kExpectingComma);
            }
            const char* comma = p_;
            ++p_;
            skip_space();
            if (p_ < end_ && *p_ == ']') {
                values_.truncate(base);
                return fail(comma, kTrailingCommaArray);
            }
        }
        const std::size_t count = values_.size() - base;
        // The array and its elements in one piece of the arena.
        void* memory = arena_->allocate(sizeof(Array) + count * sizeof(Value));
        auto* array = ::new (memory) Array();
        array->data_ = reinterpret_cast<Value*>(static_cast<unsigned char*>(memory) + sizeof(Array));
        // The elements move once more, from the stack to their final place right behind the
        // header. The capacity equals the count, so the block has no spare slots.
        std::memcpy(static_cast<void*>(array->data_), values_.at(base), count * sizeof(Value));
        array->size_ = static_cast<std::uint32_t>(count);
        array->capacity_ = static_cast<std::uint32_t>(count);
        // This pointer stays right after adopt(), since releasing the unique_ptr hands over the
        // same Arena object without moving it.
        array->arena_ = arena_.get();
        values_.truncate(base);
        out.flags_ = Value::kInArena;
        out.a_ = array;
        return true;
    }

    bool parse_object(Value& out, std::size_t depth) {
        if (depth_exceeded(depth)) {
            return false;
        }
        ++p_;
        skip_space();
        out.kind_ = Value::Kind::Object;
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;  // empty: no storage
        }
        const std::size_t base = members_.size();
        std::unique_ptr<KeyTable> table;
        for (;;) {
            // Checked for the first member and again after each comma, so "{1" and a non-string
            // after a comma give the same error.
            if (p_ == end_ || *p_ != '"') {
                members_.truncate(base);
                return fail(p_, kExpectingPropertyName);
            }
            Member* member = members_.push();
            if (!parse_key(member)) {
                members_.truncate(base);
                return false;
            }
            // The number of members kept so far in this object, which is also the position of the
            // one being read.
            const std::size_t count = members_.size() - 1 - base;
            std::string_view key = members_.at(base + count)->key;
            skip_space();
            if (p_ == end_ || *p_ != ':') {
                members_.truncate(base);
                return fail(p_, kExpectingColon);
            }
            ++p_;
            skip_space();
            Value value;
            const bool ok = parse_value(value, depth);
            if (!ok) {
                forget(value);
                members_.truncate(base);
                return false;
            }
            // A repeated key keeps its first position and takes the last value.
            Member* members = members_.at(base);
            std::ptrdiff_t existing = -1;
            if (table) {
                existing = table->find_or_add(members, count, key);
            } else {
                // A linear search is enough for small objects and needs no allocation; the first
                // 16 distinct keys go through it.
                for (std::size_t i = 0; i < count; ++i) {
                    if (same_key(members[i].key, key)) {
                        existing = static_cast<std::ptrdiff_t>(i);
                        break;
                    }
                }
            }
            // For {"a":1,"b":2,"a":3} the third value goes into position 0 and the slot pushed for
            // the repeated key is dropped, leaving a = 3, b = 2.
            Value* slot = existing >= 0 ? &members[existing].value : &members[count].value;
            std::memcpy(static_cast<void*>(slot), &value,
                        sizeof(Value));  // a replaced value stays in the arena
            forget(value);
            if (existing >= 0) {
                members_.truncate(base + count);
            } else if (!table && count + 1 >= kDuplicateTableThreshold) {
                table = std::make_unique<KeyTable>();
                table->reset(members, count + 1);
            }
            skip_space();
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                break;
            }
            if (p_ == end_ || *p_ != ',') {
                members_.truncate(base);
                return fail(p_, kExpectingComma);
            }
            const char* comma = p_;
            ++p_;
            skip_space();
            if (p_ < end_ && *p_ == '}') {
                members_.truncate(base);
                return fail(comma, kTrailingCommaObject);
            }
        }
        const std::size_t count = members_.size() - base;
        void* memory = arena_->allocate(sizeof(Object) + count * sizeof(Member));
        auto* object = ::new (memory) Object();
        object->data_ = reinterpret_cast<Member*>(static_cast<unsigned char*>(memory) + sizeof(Object));
        std::memcpy(static_cast<void*>(object->data_), members_.at(base), count * sizeof(Member));
        object->size_ = static_cast<std::uint32_t>(count);
        object->capacity_ = static_cast<std::uint32_t>(count);
        // As with arrays, the object keeps a plain pointer to the arena and does not own it;
        // ownership passes once, in adopt().
        object->arena_ = arena_.get();
        members_.truncate(base);
        out.flags_ = Value::kInArena;
        out.o_ = object;
        return true;
    }

    std::unique_ptr<Arena> arena_;  // destroyed last: the stacks below point into it
    const char* begin_;
    const char* p_;
    const char* end_;
    const char* error_at_ = nullptr;
    std::string error_description_;
    // Reused for every string that needs decoding, so its capacity carries over from one to the
    // next.
    std::string scratch_;
    RawStack<Value> values_;
    RawStack<Member> members_;
};
}  // namespace detail

ParseResult parse(std::string_view utf8_text) {
    try {
        detail::Parser parser(utf8_text);
        return parser.run();
    } catch (const std::bad_alloc&) {
        // Running out of memory is a failure of this text, not of the program.
        ParseResult result;
        result.error.description = "Not enough memory to read the text";
        return result;
    }
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            // A byte outside ASCII has its top bit set, so one test covers all eight regardless of
            // byte order. The chunk is then examined byte by byte, starting again from p.
            if (chunk & 0x8080808080808080ULL) {
                break;
            }
            p += 8;
        }
        // The eight-byte loop may have consumed the text exactly, in which case reading *p would
        // run past the end.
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
        // C0 and C1 are left out because they could only begin overlong two-byte forms; like stray
        // continuation bytes and F5 to FF they end in the final else.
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
        // Rejects a sequence cut off by the end of the text, and makes the reads of the following
        // bytes stay in range.
        if (static_cast<std::size_t>(end - p) < length) {
            return false;
        }
        // The special limits apply to the second byte alone. E0 80 80 fails because 80 is below
        // A0, and the encoded surrogate ED A0 80 fails because A0 is above 9F.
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
