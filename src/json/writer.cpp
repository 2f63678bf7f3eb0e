/*
 * Turns a document value into JSON text, compact, on a single line or beautified, and appends it
 * to a string the caller owns. The text is built by a Writer that walks the value with its own
 * stack of open containers and sends every byte through a Sink, which sizes the string from an
 * estimate before the walk and trims it after. Bytes may be put only after room has been reserved,
 * and until the final trim the string ends in filler. The value is held by reference and must not
 * change during the walk. Doubles share one formatter between the JSON output and the display
 * texts.
 */
#include "json/writer.h"

#include "json/text_scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace morvane::json {

namespace {

// Holds the longest text a double can give. Shortest round-trip form has at most 17 significant
// digits, so the scientific form needs up to 24 characters, as in -1.2345678901234567e-308, and
// the fixed form stays shorter than that.
constexpr std::size_t kDoubleBuffer = 40;

// Writes the shortest round-trip form of a finite double into buf (at least kDoubleBuffer bytes)
// and returns the end.
char* format_finite_double(char* buf, double d) {
    // The number is first written in scientific form and then taken apart into digits and
    // exponent, so that the choice between fixed and scientific form is made here and not by
    // to_chars. Zero comes out as 0e+00 and ends as 0.0; negative zero keeps its sign and ends as
    // -0.0.
    char sci[32];
    auto result = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    const char* p = sci;
    const char* end = result.ptr;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // The significant digits without the point: 1500 arrives as 1.5e+03 and leaves "15" here with
    // count 2 and exponent 3.
    char digits[20];
    std::size_t count = 0;
    digits[count++] = *p++;
    // A single significant digit comes without a point, as in 1e+16, and then p is already at the
    // 'e'.
    if (*p == '.') {
        ++p;
        while (*p != 'e') {
            digits[count++] = *p++;
        }
    }
    ++p;  // 'e'
    bool exponent_negative = *p == '-';
    // to_chars writes the exponent's sign even when it is positive, so one character can be
    // skipped without a test.
    ++p;  // sign
    int exponent = 0;
    while (p < end) {
        exponent = exponent * 10 + (*p - '0');
        ++p;
    }
    if (exponent_negative) {
        exponent = -exponent;
    }
    // Fixed form covers exponents -4 to 15: 0.0001 and 1000000000000000.0 are written out, while
    // 0.00001 becomes 1e-05 and 1e16 becomes 1e+16. Each form holds a point or an 'e', so a double
    // never looks like an integer in the text.
    if (exponent < -4 || exponent > 15) {
        // d[.ddd]e+XX, exactly as to_chars gives it.
        std::size_t length = static_cast<std::size_t>(end - sci);
        std::memcpy(buf, sci, length);
        return buf + length;
    }
    char* out = buf;
    if (negative) {
        *out++ = '-';
    }
    if (exponent >= 0) {
        // Digits that run out before the point are padded with zeros: "15" with exponent 3 needs
        // four integer digits and gives 1500, then ".0" because no digits are left for the
        // fraction.
        auto integer_digits = static_cast<std::size_t>(exponent) + 1;
        for (std::size_t i = 0; i < integer_digits; ++i) {
            *out++ = i < count ? digits[i] : '0';
        }
        *out++ = '.';
        if (count > integer_digits) {
            for (std::size_t i = integer_digits; i < count; ++i) {
                *out++ = digits[i];
            }
        } else {
            *out++ = '0';
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        // One zero for each place between the point and the first digit: 0.00125 is 1.25e-03, so i
        // takes -1 and -2, giving "0.00" and then "125".
        for (int i = -1; i > exponent; --i) {
            *out++ = '0';
        }
        for (std::size_t i = 0; i < count; ++i) {
            *out++ = digits[i];
        }
    }
    return out;
}

// Writes any double into buf, which needs kDoubleBuffer bytes, and returns the end without adding
// a NUL. The display flag changes just the spelling of NaN and the infinities; finite numbers read
// the same in both uses. The sign of a NaN is dropped.
char* format_double(char* buf, double d, bool display) {
    if (std::isnan(d)) {
        const char* text = display ? "nan" : "NaN";
        return std::copy_n(text, std::strlen(text), buf);
    }
    if (std::isinf(d)) {
        const char* text = d > 0 ? (display ? "inf" : "Infinity") : (display ? "-inf" : "-Infinity");
        return std::copy_n(text, std::strlen(text), buf);
    }
    return format_finite_double(buf, d);
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Close estimate of the length of the text: exact for the structure, keys and literals, the byte
// length for strings (escapes are rare), a typical length for doubles. An iterative walk, like the
// writer's own.
std::size_t estimate_size(const Value& root, const WriteOptions& options) {
    const bool pretty = options.layout == Layout::Beautified;
    // The line break that follows a comma in the beautified layout is counted with the indentation
    // further down, so the separator is one byte there.
    const std::size_t separator = options.layout == Layout::SingleLine ? 2 : 1;
    const std::size_t colon = options.layout == Layout::Compact ? 1 : 2;
    auto scalar_size = [](const Value& v) -> std::size_t {
        switch (v.kind()) {
            case Value::Kind::Null:
                return 4;
            case Value::Kind::Bool:
                return 5;
            case Value::Kind::Integer:
                // A short integer gets a flat guess of 12 bytes, which avoids formatting it twice;
                // a long one is measured, since its text can be of any length.
                return v.integer_fits_int64() ? 12 : v.integer_text().size();
            case Value::Kind::Double:
                return 18;
            case Value::Kind::String:
                return v.as_string().size() + 2;
            default:
                return 2;
        }
    };
    struct Frame {
        const Value* container;
        std::size_t index;
    };
    std::size_t total = 0;
    // An explicit stack keeps deep nesting from using up the call stack; its size is also the
    // depth of the value being entered.
    std::vector<Frame> stack;
    auto enter = [&](const Value& v) {
        if (!v.is_container()) {
            total += scalar_size(v);
            return;
        }
        std::size_t depth = stack.size();
        std::size_t n = v.is_object() ? v.as_object().size() : v.as_array().size();
        total += 2;
        if (n > 0) {
            total += (n - 1) * separator;
            if (pretty) {
                // One line break before each child and one before the closing bracket, then the
                // indentation of the children and of that bracket. For [1,2] at depth 0 this adds
                // 3 + 8 + 0 to the 2 brackets and 1 comma, the 14 bytes written around the two
                // digits.
                total += (n + 1) + n * (depth + 1) * 4 + depth * 4;
            }
            // Empty containers are not pushed: their two brackets are already counted.
            stack.push_back(Frame{&v, 0});
        }
    };
    enter(root);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Value& container = *frame.container;
        const Value* child = nullptr;
        if (container.is_object()) {
            const Object& object = container.as_object();
            if (frame.index < object.size()) {
                const Member& member = object[frame.index++];
                total += member.key.size() + 2 + colon;
                child = &member.value;
            }
        } else {
            const Array& array = container.as_array();
            if (frame.index < array.size()) {
                child = &array[frame.index++];
            }
        }
        if (child == nullptr) {
            stack.pop_back();
        } else {
            // May push and so move the frames; the reference to the current frame must not be used
            // after this call.
            enter(*child);
        }
    }
    // The margin of a sixteenth plus 64 bytes absorbs some escapes and numbers longer than
    // guessed. Falling short costs a regrowth but loses no text.
    return total + total / 16 + 64;
}

// Output buffer: raw pointer writes into the caller's string after one capacity check per item.
// The string is sized once from an estimate of the whole text (estimate_size): growing it step by
// step would allocate, copy, zero-fill and page in fresh memory at every step, which costs more
// than the extra walk over the value.
class Sink {
public:
    // Text already in the string is kept: writing starts at base_, the old size. A scalar root
    // skips the estimate and starts with 64 bytes, since the writing code reserves what it needs
    // anyway.
    Sink(std::string& out, const Value& root, const WriteOptions& options) : out_(out), base_(out.size()) {
        out_.resize(base_ + (root.is_container() ? estimate_size(root, options) : 64));
        cur_ = out_.data() + base_;
        lim_ = out_.data() + out_.size();
    }

    // Cuts the string back to the bytes written. Without this call the unused part of the estimate
    // would stay at its end.
    void finish() { out_.resize(static_cast<std::size_t>(cur_ - out_.data())); }

    // Makes sure n more bytes fit. It may reallocate the string, so a pointer taken from cursor()
    // before this call must not be used after it.
    void reserve(std::size_t n) {
        if (static_cast<std::size_t>(lim_ - cur_) < n) {
            grow(n);
        }
    }

    // Neither form of put checks for room; a reserve covering the bytes has to come first.
    void put(char c) { *cur_++ = c; }
    void put(const char* p, std::size_t n) {
        std::memcpy(cur_, p, n);
        cur_ += n;
    }
    void append(const char* p, std::size_t n) {
        reserve(n);
        put(p, n);
    }
    // Gives the write position by reference, so that a formatter can write straight into the
    // string and then move the position past its output. The room must be reserved before.
    char*& cursor() { return cur_; }

private:
    // Only when the estimate fell short (many escapes, ASCII-only output of non-ASCII text).
    void grow(std::size_t n) {
        // The position is kept as an offset because resize may move the buffer; both pointers are
        // rebuilt from it afterwards.
        std::size_t used = static_cast<std::size_t>(cur_ - out_.data());
        std::size_t written = used - base_;
        // Growing by at least half of what was written keeps repeated growth cheap, while the
        // other term guarantees the n bytes asked for. With 1000 bytes written and n = 10 the new
        // room is max(1266, 1500) = 1500 bytes after base_.
        out_.resize(base_ + std::max(written + n + 256, written + written / 2));
        cur_ = out_.data() + used;
        lim_ = out_.data() + out_.size();
    }

    std::string& out_;
    std::size_t base_;
    char* cur_;
    char* lim_;
};

// Writes one value and is used once: run() or run_member() ends by trimming the string. The sink
// is sized for the root value alone, so a member's key and the extra indentation from base_depth_
// rely on the margin or on growth.
class Writer {
public:
    Writer(std::string& out, const Value& root, const WriteOptions& options, std::size_t base_depth = 0)
        : root_(root),
          sink_(out, root, options),
          pretty_(options.layout == Layout::Beautified),
          single_line_(options.layout == Layout::SingleLine),
          ascii_(options.ascii_only),
          sort_(options.sort_keys),
          base_depth_(base_depth) {}

    // A member's key and colon, then its value, as the walk writes a member of an object.
    void run_member(const std::string& key) {
        write_string(key);
        sink_.reserve(2);
        sink_.put(':');
        if (!compact()) {
            sink_.put(' ');
        }
        run();
    }

    void run() {
        if (root_.is_container()) {
            write_tree(root_);
        } else {
            write_scalar(root_);
        }
        sink_.finish();
    }

private:
    // A container being written and the position of its next child. The size is taken on opening,
    // so the container must not change meanwhile.
    struct Frame {
        const Value* container;
        std::size_t index;
        std::size_t size;
        bool object;
    };

    // Writes one UTF-16 code unit as a six-byte escape with lowercase hex digits. Characters above
    // U+FFFF take two calls.
    void write_escape_u(std::uint32_t unit) {
        sink_.reserve(6);
        char* c = sink_.cursor();
        c[0] = '\\';
        c[1] = 'u';
        c[2] = kHexDigits[(unit >> 12) & 0xF];
        c[3] = kHexDigits[(unit >> 8) & 0xF];
        c[4] = kHexDigits[(unit >> 4) & 0xF];
        c[5] = kHexDigits[unit & 0xF];
        sink_.cursor() += 6;
    }

    // Escapes the special byte(s) at p and returns the position after them.
    const char* write_escape(const char* p, const char* end) {
        auto c = static_cast<unsigned char>(*p);
        const char* short_escape = nullptr;
        switch (c) {
            case '"':
                short_escape = "\\\"";
                break;
            case '\\':
                short_escape = "\\\\";
                break;
            case '\b':
                short_escape = "\\b";
                break;
            case '\f':
                short_escape = "\\f";
                break;
            case '\n':
                short_escape = "\\n";
                break;
            case '\r':
                short_escape = "\\r";
                break;
            case '\t':
                short_escape = "\\t";
                break;
            default:
                break;
        }
        if (short_escape) {
            sink_.append(short_escape, 2);
            return p + 1;
        }
        if (c < 0x80) {
            write_escape_u(c);  // other control characters, and DEL in ASCII-only text
            return p + 1;
        }
        if (!ascii_ && c == 0xED) {
            // ED A0..BF xx is an unpaired surrogate kept as a code unit: no UTF-8, so it goes out as
            // its escape. ED 80..9F xx is an ordinary character and stays as it is.
            if (end - p >= 3 && static_cast<unsigned char>(p[1]) >= 0xA0 &&
                static_cast<unsigned char>(p[1]) <= 0xBF &&
                (static_cast<unsigned char>(p[2]) & 0xC0) == 0x80) {
                write_escape_u(0xD000u | ((static_cast<unsigned char>(p[1]) & 0x3Fu) << 6) |
                               (static_cast<unsigned char>(p[2]) & 0x3Fu));
                return p + 3;
            }
            // Just the lead byte is copied; the loop in write_string goes on from the byte after
            // it.
            sink_.append(p, 1);
            return p + 1;
        }
        // ASCII-only: one UTF-8 sequence as \u escapes. Malformed bytes become U+FFFD one by one.
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (c >= 0xC0 && c < 0xE0) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c < 0xF0) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c < 0xF8) {
            length = 4;
            cp = c & 0x07;
        }
        // A sequence cut off by the end of the text fails here. F0 9F at the end gives two U+FFFD:
        // F0 lacks two of its bytes, and 9F, met next, is no lead byte.
        bool ok = length != 0 && static_cast<std::size_t>(end - p) >= length;
        for (std::size_t i = 1; ok && i < length; ++i) {
            auto next = static_cast<unsigned char>(p[i]);
            if ((next & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (next & 0x3F);
            }
        }
        if (!ok || cp > 0x10FFFF) {
            write_escape_u(0xFFFD);
            // Stepping over one byte instead of the whole sequence keeps what follows: in C3 41
            // the C3 is replaced and the 'A' is still written.
            return p + 1;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            write_escape_u(0xD800 + (cp >> 10));
            write_escape_u(0xDC00 + (cp & 0x3FF));
        } else {
            write_escape_u(cp);
        }
        return p + length;
    }

    // Alternates between copying a run of bytes that need no escape and escaping what stopped the
    // run, until the end is reached. Used for keys and string values alike.
    void write_string(std::string_view s) {
        const char* p = s.data();
        const char* end = p + s.size();
        // Enough for a string without escapes. Escapes use up more than their source bytes, so
        // append checks again for each run and the closing quote reserves its own byte.
        sink_.reserve(s.size() + 2);
        sink_.put('"');
        for (;;) {
            const char* stop = ascii_ ? detail::scan_ascii_run(p, end) : detail::scan_writer_run(p, end);
            sink_.append(p, static_cast<std::size_t>(stop - p));
            if (stop == end) {
                break;
            }
            p = write_escape(stop, end);
        }
        sink_.reserve(1);
        sink_.put('"');
    }

    void write_scalar(const Value& v) {
        switch (v.kind()) {
            case Value::Kind::Null:
                sink_.append("null", 4);
                break;
            case Value::Kind::Bool:
                if (v.as_bool()) {
                    sink_.append("true", 4);
                } else {
                    sink_.append("false", 5);
                }
                break;
            case Value::Kind::Integer:
                if (v.integer_fits_int64()) {
                    // The longest 64-bit integer takes 20 characters with its sign, so to_chars
                    // cannot run out of room and its error code needs no test.
                    sink_.reserve(24);
                    auto r = std::to_chars(sink_.cursor(), sink_.cursor() + 24, v.as_int64());
                    sink_.cursor() = r.ptr;
                } else {
                    std::string text = v.integer_text();
                    sink_.append(text.data(), text.size());
                }
                break;
            case Value::Kind::Double:
                sink_.reserve(kDoubleBuffer);
                sink_.cursor() = format_double(sink_.cursor(), v.as_double(), false);
                break;
            case Value::Kind::String:
                write_string(v.as_string());
                break;
            // Containers do not get here: both callers send them to the tree walk.
            default:
                break;
        }
    }

    void newline_indent(std::size_t depth) {
        // Spaces go out in fixed 16-byte stores; the reserve covers the overshoot.
        static constexpr char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        std::size_t spaces = (base_depth_ + depth) * 4;
        sink_.reserve(spaces + 17);
        char* c = sink_.cursor();
        *c++ = '\n';
        for (std::size_t done = 0; done < spaces; done += 16) {
            std::memcpy(c + done, kSpaces, 16);
        }
        // Moves on by the exact width. At depth 3 one store writes 16 spaces but 12 count; the
        // other 4 are overwritten by what follows or trimmed at the end.
        sink_.cursor() = c + spaces;
    }

    // Pushes a frame for a container, or writes it whole when it is empty.
    void open(const Value& v) {
        bool object = v.is_object();
        std::size_t size = object ? v.as_object().size() : v.as_array().size();
        sink_.reserve(2);
        if (size == 0) {
            sink_.put(object ? '{' : '[');
            sink_.put(object ? '}' : ']');
            return;
        }
        sink_.put(object ? '{' : '[');
        if (object && sort_) {
            // One list of members per nesting level, kept for reuse by later objects at the same
            // level so that its memory is allocated less often. The index is the stack size before
            // the push, which write_tree finds again as depth - 1.
            if (orders_.size() <= stack_.size()) {
                orders_.resize(stack_.size() + 1);
            }
            auto& order = orders_[stack_.size()];
            order.clear();
            // The value is const, so this takes the const iterators and leaves the object's lookup
            // index in place. Only pointers are sorted; the object keeps its own order.
            for (const Member& m : v.as_object()) {
                order.push_back(&m);
            }
            // Keys compare byte by byte as unsigned values, so "Z" comes before "a" and UTF-8 keys
            // follow code point order.
            std::sort(order.begin(), order.end(),
                      [](const Member* a, const Member* b) { return a->key < b->key; });
        }
        stack_.push_back(Frame{&v, 0, size, object});
    }

    // Each turn either closes the innermost container or writes one child of it. A child container
    // is just opened, and its content is written by the following turns before the parent goes on.
    void write_tree(const Value& root) {
        open(root);
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            std::size_t depth = stack_.size();
            // Frames are made for non-empty containers only, so at least one child stands before
            // this bracket, and it belongs on a line of its own, one level further out than the
            // children.
            if (frame.index == frame.size) {
                bool object = frame.object;
                stack_.pop_back();
                if (pretty_) {
                    newline_indent(depth - 1);
                }
                sink_.reserve(1);
                sink_.put(object ? '}' : ']');
                continue;
            }
            // The comma goes before every child but the first, so none is left after the last one.
            if (frame.index > 0) {
                sink_.reserve(2);
                sink_.put(',');
                if (single_line_) {
                    sink_.put(' ');
                }
            }
            if (pretty_) {
                newline_indent(depth);
            }
            const Value* child;
            if (frame.object) {
                const Member& member =
                    sort_ ? *orders_[depth - 1][frame.index] : frame.container->as_object()[frame.index];
                write_string(member.key);
                sink_.reserve(2);
                sink_.put(':');
                if (!compact()) {
                    sink_.put(' ');
                }
                child = &member.value;
            } else {
                child = &frame.container->as_array()[frame.index];
            }
            ++frame.index;  // frame may move when open() grows the stack
            if (child->is_container()) {
                open(*child);
            } else {
                write_scalar(*child);
            }
        }
    }

    bool compact() const { return !pretty_ && !single_line_; }

    const Value& root_;
    Sink sink_;
    bool pretty_;
    bool single_line_;
    bool ascii_;
    bool sort_;
    std::size_t base_depth_;  // levels of nesting around the value written
    std::vector<Frame> stack_;
    std::vector<std::vector<const Member*>> orders_;  // sorted members per open object level
};

}  // namespace

std::string write(const Value& value, const WriteOptions& options) {
    std::string out;
    write_to(out, value, options);
    return out;
}

// Appends to out and keeps what it already holds.
void write_to(std::string& out, const Value& value, const WriteOptions& options) {
    Writer writer(out, value, options);
    writer.run();
}

// For a value inside a text the caller is assembling: in the beautified layout its inner lines and
// closing bracket are indented as if it were nested depth levels deep. The first line gets no
// indentation, as the caller has already placed its start. The other layouts ignore depth.
void write_at_depth(std::string& out, const Value& value, std::size_t depth, const WriteOptions& options) {
    Writer writer(out, value, options, depth);
    writer.run();
}

void write_member_at_depth(std::string& out, const std::string& key, const Value& value, std::size_t depth,
                           const WriteOptions& options) {
    Writer writer(out, value, options, depth);
    writer.run_member(key);
}

// Matches what the tree walk puts between two children, so entries written one at a time line up
// with a whole document. At depth 1 the beautified form is a comma, a line break and four spaces,
// after which the entry itself is written with the same depth.
void append_entry_separator(std::string& out, std::size_t depth, Layout layout) {
    out += ',';
    if (layout == Layout::Beautified) {
        out += '\n';
        out.append(depth * 4, ' ');
    } else if (layout == Layout::SingleLine) {
        out += ' ';
    }
}

// Gives the same text as a double inside a written document, including NaN and Infinity.
void append_double(std::string& out, double d) {
    char buf[kDoubleBuffer];
    char* end = format_double(buf, d, false);
    out.append(buf, static_cast<std::size_t>(end - buf));
}

std::string display_double(double d) {
    char buf[kDoubleBuffer];
    char* end = format_double(buf, d, true);
    return std::string(buf, static_cast<std::size_t>(end - buf));
}

// Text of a scalar for showing, not for parsing back: strings come without quotes or escapes, so
// the string null and a null value look the same. Arrays and objects give an empty text.
std::string display_form(const Value& scalar) {
    switch (scalar.kind()) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Bool:
            return scalar.as_bool() ? "true" : "false";
        case Value::Kind::Integer:
            return scalar.integer_text();
        case Value::Kind::Double:
            return display_double(scalar.as_double());
        case Value::Kind::String:
            return scalar.as_string();
        default:
            return std::string();
    }
}

}  // namespace morvane::json
