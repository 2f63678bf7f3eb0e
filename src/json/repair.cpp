/*
 * Rewrites loosely written or damaged JSON as JSON text, with a list of the repairs made. A
 * document goes through repair_nested, which checks the UTF-8 and peels off layers of string
 * escaping, and then through one Repairer, a recursive descent that reads forward from pos_ to
 * end_ and writes to an Output as it goes. Each fix is noted with its byte offset, and run() turns
 * the offsets into line numbers just before it hands over the result. Input that cannot be
 * repaired leaves the descent as a thrown Fatal, which run() turns into an error with a line.
 */
#include "json/repair.h"

#include "json/reader.h"
#include "json/text_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace morvane::json {

namespace {

// The quote characters a string may open with. Every kind but the ASCII double quote makes the
// string's delimiters change to '"'.
enum class Quote : std::uint8_t { None, Double, Single, Back, CurlyDouble, CurlySingle, Guillemet };

// A quote character found in the text and its length in bytes, since some kinds take two or three.
// Kind None goes with length 0 and means there is no quote.
struct QuoteAt {
    Quote kind = Quote::None;
    std::size_t length = 0;
};

// Byte classes: where an unquoted word may go on.
constexpr std::uint8_t kWordValue = 1;  // inside a container, in a value
constexpr std::uint8_t kWordKey = 2;    // in a member's key
// Parentheses and ';' end a word here, so that in cb({"a":1}); the name cb is cut off before its
// parenthesis and run() can recognise the call.
constexpr std::uint8_t kWordTop = 4;    // outside every container

constexpr std::array<std::uint8_t, 256> kWordClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        // Bytes from 0x80 up count as word bytes, so a multi-byte UTF-8 character is not split.
        // The single quote and the backquote count too, which keeps don't in one word; code that
        // starts a word therefore has to test for a quote first.
        bool word = c >= 0x20 && c != 0x7F && c != ' ' && c != ',' && c != '{' && c != '}' && c != '[' &&
                    c != ']' && c != '"';
        std::uint8_t bits = 0;
        if (word) {
            bits |= kWordValue;
            if (c != ':' && c != '=') {
                bits |= kWordKey;
            }
            if (c != '(' && c != ')' && c != ';') {
                bits |= kWordTop;
            }
        }
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}();

// Thrown to give up on the whole document. pos is a byte offset in the input, which run() turns
// into a line for the error.
struct Fatal {
    std::string reason;
    std::size_t pos;
};

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The JSON form of a number written loosely (a leading '+', leading zeros, ".5", "5.", an
// exponent without digits, hexadecimal). Empty when the word is no number. `changed` tells
// whether the text differs from the word.
std::string number_text(std::string_view w, bool& changed) {
    // The word is split into sign, integer, fraction and exponent and put together again from
    // those parts. For "+007." the plus is dropped, two zeros are stripped and the empty fraction
    // becomes 0, giving "7.0" with changed set.
    changed = false;
    std::string out;
    std::size_t i = 0;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) {
        if (w[i] == '-') {
            out += '-';
        } else {
            changed = true;
        }
        ++i;
    }
    if (i + 2 < w.size() + 0 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X')) {
        std::string_view digits = w.substr(i + 2);
        // Fifteen hex digits are 60 bits, so the sum below cannot overflow 64. A longer word is
        // reported as no number, and emit_word then keeps its text as a string.
        if (digits.empty() || digits.size() > 15 ||
            !std::all_of(digits.begin(), digits.end(), is_hex_digit)) {
            return {};
        }
        std::uint64_t n = 0;
        for (char c : digits) {
            // Setting bit 0x20 folds upper case to lower, so 'F' and 'f' both give 15; 0x1F
            // becomes 1 * 16 + 15 = 31.
            int d = is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
            n = n * 16 + static_cast<std::uint64_t>(d);
        }
        changed = true;
        out += std::to_string(n);
        return out;
    }
    const std::size_t int_begin = i;
    while (i < w.size() && is_ascii_digit(w[i])) {
        ++i;
    }
    std::string_view int_part = w.substr(int_begin, i - int_begin);
    std::string_view frac_part;
    bool has_point = false;
    if (i < w.size() && w[i] == '.') {
        has_point = true;
        std::size_t f = ++i;
        while (i < w.size() && is_ascii_digit(w[i])) {
            ++i;
        }
        frac_part = w.substr(f, i - f);
    }
    // At least one digit must stand beside the point. This turns away "-", "." and "e5", which
    // would otherwise come out as numbers made up of inserted zeros.
    if (int_part.empty() && frac_part.empty()) {
        return {};
    }
    std::string_view exp_sign;
    std::string_view exp_digits;
    bool has_exp = false;
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
        has_exp = true;
        ++i;
        if (i < w.size() && (w[i] == '+' || w[i] == '-')) {
            exp_sign = w.substr(i, 1);
            ++i;
        }
        std::size_t e = i;
        while (i < w.size() && is_ascii_digit(w[i])) {
            ++i;
        }
        exp_digits = w.substr(e, i - e);
    }
    // The whole word has to be used up. "12px" and "1.2.3" stop early here and are no numbers, so
    // no part of them is lost.
    if (i != w.size()) {
        return {};
    }
    if (int_part.empty()) {
        out += '0';
        changed = true;
    } else {
        std::size_t z = 0;
        // Stops one short of the end so that a digit is left: "000" becomes "0", not an empty
        // integer part.
        while (z + 1 < int_part.size() && int_part[z] == '0') {
            ++z;
        }
        if (z > 0) {
            changed = true;
        }
        out += int_part.substr(z);
    }
    if (has_point) {
        out += '.';
        if (frac_part.empty()) {
            out += '0';
            changed = true;
        } else {
            out += frac_part;
        }
    }
    // An exponent without digits is dropped together with its letter and sign, so "5e+" becomes
    // "5".
    if (has_exp) {
        if (exp_digits.empty()) {
            changed = true;
        } else {
            // Steps back from the end over the digits, the sign and the letter to copy 'e' or 'E'
            // as written. In "2.5E-10" that is 7 - 2 - 1 - 1 = 3, the index of 'E'.
            out += w[i - exp_digits.size() - exp_sign.size() - 1];
            out += exp_sign;
            out += exp_digits;
        }
    }
    return out;
}

// One spelling of a literal and the text written for it. Spellings are compared whole and by case,
// and where the two fields differ emit_word notes a repair.
struct Literal {
    std::string_view word;
    std::string_view json;
};

// Words read as literals. The first three and the non-finite numbers are the reader's own.
constexpr Literal kLiterals[] = {
    {"true", "true"},         {"false", "false"},         {"null", "null"},          {"NaN", "NaN"},
    {"Infinity", "Infinity"}, {"-Infinity", "-Infinity"}, {"+Infinity", "Infinity"}, {"True", "true"},
    {"TRUE", "true"},         {"False", "false"},         {"FALSE", "false"},        {"None", "null"},
    {"NULL", "null"},         {"Null", "null"},           {"nil", "null"},           {"undefined", "null"},
};

std::size_t count_newlines(const char* p, const char* end) {
    std::size_t n = 0;
#if defined(__SSE2__)
    // Each byte lane counts the line feeds it sees (a match is -1, subtracted) for up to 255
    // blocks, then the lanes are summed: no bit count per block, which without a popcnt
    // instruction would be a call.
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i lanes = zero;
        // A lane is one byte wide, and a 256th match would wrap it back to 0, so the lanes are
        // emptied into n after at most 255 blocks.
        for (int block = 0; block < 255 && end - p >= 16; ++block, p += 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, nl));
        }
        // Adds the sixteen lanes up as two sums of eight, one in each 64-bit half. A sum is at
        // most 8 * 255 = 2040, so the low 32 bits of each half hold it completely.
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    // Counts the last bytes that do not fill a block of 16, or the whole range where SSE2 is not
    // available.
    for (; p < end; ++p) {
        n += *p == '\n';
    }
    return n;
}

// Bytes that end a run of plain text in a string opened by each kind of quote.
constexpr std::array<std::uint8_t, 256> kStringStop = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t bits = 0;
        // These bytes need handling under every kind of quote: control characters and double
        // quotes must be escaped in the output, and a backslash begins an escape. The cases below
        // add the bytes that may close one particular kind, at the bit numbered by its Quote
        // value.
        if (c < 0x20 || c == '\\' || c == '"') {
            bits = 0xFF;
        }
        if (c == '\'') {
            bits |= 1u << static_cast<int>(Quote::Single);
        }
        if (c == '`') {
            bits |= 1u << static_cast<int>(Quote::Back);
        }
        // This is just the first byte of a three-byte quote, and other characters begin with it
        // too. A stop on one of those is harmless: string() finds no closer, copies the byte and
        // scans on.
        if (c == 0xE2) {
            bits |=
                (1u << static_cast<int>(Quote::CurlyDouble)) | (1u << static_cast<int>(Quote::CurlySingle));
        }
        if (c == 0xC2) {
            bits |= 1u << static_cast<int>(Quote::Guillemet);
        }
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}();

// The repaired text as it grows. Bytes collect in a small staging buffer that stays in the cache
// and move into the text in blocks: the text is only reserved, never filled with zeros first, so
// each of its pages is written once. Appends check no capacity in the common case and make no call
// for a single character.
class Output {
public:
    Output() : stage_(new char[kStage]) {}
    void reserve(std::size_t n) { text_.reserve(n); }
    std::size_t size() const { return text_.size() + used_; }
    // Only ever shrinks.
    void resize(std::size_t n) {
        // The text is text_ followed by the first used_ bytes of stage_. With 100 bytes in text_
        // and 50 staged, a cut to 120 leaves 20 staged; a cut to 80 empties the stage and shortens
        // text_.
        if (n >= text_.size()) {
            used_ = n - text_.size();
        } else {
            used_ = 0;
            text_.resize(n);
        }
    }
    // Staged bytes are moved first, so that the index holds for the whole text. The reference must
    // be used before the next append, which may move the storage.
    char& operator[](std::size_t i) {
        flush();
        return text_[i];
    }
    Output& operator+=(char c) {
        if (used_ == kStage) [[unlikely]] {
            flush();
        }
        stage_[used_++] = c;
        return *this;
    }
    Output& operator+=(std::string_view text) {
        append(text.data(), text.size());
        return *this;
    }
    void append(const char* text, std::size_t n) {
        // The stage is flushed before a large piece goes straight to text_, because the staged
        // bytes come earlier in the text and would otherwise end up after it.
        if (kStage - used_ < n) [[unlikely]] {
            flush();
            if (n > kStage) {
                text_.append(text, n);
                return;
            }
        }
        std::memcpy(stage_.get() + used_, text, n);
        used_ += n;
    }
    // Ends the use of this object, since the text is moved out and not copied.
    std::string take() {
        flush();
        return std::move(text_);
    }

private:
    static constexpr std::size_t kStage = 32 * 1024;
    void flush() {
        text_.append(stage_.get(), used_);
        used_ = 0;
    }
    std::string text_;
    std::unique_ptr<char[]> stage_;
    std::size_t used_ = 0;
};

// The state of one pass over one document. It holds a view of the input, which must outlive it,
// and run() is meant to be called once, as it moves the text and the notes out.
class Repairer {
public:
    explicit Repairer(std::string_view text) : in_(text), end_(text.size()) {}

    RepairResult run();

private:
    std::string_view in_;
    std::size_t pos_ = 0;
    // The end of the text to read. run() moves it back to the closing code fence when there is
    // one, so bounds checks in the descent compare with end_ and not with in_.size().
    std::size_t end_;
    Output out_;
    std::vector<RepairNote> notes_;
    // counted_lines_ is the number of line feeds before counted_pos_. The two must change
    // together, as line_at counts on from them and not from the start of the text.
    std::size_t counted_pos_ = 0;
    std::size_t counted_lines_ = 0;
    std::size_t max_depth_ = 0;

    // Lines are found once at the end, from the positions the notes were made at.
    std::size_t line_at(std::size_t pos) {
        pos = std::min(pos, in_.size());
        // Notes are made nearly in text order, so the count moves a short way forward for most of
        // them. A few point back, such as that for an unterminated string, which names its opening
        // quote; for those the line feeds in between are subtracted.
        if (pos >= counted_pos_) {
            counted_lines_ += count_newlines(in_.data() + counted_pos_, in_.data() + pos);
        } else {
            counted_lines_ -= count_newlines(in_.data() + pos, in_.data() + counted_pos_);
        }
        counted_pos_ = pos;
        return counted_lines_ + 1;
    }
    void note(RepairKind kind, std::size_t pos) { notes_.push_back({kind, pos}); }
    // Until this has run, the line field of a note holds a byte offset. It must run once only,
    // since a second pass would take line numbers for offsets.
    void resolve_lines() {
        for (RepairNote& n : notes_) {
            n.line = line_at(n.line);
        }
    }

    bool at_end() const { return pos_ >= end_; }
    char cur() const { return in_[pos_]; }
    unsigned char byte_at(std::size_t p) const { return static_cast<unsigned char>(in_[p]); }

    QuoteAt quote_at(std::size_t p) const {
        if (p >= end_) {
            return {};
        }
        switch (in_[p]) {
            case '"':
                return {Quote::Double, 1};
            case '\'':
                return {Quote::Single, 1};
            case '`':
                return {Quote::Back, 1};
            default:
                break;
        }
        // The curly quotes share their first two bytes and differ in the third. Opening and
        // closing shapes give the same kind, so a string may begin or end with either shape of its
        // kind.
        if (p + 2 < end_ + 0 && byte_at(p) == 0xE2 && byte_at(p + 1) == 0x80) {
            switch (byte_at(p + 2)) {
                case 0x9C:
                case 0x9D:
                case 0x9E:
                    return {Quote::CurlyDouble, 3};
                case 0x98:
                case 0x99:
                    return {Quote::CurlySingle, 3};
                default:
                    break;
            }
        }
        if (p + 1 < end_ && byte_at(p) == 0xC2 && byte_at(p + 1) == 0xAB) {
            return {Quote::Guillemet, 2};
        }
        return {};
    }

    // Length of the closing quote of a string opened by `open` at p, 0 when there is none.
    std::size_t closer_at(Quote open, std::size_t p) const {
        switch (open) {
            case Quote::Double:
                return in_[p] == '"' ? 1 : 0;
            case Quote::Single:
                return in_[p] == '\'' ? 1 : 0;
            case Quote::Back:
                return in_[p] == '`' ? 1 : 0;
            case Quote::CurlyDouble:
            case Quote::CurlySingle: {
                QuoteAt q = quote_at(p);
                return q.kind == open ? q.length : 0;
            }
            case Quote::Guillemet:
                // The one kind whose closing character differs from its opening one, so quote_at
                // cannot be used to find it.
                return p + 1 < end_ && byte_at(p) == 0xC2 && byte_at(p + 1) == 0xBB ? 2 : 0;
            case Quote::None:
                break;
        }
        return 0;
    }

    // Whether a quote at p ends its string: what follows it (after blanks on the same line)
    // is something that comes after a string, not more text.
    // A double quote is taken for text only before a letter (as in "say "hi" now"), so that a
    // missing colon or comma after a string is still found.
    bool closes_here(Quote open, std::size_t after) const {
        while (after < end_ && (in_[after] == ' ' || in_[after] == '\t')) {
            ++after;
        }
        if (after >= end_) {
            return true;
        }
        // In "say "hi" now" the quotes before hi and before now are each followed by a letter and
        // stay text, while the last one closes. In "a" 1 or "a" "b" the next byte is no letter, so
        // the first string ends where it should.
        if (open == Quote::Double) {
            const char c = in_[after];
            return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        }
        // The other kinds ask for more, as an apostrophe is common in text: in 'it's' the middle
        // quote is followed by s and is kept, and the last closes if a comma, a bracket, a line
        // end or the like comes next.
        switch (in_[after]) {
            case '\n':
            case '\r':
            case ',':
            case ':':
            case '}':
            case ']':
            case '{':
            case '[':
            case ')':
            case ';':
            case '/':
            case '#':
                return true;
            default:
                return quote_at(after).kind != Quote::None;
        }
    }

    // Skips blanks and comments.
    void skip_space() {
        while (pos_ < end_) {
            char c = in_[pos_];
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < end_ && in_[pos_ + 1] == '/') {
                // skip_line stops on the line feed and does not pass it; the next turn of the loop
                // takes it as a blank.
                note(RepairKind::RemovedComment, pos_);
                skip_line();
            } else if (c == '#') {
                note(RepairKind::RemovedComment, pos_);
                skip_line();
            } else if (c == '/' && pos_ + 1 < end_ && in_[pos_ + 1] == '*') {
                note(RepairKind::RemovedComment, pos_);
                std::string_view rest = in_.substr(pos_ + 2, end_ - pos_ - 2);
                std::size_t close = rest.find("*/");
                pos_ = close == std::string_view::npos ? end_ : pos_ + 2 + close + 2;
            } else {
                break;
            }
        }
    }
    void skip_line() {
        const void* nl = std::memchr(in_.data() + pos_, '\n', end_ - pos_);
        pos_ = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - in_.data()) : end_;
    }

    bool is_word_byte(std::size_t p, std::uint8_t mode) const {
        if (!(kWordClass[byte_at(p)] & mode)) {
            return false;
        }
        if (in_[p] == '/' && p + 1 < end_) {
            // A comment starts here, unless "//" follows a ':' as in an address.
            if (in_[p + 1] == '*') {
                return false;
            }
            if (in_[p + 1] == '/' && !(p > 0 && in_[p - 1] == ':')) {
                return false;
            }
        }
        return true;
    }

    bool is_value_start(std::size_t p, std::uint8_t mode) const {
        if (p >= end_) {
            return false;
        }
        char c = in_[p];
        return c == '{' || c == '[' || c == '"' || quote_at(p).kind != Quote::None || is_word_byte(p, mode);
    }

    void value(std::size_t depth, std::uint8_t mode);
    void object(std::size_t depth);
    void array(std::size_t depth);
    void string();
    void word(std::uint8_t mode, bool key);
    bool json_number();
    void emit_word(std::string_view w, std::size_t start, bool key, bool at_eof);
    // Called before a container writes anything. The limit bounds the recursion through value(),
    // object() and array(), and the greatest depth reached is kept for run(), which may have to
    // add one more level around everything.
    void enter(std::size_t depth) {
        if (depth > kMaxDepth) {
            throw Fatal{"the document is nested too deeply", pos_};
        }
        max_depth_ = std::max(max_depth_, depth);
    }
};

// Expects pos_ on a byte that can start a value; depth is that of the container around it. Quotes
// are tested before words because some quote bytes are word bytes as well. json_number is the
// quick path, and what it refuses goes to word().
void Repairer::value(std::size_t depth, std::uint8_t mode) {
    char c = cur();
    if (c == '{') {
        object(depth + 1);
    } else if (c == '[') {
        array(depth + 1);
    } else if (c == '"' || quote_at(pos_).kind != Quote::None) {
        string();
    } else if (!json_number()) {
        word(mode, false);
    }
}

// A number already in JSON form, followed by something that ends a value: copied as it is.
bool Repairer::json_number() {
    // Reads ahead on a copy of the position. A refusal leaves pos_ and out_ as they were, so
    // word() can read the same bytes again and repair them.
    std::size_t p = pos_;
    auto digits = [&] {
        std::size_t start = p;
        while (p < end_ && is_ascii_digit(in_[p])) {
            ++p;
        }
        return p - start;
    };
    if (p < end_ && in_[p] == '-') {
        ++p;
    }
    std::size_t int_start = p;
    std::size_t int_digits = digits();
    // A number such as 007 is refused here and reaches number_text, which strips the zeros and
    // reports the change.
    if (int_digits == 0 || (int_digits > 1 && in_[int_start] == '0')) {
        return false;
    }
    if (p < end_ && in_[p] == '.') {
        ++p;
        if (digits() == 0) {
            return false;
        }
    }
    if (p < end_ && (in_[p] == 'e' || in_[p] == 'E')) {
        ++p;
        if (p < end_ && (in_[p] == '+' || in_[p] == '-')) {
            ++p;
        }
        if (digits() == 0) {
            return false;
        }
    }
    // Without this check 12px would be copied as 12 with px left over. Any other following byte
    // sends the whole word to word(), which decides between a number and a string.
    if (p < end_) {
        const char c = in_[p];
        if (!(c == ',' || c == ']' || c == '}' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
            return false;
        }
    }
    out_.append(in_.data() + pos_, p - pos_);
    pos_ = p;
    return true;
}

void Repairer::object(std::size_t depth) {
    enter(depth);
    out_ += '{';
    ++pos_;
    // A comma read from the input is remembered and not written. It goes out when the next key
    // arrives, so {"a":1,} loses its trailing comma without any text being taken back.
    std::size_t members = 0;
    bool comma = false;
    std::size_t comma_pos = 0;
    for (;;) {
        skip_space();
        if (at_end()) {
            note(RepairKind::ClosedContainer, pos_);
            out_ += '}';
            return;
        }
        char c = cur();
        // Either bracket closes the innermost container, and the output gets the one that matches
        // its opening: {"a":1] becomes {"a":1}.
        if (c == '}' || c == ']') {
            if (comma) {
                note(RepairKind::RemovedTrailingComma, comma_pos);
            }
            if (c == ']') {
                note(RepairKind::ClosedContainer, pos_);
            }
            ++pos_;
            out_ += '}';
            return;
        }
        if (c == ',') {
            if (members == 0 || comma) {
                note(RepairKind::RemovedExtraComma, pos_);
            } else {
                comma = true;
                comma_pos = pos_;
            }
            ++pos_;
            continue;
        }
        if (c == '{' || c == '[') {
            // A value where a key belongs: it cannot be kept as a member.
            note(RepairKind::RemovedUnexpectedText, pos_);
            // The stray value is still parsed, because that is how its end is found, brackets and
            // strings included. Its output is then cut off again, while the notes made inside it
            // remain.
            std::size_t mark = out_.size();
            value(depth, kWordValue);
            out_.resize(mark);
            continue;
        }
        const bool quoted = quote_at(pos_).kind != Quote::None;
        if (!quoted && !is_word_byte(pos_, kWordKey)) {
            note(RepairKind::RemovedUnexpectedText, pos_);
            ++pos_;
            continue;
        }
        if (members > 0) {
            if (!comma) {
                note(RepairKind::InsertedComma, pos_);
            }
            out_ += ',';
        }
        comma = false;
        ++members;
        if (quoted) {
            string();
        } else {
            word(kWordKey, true);
        }
        skip_space();
        // An '=' is read as the colon, with a note. If neither is there but more text follows, as
        // in {"a" 1}, the colon is added and the value is read from the current position.
        if (!at_end() && (cur() == ':' || cur() == '=')) {
            if (cur() == '=') {
                note(RepairKind::InsertedColon, pos_);
            }
            ++pos_;
        } else if (at_end() || cur() == ',' || cur() == '}') {
            note(RepairKind::InsertedMissingValue, pos_);
            out_ += ":null";
            continue;
        } else {
            note(RepairKind::InsertedColon, pos_);
        }
        out_ += ':';
        // A colon has been written, so this loop must leave a value behind it. It drops bytes that
        // cannot start one, and at a comma, a closing bracket or the end it writes null without
        // consuming that byte, which the outer loop still has to see.
        for (;;) {
            skip_space();
            if (is_value_start(pos_, kWordValue)) {
                value(depth, kWordValue);
                break;
            }
            if (at_end() || cur() == ',' || cur() == '}' || cur() == ']') {
                note(RepairKind::InsertedMissingValue, pos_);
                out_ += "null";
                break;
            }
            note(RepairKind::RemovedUnexpectedText, pos_);
            ++pos_;
        }
    }
}

// Keeps its commas back in the same way as object(): [1 2,,3,] is written as [1,2,3], with one
// comma inserted, one extra comma removed and one trailing comma removed.
void Repairer::array(std::size_t depth) {
    enter(depth);
    out_ += '[';
    ++pos_;
    std::size_t items = 0;
    bool comma = false;
    std::size_t comma_pos = 0;
    for (;;) {
        skip_space();
        if (at_end()) {
            note(RepairKind::ClosedContainer, pos_);
            out_ += ']';
            return;
        }
        char c = cur();
        if (c == ']' || c == '}') {
            if (comma) {
                note(RepairKind::RemovedTrailingComma, comma_pos);
            }
            if (c == '}') {
                note(RepairKind::ClosedContainer, pos_);
            }
            ++pos_;
            out_ += ']';
            return;
        }
        if (c == ',') {
            if (items == 0 || comma) {
                note(RepairKind::RemovedExtraComma, pos_);
            } else {
                comma = true;
                comma_pos = pos_;
            }
            ++pos_;
            continue;
        }
        // Bytes that can start no value are dropped one at a time, with a note for each, and the
        // loop goes on; nothing has been written for them yet, so no comma is left hanging.
        if (!is_value_start(pos_, kWordValue)) {
            note(RepairKind::RemovedUnexpectedText, pos_);
            ++pos_;
            continue;
        }
        if (items > 0) {
            if (!comma) {
                note(RepairKind::InsertedComma, pos_);
            }
            out_ += ',';
        }
        comma = false;
        ++items;
        value(depth, kWordValue);
    }
}

// Copies plain stretches whole and stops at the bytes that may need work: a possible closing
// quote, a backslash, a control character or a double quote. Whatever the opening quote was, the
// output is delimited by '"', so double quotes inside have to be escaped.
void Repairer::string() {
    const QuoteAt open = quote_at(pos_);
    if (open.kind != Quote::Double) {
        note(open.kind == Quote::Single ? RepairKind::QuotedString : RepairKind::ReplacedQuotes, pos_);
    }
    const std::size_t start = pos_;
    pos_ += open.length;
    out_ += '"';
    // These flags limit the notes to one of each sort per string, at the first place it occurs, so
    // that a long text full of line breaks does not flood the list.
    bool control_noted = false;
    bool escape_noted = false;
    for (;;) {
        {
            const char* p = in_.data() + pos_;
            const char* const stop = in_.data() + end_;
            const char* run_end = p;
            if (open.kind == Quote::Double) {
                run_end = detail::scan_string_run(p, stop);
            } else {
                const std::uint8_t bit = static_cast<std::uint8_t>(1u << static_cast<int>(open.kind));
                while (run_end < stop && !(kStringStop[static_cast<unsigned char>(*run_end)] & bit)) {
                    ++run_end;
                }
            }
            out_.append(p, static_cast<std::size_t>(run_end - p));
            pos_ = static_cast<std::size_t>(run_end - in_.data());
        }
        if (at_end()) {
            note(RepairKind::ClosedString, start);
            out_ += '"';
            return;
        }
        const char c = cur();
        // A quote that fails closes_here is not skipped at this point. It falls through to the end
        // of the loop, where a double quote is escaped and the first byte of any other kind is
        // copied.
        if (std::size_t closer = closer_at(open.kind, pos_);
            closer > 0 && closes_here(open.kind, pos_ + closer)) {
            pos_ += closer;
            out_ += '"';
            return;
        }
        const unsigned char b = byte_at(pos_);
        if (c == '\\') {
            // A lone backslash at the end of the text is dropped; written out, it would escape the
            // closing quote that is added next.
            if (pos_ + 1 >= end_) {
                ++pos_;
                continue;  // closed at the end
            }
            const char e = in_[pos_ + 1];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    out_ += '\\';
                    out_ += e;
                    pos_ += 2;
                    continue;
                case 'u':
                    if (pos_ + 5 < end_ + 0 && is_hex_digit(in_[pos_ + 2]) && is_hex_digit(in_[pos_ + 3]) &&
                        is_hex_digit(in_[pos_ + 4]) && is_hex_digit(in_[pos_ + 5])) {
                        out_.append(in_.data() + pos_, 6);
                        pos_ += 6;
                        continue;
                    }
                    break;
                // JSON has no such escape, so the backslash goes and the quote stays. It is noted
                // only in a double-quoted string, since strings with other quotes already got a
                // note when they were opened.
                case '\'':
                case '`':
                    if (open.kind == Quote::Double && !escape_noted) {
                        note(RepairKind::FixedEscape, pos_);
                        escape_noted = true;
                    }
                    out_ += e;
                    pos_ += 2;
                    continue;
                case '\n':
                    // A line continuation.
                    if (!escape_noted) {
                        note(RepairKind::FixedEscape, pos_);
                        escape_noted = true;
                    }
                    pos_ += 2;
                    continue;
                default:
                    break;
            }
            // An escape JSON does not know: the backslash is kept as a character.
            if (!escape_noted) {
                note(RepairKind::FixedEscape, pos_);
                escape_noted = true;
            }
            out_ += "\\\\";
            // Steps over the backslash alone. The character after it is then read as ordinary
            // text, so a quote or a control character there still gets its own handling.
            ++pos_;
            continue;
        }
        if (b < 0x20) {
            if (!control_noted) {
                note(RepairKind::EscapedControlCharacter, pos_);
                control_noted = true;
            }
            switch (c) {
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += kHex[b >> 4];
                    out_ += kHex[b & 15];
                }
            }
            ++pos_;
            continue;
        }
        if (c == '"') {
            out_ += "\\\"";
            ++pos_;
            continue;
        }
        // Reached by bytes that stopped the scan but close nothing, such as the apostrophe in
        // 'it's' or the first byte of another character. One byte is copied, and the next scan
        // takes the rest.
        out_ += c;
        ++pos_;
    }
}

// Reads unquoted text from pos_, which must be on a word byte. In {name: John Smith} the key is
// name, and the value is joined into the one string "John Smith".
void Repairer::word(std::uint8_t mode, bool key) {
    const std::size_t start = pos_;
    std::size_t end = pos_;
    while (end < end_ && is_word_byte(end, mode)) {
        ++end;
    }
    // More words on the same line belong to the same unquoted text, unless the first one is a
    // number or a literal on its own.
    std::size_t full_end = end;
    bool single = true;
    {
        bool plain = false;
        // For a value, a first word that is a number or a literal stands alone, so [1 b] becomes
        // two items and not the string "1 b". A key skips this test, and first name: 1 gives the
        // key "first name".
        if (!key) {
            bool dummy = false;
            std::string_view first = in_.substr(start, end - start);
            plain = !number_text(first, dummy).empty() ||
                    std::any_of(std::begin(kLiterals), std::end(kLiterals),
                                [&](const Literal& l) { return l.word == first; });
        }
        if (!plain) {
            for (;;) {
                std::size_t q = full_end;
                while (q < end_ && (in_[q] == ' ' || in_[q] == '\t')) {
                    ++q;
                }
                // Joining stops when no blank separates the words, or when the next one begins
                // with a quote or a comment. A '#' inside a word, as in a#b, does not count as a
                // comment.
                if (q == full_end || q >= end_ || !is_word_byte(q, mode) || quote_at(q).kind != Quote::None ||
                    in_[q] == '#') {
                    break;
                }
                std::size_t e = q;
                while (e < end_ && is_word_byte(e, mode)) {
                    ++e;
                }
                full_end = e;
                single = false;
            }
        }
    }
    pos_ = full_end;
    std::string_view w = in_.substr(start, full_end - start);
    // Keys must be strings in JSON, so even null or 1 is quoted as a key. Joined words are text as
    // a whole and skip the literal and number tests too.
    if (key || !single) {
        if (key) {
            note(RepairKind::QuotedKey, start);
        } else {
            note(RepairKind::QuotedString, start);
        }
        emit_word(w, start, true, false);
        return;
    }
    // True when nothing but blanks lies between the word and end_. Only then may a word like tru
    // be taken for a literal that was cut off.
    const bool at_eof = in_.find_first_not_of(" \t\r\n", full_end) >= end_;
    emit_word(w, start, false, at_eof);
}

// Tries the word as a literal, then as a number, then as a cut-off literal, and falls back to a
// quoted string, so that some value is written in each case. With as_string set it goes straight
// to the string, and the caller has made the note.
void Repairer::emit_word(std::string_view w, std::size_t start, bool as_string, bool at_eof) {
    if (!as_string) {
        for (const Literal& l : kLiterals) {
            if (l.word == w) {
                if (l.word != l.json) {
                    note(RepairKind::ReplacedLiteral, start);
                }
                out_ += l.json;
                return;
            }
        }
        bool changed = false;
        std::string number = number_text(w, changed);
        if (!number.empty()) {
            if (changed) {
                note(RepairKind::FixedNumber, start);
            }
            out_ += number;
            return;
        }
        if (at_eof) {
            for (std::string_view literal : {"true", "false", "null"}) {
                if (w.size() < literal.size() && literal.substr(0, w.size()) == w) {
                    note(RepairKind::CompletedLiteral, start);
                    out_ += literal;
                    return;
                }
            }
            // A minus sign at the very end is what is left of a cut-off number. Its value is
            // unknown, so null takes its place.
            if (w == "-") {
                note(RepairKind::InsertedMissingValue, start);
                out_ += "null";
                return;
            }
        }
        note(RepairKind::QuotedString, start);
    }
    out_ += '"';
    if (std::none_of(w.begin(), w.end(), [](char c) {
            auto b = static_cast<unsigned char>(c);
            return c == '"' || c == '\\' || b < 0x20 || b == 0x7F;
        })) {
        out_ += w;
        out_ += '"';
        return;
    }
    for (char c : w) {
        unsigned char b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += c;
        } else if (b < 0x20 || b == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out_ += "\\u00";
            out_ += kHex[b >> 4];
            out_ += kHex[b & 15];
        } else {
            out_ += c;
        }
    }
    out_ += '"';
}

RepairResult Repairer::run() {
    RepairResult result;
    out_.reserve(in_.size() + in_.size() / 8 + 16);
    // Text broken in every token needs about one repair for every twenty bytes. Reserving room
    // for that many spares the copies of a vector that doubles its way up; room that is not
    // used is address space only, never touched.
    notes_.reserve(std::min<std::size_t>(in_.size() / 16, std::size_t{1} << 22));
    out_ += ' ';  // becomes '[' when several documents are found
    try {
        if (in_.substr(0, 3) == "\xEF\xBB\xBF") {
            note(RepairKind::RemovedByteOrderMark, 0);
            pos_ = 3;
        }
        // A Markdown code fence around the document.
        {
            std::size_t p = pos_;
            while (p < end_ && (in_[p] == ' ' || in_[p] == '\t' || in_[p] == '\n' || in_[p] == '\r')) {
                ++p;
            }
            if (in_.substr(p, 3) == "```") {
                note(RepairKind::RemovedCodeFence, p);
                pos_ = p;
                // Drops the rest of the fence line, such as a language name, and stops on its line
                // feed. The search for the closing fence needs that line feed to match when the
                // fence follows on the very next line.
                skip_line();
                std::size_t close = in_.find("\n```", pos_);
                if (close != std::string_view::npos) {
                    // Text after the closing fence is left out of the pass altogether. Without a
                    // closing fence, reading goes on to the end of the input.
                    end_ = close;
                }
            }
        }
        std::size_t documents = 0;
        bool in_wrapper = false;
        for (;;) {
            skip_space();
            if (at_end()) {
                break;
            }
            const char c = cur();
            // Separators between documents, and the ';' after a JSONP call, are passed over
            // without a note. The comma needed between documents is written when the next one
            // starts.
            if (c == ',' || c == ';') {
                ++pos_;
                continue;
            }
            if (c == ')' && in_wrapper) {
                in_wrapper = false;
                ++pos_;
                continue;
            }
            if (c == '}' || c == ']') {
                note(RepairKind::RemovedUnmatchedBracket, pos_);
                ++pos_;
                continue;
            }
            if (c != '{' && c != '[' && quote_at(pos_).kind == Quote::None) {
                // A word: a literal or number, the name of a JSONP callback, or text around the JSON.
                std::size_t e = pos_;
                while (e < end_ && is_word_byte(e, kWordTop)) {
                    ++e;
                }
                std::string_view w = in_.substr(pos_, e - pos_);
                bool changed = false;
                bool scalar = !w.empty() && (!number_text(w, changed).empty() ||
                                             std::any_of(std::begin(kLiterals), std::end(kLiterals),
                                                         [&](const Literal& l) { return l.word == w; }));
                if (!scalar) {
                    std::size_t q = e;
                    while (q < end_ && (in_[q] == ' ' || in_[q] == '\t')) {
                        ++q;
                    }
                    // For cb({"a":1}); the word is cb and the next byte is '('. Both are dropped,
                    // the object is read as a document, and the flag lets the matching ')' pass
                    // without being reported as stray text.
                    if (!w.empty() && q < end_ && in_[q] == '(' && !in_wrapper) {
                        note(RepairKind::RemovedJsonpWrapper, pos_);
                        in_wrapper = true;
                        pos_ = q + 1;
                        continue;
                    }
                    // Text that is neither literal, number nor call is taken for prose and skipped
                    // with one note, up to the next '{' or '['. Quoted words inside the prose are
                    // skipped as well and do not become documents.
                    note(RepairKind::RemovedUnexpectedText, pos_);
                    // Skip to the next thing that opens a container.
                    while (pos_ < end_ && in_[pos_] != '{' && in_[pos_] != '[') {
                        ++pos_;
                    }
                    continue;
                }
                // Each document after the first is preceded by a comma, and the note is made once,
                // at the second. Together with the space written first, 5 and 6 on two lines end
                // up as [ 5, 6].
                if (documents > 0) {
                    out_ += ',';
                }
                if (documents == 1) {
                    note(RepairKind::WrappedDocumentsInArray, pos_);
                }
                ++documents;
                out_ += ' ';
                std::size_t start = pos_;
                pos_ = e;
                emit_word(w, start, false, e >= end_);
                continue;
            }
            if (documents > 0) {
                out_ += ',';
            }
            if (documents == 1) {
                note(RepairKind::WrappedDocumentsInArray, pos_);
            }
            ++documents;
            value(0, kWordTop);
        }
        if (documents == 0) {
            throw Fatal{"no JSON value found", pos_};
        }
        if (documents > 1) {
            // The array put around several documents makes each of them one level deeper, so the
            // limit that enter() checked has to be checked again before the placeholder is
            // overwritten.
            if (max_depth_ + 1 > kMaxDepth) {
                throw Fatal{"the document is nested too deeply", 0};
            }
            out_[0] = '[';
            out_ += ']';
        }
    } catch (const Fatal& fatal) {
        // On failure the result carries just the error and its line. The text written so far and
        // the notes, whose offsets are still unresolved, are dropped.
        result.error = fatal.reason;
        result.error_line = line_at(fatal.pos);
        return result;
    }
    resolve_lines();
    result.text = out_.take();
    result.repairs = std::move(notes_);
    return result;
}

// Repairs a text and, when it turns out to be a document wrapped in a string, repairs the inner
// one by calling itself. level counts the layers removed, and at 3 no more are unwrapped, which
// bounds the recursion.
RepairResult repair_nested(std::string_view text, int level) {
    if (!is_valid_utf8(text)) {
        RepairResult result;
        result.error = "not valid UTF-8 text";
        result.error_line = 1;
        return result;
    }
    // A document whose quotes are all escaped, as it appears inside a string: {\"a\": 1}.
    if (level < 3) {
        std::size_t lead = text.find_first_not_of(" \t\r\n");
        if (lead != std::string_view::npos &&
            (text.substr(lead, 3) == "{\\\"" || text.substr(lead, 3) == "[\\\"" ||
             text.substr(lead, 4) == "[{\\\"") &&
            !parse(text).ok()) {
            // Putting quotes around the text makes it a JSON string, and the reader then undoes
            // the escapes: {\"a\": 1} comes back as {"a": 1}. If that does not parse, or its
            // content cannot be repaired, the text goes through the ordinary repair below.
            std::string quoted;
            quoted.reserve(text.size() + 2);
            quoted += '"';
            quoted += text.substr(lead);
            while (!quoted.empty() && (quoted.back() == ' ' || quoted.back() == '\n' ||
                                       quoted.back() == '\r' || quoted.back() == '\t')) {
                quoted.pop_back();
            }
            quoted += '"';
            ParseResult parsed = parse(quoted);
            if (parsed.ok() && parsed.value->is_string()) {
                RepairResult unwrapped = repair_nested(parsed.value->as_string(), level + 1);
                if (unwrapped.ok()) {
                    // Put first because unwrapping happened before the other repairs. The lines in
                    // the notes after it count within the unwrapped text.
                    unwrapped.repairs.insert(unwrapped.repairs.begin(),
                                             RepairNote{RepairKind::UnwrappedEscapedDocument, 1});
                    return unwrapped;
                }
            }
        }
    }
    RepairResult result = Repairer(text).run();
    if (!result.ok() || level >= 3) {
        return result;
    }
    // A whole document given as one string holding its escaped text.
    std::string_view t = *result.text;
    // run() starts its output with a space as a placeholder, so the first real character has to be
    // searched for.
    std::size_t first = t.find_first_not_of(' ');
    if (first == std::string_view::npos || t[first] != '"') {
        return result;
    }
    ParseResult parsed = parse(t);
    if (!parsed.ok() || !parsed.value->is_string()) {
        return result;
    }
    std::string_view inner = parsed.value->as_string();
    std::size_t lead = inner.find_first_not_of(" \t\r\n");
    // A string that does not begin like an object or array is ordinary data and stays a string.
    if (lead == std::string_view::npos || (inner[lead] != '{' && inner[lead] != '[')) {
        return result;
    }
    // A valid string is taken for a document only when it holds valid JSON; a broken one is
    // unwrapped when what it holds can be repaired.
    const bool outer_valid = result.repairs.empty();
    if (outer_valid && !parse(inner).ok()) {
        return result;
    }
    RepairResult unwrapped = repair_nested(inner, level + 1);
    // When the inner text cannot be repaired, the outer string is still a good result, so it is
    // returned in place of the error.
    if (!unwrapped.ok()) {
        return result;
    }
    // The notes are joined in the order of the work: repairs to the outer string, the unwrapping,
    // then repairs to the inner text. Line numbers in the last group refer to the inner text.
    std::vector<RepairNote> notes = std::move(result.repairs);
    notes.push_back({RepairKind::UnwrappedEscapedDocument, 1});
    notes.insert(notes.end(), unwrapped.repairs.begin(), unwrapped.repairs.end());
    unwrapped.repairs = std::move(notes);
    return unwrapped;
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind that lacks a text here.
std::string describe(RepairKind kind) {
    switch (kind) {
        case RepairKind::RemovedByteOrderMark:
            return "removed the byte order mark";
        case RepairKind::RemovedCodeFence:
            return "removed a Markdown code fence";
        case RepairKind::RemovedJsonpWrapper:
            return "removed a JSONP function call around the document";
        case RepairKind::RemovedComment:
            return "removed a comment";
        case RepairKind::RemovedTrailingComma:
            return "removed a trailing comma";
        case RepairKind::RemovedExtraComma:
            return "removed an extra comma";
        case RepairKind::InsertedComma:
            return "inserted a missing comma";
        case RepairKind::InsertedColon:
            return "inserted a missing colon";
        case RepairKind::QuotedKey:
            return "put an unquoted key in double quotes";
        case RepairKind::QuotedString:
            return "put a string in double quotes";
        case RepairKind::ReplacedQuotes:
            return "replaced special quote characters by double quotes";
        case RepairKind::ReplacedLiteral:
            return "replaced a Python or JavaScript literal by its JSON form";
        case RepairKind::FixedNumber:
            return "wrote a number in JSON form";
        case RepairKind::EscapedControlCharacter:
            return "escaped a control character in a string";
        case RepairKind::FixedEscape:
            return "fixed an invalid escape in a string";
        case RepairKind::InsertedMissingValue:
            return "inserted null for a missing value";
        case RepairKind::ClosedString:
            return "closed an unterminated string";
        case RepairKind::ClosedContainer:
            return "closed an unterminated object or array";
        case RepairKind::CompletedLiteral:
            return "completed a truncated literal";
        case RepairKind::RemovedUnmatchedBracket:
            return "removed an unmatched closing bracket";
        case RepairKind::RemovedUnexpectedText:
            return "removed text that is not JSON";
        case RepairKind::WrappedDocumentsInArray:
            return "wrapped several documents in an array";
        case RepairKind::UnwrappedEscapedDocument:
            return "read a document given as one escaped string";
    }
    // Reached only by a value that matches none of the cases above.
    return "repaired";
}

// Expects a note from a finished result, where the line field holds a line number counted from 1.
std::string describe(const RepairNote& note) {
    return "line " + std::to_string(note.line) + ": " + describe(note.kind);
}

RepairResult repair(std::string_view utf8_text) {
    return repair_nested(utf8_text, 0);
}

}  // namespace morvane::json
