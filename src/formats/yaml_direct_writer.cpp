// The YAML export written straight into a string, as libyaml's emitter would write it.
#include "formats/export_common.h"
#include "formats/export_yaml.h"
#include "formats/yaml_stand_ins.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace morvane::formats::detail {

namespace {

// Writes the text libyaml's emitter writes for the events YamlWriter gives it (no anchors, no
// tags, an implicit document holding a mapping or a sequence), straight into a string: the same
// indentation, the same choice among plain, single-quoted and double-quoted scalars, the same
// folding of long scalars at the width of 80 columns, the same escapes. Characters above U+FFFF
// are written as themselves, as the stand-ins make the emitter do. Gives up (and the caller goes
// through libyaml) on text that is not valid UTF-8 and on characters above U+FFFF when the
// stand-ins cannot be used.
class DirectYamlWriter {
public:
    // The writer appends to `out` and counts columns from 0, so `out` must be empty or end at a
    // line start. Nothing resets the indents, flags and column afterwards, so one writer serves
    // one document.
    DirectYamlWriter(std::string& out, bool block, bool sort, bool astral_allowed)
        : out_(out), block_(block), sort_(sort), astral_allowed_(astral_allowed) {}

    // On false the string may already hold part of the document, and the indent stack may be left
    // unbalanced. The result must then be thrown away together with the writer.
    bool run(const json::Value& root) {
        if (!root.is_array() && !root.is_object()) {
            return false;  // a scalar alone: libyaml's rules for open-ended documents apply
        }
        if (!node(root, Context{true, false, false, false})) {
            return false;
        }
        // Document end: a line break unless at the start of an empty line.
        write_indent_for(-1);
        return true;
    }

private:
    struct Context {
        bool root;
        bool sequence;
        bool mapping;
        bool simple_key;
    };

    // What libyaml learns about a scalar before writing it.
    struct Analysis {
        // True when the text holds a line break. It rules out the plain style and the short `key:`
        // form.
        bool multiline = false;
        // Plain is judged separately inside and outside brackets, because a character such as ','
        // ends a plain scalar in flow style but is ordinary text in block style. For `a,b` this
        // stays false while the block flag is true.
        bool flow_plain_allowed = false;
        bool block_plain_allowed = false;
        bool single_quoted_allowed = false;
        bool valid = true;
    };

    enum class Style { Plain, Single, Double };

    // ---- characters, as libyaml's macros see them (a zero byte past the end)

    static unsigned char at(std::string_view s, std::size_t i) {
        // Past the end this yields 0, so lookahead such as `at(s, i + 2)` needs no bounds test. A
        // real zero byte in the text looks the same, which is why the loops stop on `s.size()` and
        // not on a zero.
        return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
    }
    // The top bits of the lead byte give the length, so 0xE2 means 3 bytes. A continuation byte or
    // 0xF8 and above gives 0, which would stall a loop that steps by this width. Such text has to
    // be refused before it is scanned.
    static std::size_t width(unsigned char b) {
        return (b & 0x80) == 0x00   ? 1
               : (b & 0xE0) == 0xC0 ? 2
               : (b & 0xF0) == 0xE0 ? 3
               : (b & 0xF8) == 0xF0 ? 4
                                    : 0;
    }
    // Tab, CR, DEL, U+0085 and the byte order mark fail this test, and a single one of them forces
    // double quotes on the whole text. Line feed passes, and so do U+2028 and U+2029, so those
    // breaks can still appear in single quotes.
    bool printable(std::string_view s, std::size_t i) const {
        const unsigned char b = at(s, i);
        const unsigned char b1 = at(s, i + 1);
        const unsigned char b2 = at(s, i + 2);
        return b == 0x0A || (b >= 0x20 && b <= 0x7E) || (b == 0xC2 && b1 >= 0xA0) || (b > 0xC2 && b < 0xED) ||
               (b == 0xED && b1 < 0xA0) || b == 0xEE ||
               (b == 0xEF && !(b1 == 0xBB && b2 == 0xBF) && !(b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF))) ||
               (b >= 0xF0 && astral_allowed_);  // a stand-in for it would be printable
    }
    static bool is_break(std::string_view s, std::size_t i) {
        const unsigned char b = at(s, i);
        return b == '\r' || b == '\n' || (b == 0xC2 && at(s, i + 1) == 0x85) ||
               (b == 0xE2 && at(s, i + 1) == 0x80 && (at(s, i + 2) == 0xA8 || at(s, i + 2) == 0xA9));
    }
    static bool is_space(std::string_view s, std::size_t i) { return at(s, i) == ' '; }
    // The end of the text counts as blank, so a final ':' is treated like one before a space: `a:`
    // needs quotes, while `a:b` can stay plain in block style.
    static bool is_blankz(std::string_view s, std::size_t i) {
        const unsigned char b = at(s, i);
        return b == ' ' || b == '\t' || b == 0 || is_break(s, i);
    }
    static bool is_bom(std::string_view s, std::size_t i) {
        return at(s, i) == 0xEF && at(s, i + 1) == 0xBB && at(s, i + 2) == 0xBF;
    }

    // Strict UTF-8 (what YamlWriter hands to libyaml, which refuses anything else).
    bool valid_utf8(std::string_view s) const {
        for (std::size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b < 0x80) {
                ++i;
                continue;
            }
            std::size_t n = 0;
            std::uint32_t cp = 0;
            if (b >= 0xC2 && b <= 0xDF) {
                n = 2;
                cp = b & 0x1Fu;
            } else if (b >= 0xE0 && b <= 0xEF) {
                n = 3;
                cp = b & 0x0Fu;
            } else if (b >= 0xF0 && b <= 0xF4 && astral_allowed_) {
                n = 4;
                cp = b & 0x07u;
            } else {
                return false;
            }
            // Checked before the continuation bytes are read, so a sequence cut off at the end of
            // the text is refused without reading past it.
            if (i + n > s.size()) {
                return false;
            }
            for (std::size_t k = 1; k < n; ++k) {
                const auto c = static_cast<unsigned char>(s[i + k]);
                if ((c & 0xC0u) != 0x80u) {
                    return false;
                }
                cp = (cp << 6) | (c & 0x3Fu);
            }
            // Rejects overlong forms, surrogates and values beyond Unicode. E0 80 80 decodes to 0,
            // below 0x800; ED A0 80 decodes to 0xD800; F4 90 80 80 decodes to 0x110000. Overlong
            // two-byte forms were already stopped by requiring a lead of at least 0xC2.
            if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
                return false;
            }
            i += n;
        }
        return true;
    }

    // Text of letters, digits, '_', '.', '+', '-' and inner spaces holds no indicator, nothing to
    // escape and no line break: every style may write it (the common case, found in one pass).
    static bool ordinary(std::string_view s) {
        if (s.empty() || s.front() == ' ' || s.back() == ' ') {
            return false;
        }
        // A leading '-' or '.' may start a list entry or a document marker, so these shapes go to
        // the full scan. `-5` still takes the short way. A false answer is no verdict on the text;
        // it just means that the scan has to decide.
        if ((s[0] == '-' && (s.size() == 1 || s[1] == ' ' || s[1] == '-')) ||
            (s[0] == '.' && s.size() > 1 && s[1] == '.')) {
            return false;
        }
        for (char c : s) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                  c == '_' || c == '.' || c == '+' || c == '-')) {
                return false;
            }
        }
        return true;
    }

    // Gathers facts about the text in one pass and then turns them into permissions for each
    // style. Permissions start out granted and are withdrawn, so the order of the tests at the end
    // does not matter. Double quotes have no flag because they can hold whatever passes the UTF-8
    // check.
    Analysis analyze(std::string_view s) const {
        Analysis a;
        if (ordinary(s)) {
            a.flow_plain_allowed = true;
            a.block_plain_allowed = true;
            a.single_quoted_allowed = true;
            return a;
        }
        // This has to come before the scan, which steps by width() and would stand still on a byte
        // whose width is 0.
        if (!valid_utf8(s)) {
            a.valid = false;
            return a;
        }
        // An empty plain scalar is acceptable as a block value, where nothing follows the colon.
        // Between brackets it is not, so the flow flag keeps its false.
        if (s.empty()) {
            a.block_plain_allowed = true;
            a.single_quoted_allowed = true;
            return a;
        }
        bool block_indicators = false;
        bool flow_indicators = false;
        bool line_breaks = false;
        bool special = false;
        bool leading_space = false;
        bool leading_break = false;
        bool trailing_space = false;
        bool trailing_break = false;
        bool break_space = false;
        bool space_break = false;
        bool previous_space = false;
        bool previous_break = false;
        // These are the document markers of YAML. The test looks at the first three bytes alone,
        // so `---x` loses the plain style as well.
        if ((at(s, 0) == '-' && at(s, 1) == '-' && at(s, 2) == '-') ||
            (at(s, 0) == '.' && at(s, 1) == '.' && at(s, 2) == '.')) {
            block_indicators = true;
            flow_indicators = true;
        }
        bool preceded_by_whitespace = true;
        bool followed_by_whitespace = is_blankz(s, width(at(s, 0)));
        std::size_t i = 0;
        while (i < s.size()) {
            const unsigned char c = at(s, i);
            if (i == 0) {
                switch (c) {
                    case '#':
                    case ',':
                    case '[':
                    case ']':
                    case '{':
                    case '}':
                    case '&':
                    case '*':
                    case '!':
                    case '|':
                    case '>':
                    case '\'':
                    case '"':
                    case '%':
                    case '@':
                    case '`':
                        flow_indicators = true;
                        block_indicators = true;
                        break;
                    // At the start, '?' and ':' matter in block style only before a blank: `:x`
                    // may stay plain there, `: x` may not. In flow style both cases need quotes.
                    case '?':
                    case ':':
                        flow_indicators = true;
                        if (followed_by_whitespace) {
                            block_indicators = true;
                        }
                        break;
                    // A leading '-' is a list marker only before a blank or the end, so `-x` stays
                    // plain and `- x` is quoted.
                    case '-':
                        if (followed_by_whitespace) {
                            flow_indicators = true;
                            block_indicators = true;
                        }
                        break;
                    default:
                        break;
                }
            } else {
                switch (c) {
                    case ',':
                    case '?':
                    case '[':
                    case ']':
                    case '{':
                    case '}':
                        flow_indicators = true;
                        break;
                    case ':':
                        flow_indicators = true;
                        if (followed_by_whitespace) {
                            block_indicators = true;
                        }
                        break;
                    // Inside the text '#' opens a comment only after a blank: `a#b` may stay
                    // plain, while `a #b` would lose everything from the '#' on.
                    case '#':
                        if (preceded_by_whitespace) {
                            flow_indicators = true;
                            block_indicators = true;
                        }
                        break;
                    default:
                        break;
                }
            }
            if (!printable(s, i)) {
                special = true;
            }
            const bool brk = is_break(s, i);
            if (brk) {
                line_breaks = true;
            }
            const std::size_t w = width(c);
            if (c == ' ') {
                if (i == 0) {
                    leading_space = true;
                }
                if (i + w == s.size()) {
                    trailing_space = true;
                }
                // A space right after a line break would be stripped as indentation by a reader,
                // so this pattern leaves double quotes as the one style that keeps it. A space
                // right before a break is handled likewise through `space_break`.
                if (previous_break) {
                    break_space = true;
                }
                previous_space = true;
                previous_break = false;
            } else if (brk) {
                if (i == 0) {
                    leading_break = true;
                }
                if (i + w == s.size()) {
                    trailing_break = true;
                }
                if (previous_space) {
                    space_break = true;
                }
                previous_space = false;
                previous_break = true;
            } else {
                previous_space = false;
                previous_break = false;
            }
            // Computed for the current character before `i` moves on, so the next round sees it as
            // its predecessor.
            preceded_by_whitespace = is_blankz(s, i);
            i += w;
            if (i < s.size()) {
                // `i` is already at the next character here, so this looks one further. For `a: b`
                // the round for 'a' moves `i` to 1 and tests index 2, a space; the round for ':'
                // then finds the flag set.
                followed_by_whitespace = is_blankz(s, i + width(at(s, i)));
            }
        }
        a.multiline = line_breaks;
        a.flow_plain_allowed = true;
        a.block_plain_allowed = true;
        a.single_quoted_allowed = true;
        // A reader strips blanks at the ends of a plain scalar. Quotes keep them, so the
        // single-quoted permission is left alone here.
        if (leading_space || leading_break || trailing_space || trailing_break) {
            a.flow_plain_allowed = a.block_plain_allowed = false;
        }
        if (break_space) {
            a.flow_plain_allowed = a.block_plain_allowed = a.single_quoted_allowed = false;
        }
        if (space_break || special) {
            a.flow_plain_allowed = a.block_plain_allowed = a.single_quoted_allowed = false;
        }
        if (line_breaks) {
            a.flow_plain_allowed = a.block_plain_allowed = false;
        }
        if (flow_indicators) {
            a.flow_plain_allowed = false;
        }
        if (block_indicators) {
            a.block_plain_allowed = false;
        }
        return a;
    }

    // ---- output with libyaml's column bookkeeping

    void put(char c) {
        out_.push_back(c);
        ++column_;
    }
    void put_break() {
        out_.push_back('\n');
        column_ = 0;
    }
    // One character of `s` at `i` (all its bytes, one column).
    void write_char(std::string_view s, std::size_t& i) {
        // Advances `i` for the caller. The lower bound of 1 guarantees progress and the `min`
        // below keeps the copy inside the text.
        const std::size_t w = std::max<std::size_t>(1, width(at(s, i)));
        out_.append(s.data() + i, std::min(w, s.size() - i));
        ++column_;
        i += w;
    }
    void write_indent_for(int indent_level) {
        const int indent = indent_level >= 0 ? indent_level : 0;
        // A new line is needed when the current one holds more than indentation, is already past
        // the target, or stands exactly at it right after a non-blank. Otherwise the line is
        // padded and reused: after a first `-` the column is 1 and a nested list wants 2, so one
        // space is added and the result is `- - 1`.
        if (!indention_ || column_ > indent || (column_ == indent && !whitespace_)) {
            put_break();
        }
        while (column_ < indent) {
            put(' ');
        }
        whitespace_ = true;
        indention_ = true;
    }
    void write_indent() { write_indent_for(indent_); }
    // Separating spaces are written lazily, by the piece that needs one in front and not by the
    // piece before it. That leaves no trailing space when a line break follows. `indention_`
    // survives only while every piece since the line start counts as indentation. The text must be
    // ASCII, since its bytes are counted as columns.
    void indicator(std::string_view text, bool need_whitespace, bool is_whitespace, bool is_indention) {
        if (need_whitespace && !whitespace_) {
            put(' ');
        }
        out_.append(text);
        column_ += static_cast<int>(text.size());
        whitespace_ = is_whitespace;
        indention_ = indention_ && is_indention;
    }
    void increase_indent(bool flow, bool indentless) {
        // The old value is pushed even when the indent stays the same, so each call can be matched
        // by one pop_indent().
        indents_.push_back(indent_);
        if (indent_ < 0) {
            // The first level starts from -1: a block collection at the root begins in column 0,
            // and a flow one indents its continuation lines by 2.
            indent_ = flow ? 2 : 0;
        } else if (!indentless) {
            indent_ += 2;
        }
    }
    void pop_indent() {
        indent_ = indents_.back();
        indents_.pop_back();
    }

    // ---- nodes

    bool node(const json::Value& value, Context context) {
        // Both flags must be stored before dispatch: sequence() reads the first to choose its
        // indent, scalar() reads the second to forbid line breaks. Setting them here also clears
        // what the preceding key left behind.
        mapping_context_ = context.mapping;
        simple_key_context_ = context.simple_key;
        if (value.is_array()) {
            return sequence(value.as_array());
        }
        if (value.is_object()) {
            return mapping(value.as_object());
        }
        // For a number this view may point into `number_`, which the next number overwrites. It is
        // used up by scalar() before another node starts.
        const std::string_view text = scalar_text(value);
        // A string that a reader would take for another type may not be written plain, while null,
        // booleans and numbers must not be quoted on that ground, or they would come back as
        // strings.
        const bool plain = !value.is_string() || !yaml_plain_reads_as_other_type(text);
        const Analysis analysis = analyze(text);
        if (!analysis.valid) {
            return false;
        }
        return scalar(text, plain, analysis);
    }

    // Keys go through here: the simple-key check needs the analysis first.
    bool key_and_value(const json::Member& member, bool flow) {
        const std::string_view key = member.key;
        const Analysis analysis = analyze(key);
        if (!analysis.valid) {
            return false;
        }
        const bool plain = !yaml_plain_reads_as_other_type(key);
        // The emitter measures a key in bytes, a character above U+FFFF by its 3-byte stand-in.
        std::size_t length = key.size();
        // A four-byte character has one lead byte of 0xF0 or more, so one is taken off per
        // character. With 32 of them a key of 128 bytes measures 96.
        for (char c : key) {
            length -= static_cast<unsigned char>(c) >= 0xF0 ? 1 : 0;
        }
        // A key with a line break or more than 128 measured bytes takes the explicit form, with
        // `?` before the key and ':' after it. Its text may then be folded or broken over lines,
        // which the short form does not allow.
        const bool simple = !analysis.multiline && length <= 128;
        if (simple) {
            mapping_context_ = true;
            simple_key_context_ = true;
            if (!scalar(key, plain, analysis)) {
                return false;
            }
            // No space follows the colon here. A scalar or a bracket adds its own, and a block
            // collection starts a new line instead.
            indicator(":", false, false, false);
        } else {
            indicator("?", true, false, !flow);
            mapping_context_ = true;
            simple_key_context_ = false;
            if (!scalar(key, plain, analysis)) {
                return false;
            }
            if (flow) {
                if (column_ > kWidth) {
                    write_indent();
                }
                indicator(":", true, false, false);
            } else {
                write_indent();
                // The colon counts as indentation, so a block mapping as the value can start on
                // the same line, giving `: a: 1`.
                indicator(":", true, false, true);
            }
        }
        return node(member.value, Context{false, false, true, false});
    }

    bool sequence(const json::Array& elements) {
        // Once inside brackets everything below stays in flow style. An empty list takes this way
        // too, since a block list without entries would write nothing at all.
        if (flow_level_ > 0 || !block_ || elements.size() == 0) {
            indicator("[", true, true, false);
            increase_indent(true, false);
            ++flow_level_;
            bool first = true;
            for (const json::Value& element : elements) {
                if (!first) {
                    // The comma is written without a space and the next element adds one, while
                    // '[' already counts as blank. Together that gives `[1, 2]`.
                    indicator(",", false, false, false);
                }
                first = false;
                // The width is checked before an element, not while it is written, so a line can
                // run past the limit by the length of that element.
                if (column_ > kWidth) {
                    write_indent();
                }
                if (!node(element, Context{false, true, false, false})) {
                    return false;
                }
            }
            --flow_level_;
            pop_indent();
            indicator("]", false, false, false);
            return true;
        }
        // A list that is the value of a short key keeps the indent of the key, so its dashes stand
        // directly under it. After an explicit `: ` the line is still all indentation, so the list
        // is indented and starts there. The flag has to be read before the loop, because node()
        // overwrites it for each element.
        increase_indent(false, mapping_context_ && !indention_);
        for (const json::Value& element : elements) {
            write_indent();
            indicator("-", true, false, true);
            if (!node(element, Context{false, true, false, false})) {
                return false;
            }
        }
        pop_indent();
        return true;
    }

    bool mapping(const json::Object& object) {
        std::vector<const json::Member*> sorted;
        // The vector holds pointers into `object`. It stays empty when no sorting is needed, and
        // `member_at` takes that as a sign to use the order of the document.
        if (sort_ && object.size() > 1) {
            sorted = detail::members_in_order(object, true);
        }
        const auto member_at = [&](std::size_t i) -> const json::Member& {
            return sorted.empty() ? object[i] : *sorted[i];
        };
        if (flow_level_ > 0 || !block_ || object.size() == 0) {
            indicator("{", true, true, false);
            increase_indent(true, false);
            ++flow_level_;
            for (std::size_t i = 0; i < object.size(); ++i) {
                if (i > 0) {
                    indicator(",", false, false, false);
                }
                if (column_ > kWidth) {
                    write_indent();
                }
                if (!key_and_value(member_at(i), true)) {
                    return false;
                }
            }
            --flow_level_;
            pop_indent();
            indicator("}", false, false, false);
            return true;
        }
        // Unlike a list, a block mapping below the root is indented by 2 even under a key, since
        // its keys would otherwise read as siblings of that key.
        increase_indent(false, false);
        for (std::size_t i = 0; i < object.size(); ++i) {
            write_indent();
            if (!key_and_value(member_at(i), false)) {
                return false;
            }
        }
        pop_indent();
        return true;
    }

    // The view returned points to a literal, to the value's own string or to a text held for a
    // number, so it has to be consumed before this is called again.
    std::string_view scalar_text(const json::Value& value) {
        switch (value.kind()) {
            case json::Value::Kind::Null:
                return "null";
            case json::Value::Kind::Bool:
                return value.as_bool() ? "true" : "false";
            case json::Value::Kind::Integer:
                number_.clear();
                if (value.integer_fits_int64()) {
                    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so
                    // the conversion cannot run out of room.
                    char digits[24];
                    const auto end = std::to_chars(digits, digits + sizeof digits, value.as_int64()).ptr;
                    number_.append(digits, end);
                } else {
                    // An integer too large for 64 bits is copied from its text, so no digit is
                    // lost.
                    number_.append(value.integer_text());
                }
                return number_;
            case json::Value::Kind::Double:
                return yaml_float_text(value.as_double(), number_);
            case json::Value::Kind::String:
                return value.as_string();
            default:
                return {};
        }
    }

    // Starts from the plain style and moves to a stronger one when something forbids it: first
    // single quotes, then double. `a,b` in a block value is written bare, in a flow list as
    // `'a,b'`, and with a tab in it in double quotes.
    bool scalar(std::string_view text, bool plain_implicit, const Analysis& a) {
        Style style = Style::Plain;
        if (simple_key_context_ && a.multiline) {
            style = Style::Double;
        }
        if (style == Style::Plain) {
            if ((flow_level_ > 0 && !a.flow_plain_allowed) || (flow_level_ == 0 && !a.block_plain_allowed)) {
                style = Style::Single;
            }
            // An empty plain scalar would leave nothing to see between commas or before a colon,
            // so it is written as two quotes there.
            if (text.empty() && (flow_level_ > 0 || simple_key_context_)) {
                style = Style::Single;
            }
            if (!plain_implicit) {
                style = Style::Single;
            }
        }
        if (style == Style::Single && !a.single_quoted_allowed) {
            style = Style::Double;
        }
        // Raised for the length of the scalar so that its continuation lines stand deeper than the
        // surrounding node. This also makes the indent at least 2, which write_indent() relies on
        // after a line break: column 0 is then below the target and no extra break is added.
        increase_indent(true, false);
        const bool allow_breaks = !simple_key_context_;
        switch (style) {
            case Style::Plain:
                write_plain(text, allow_breaks);
                break;
            case Style::Single:
                write_single(text, allow_breaks);
                break;
            case Style::Double:
                write_double(text, allow_breaks);
                break;
        }
        pop_indent();
        return true;
    }

    void write_plain(std::string_view s, bool allow_breaks) {
        if (!whitespace_ && (!s.empty() || flow_level_ > 0)) {
            put(' ');
        }
        bool spaces = false;
        bool breaks = false;
        std::size_t i = 0;
        while (i < s.size()) {
            if (is_space(s, i)) {
                // Replaces one space by a line break, which a reader folds back into one space. A
                // space next to another is kept, because blanks around a folded break are dropped.
                // The test happens at spaces only, so a long word can pass the limit and the break
                // comes at the next single space.
                if (allow_breaks && !spaces && column_ > kWidth && !is_space(s, i + 1)) {
                    write_indent();
                    ++i;
                } else {
                    write_char(s, i);
                }
                spaces = true;
            } else if (is_break(s, i)) {
                write_break_char(s, i, breaks);
                breaks = true;
            } else {
                if (breaks) {
                    write_indent();
                }
                // The characters up to the next space or line break, in one piece.
                std::size_t end = i;
                int characters = 0;
                while (end < s.size()) {
                    const auto b = static_cast<unsigned char>(s[end]);
                    // The lead byte is compared first, so the full break test runs for few bytes.
                    // 0xC2 can start U+0085, and 0xE2 can start U+2028 or U+2029.
                    if (b == ' ' ||
                        ((b == '\n' || b == '\r' || b == 0xC2 || b == 0xE2) && is_break(s, end))) {
                        break;
                    }
                    // Continuation bytes are skipped, so the column grows by one per character, in
                    // step with write_char().
                    characters += (b & 0xC0) != 0x80 ? 1 : 0;
                    ++end;
                }
                out_.append(s.data() + i, end - i);
                column_ += characters;
                i = end;
                indention_ = false;
                spaces = false;
                breaks = false;
            }
        }
        whitespace_ = false;
        indention_ = false;
    }

    // A line break inside a scalar: a '\n' first seen doubles (the reader folds one), others are
    // copied as they are.
    void write_break_char(std::string_view s, std::size_t& i, bool breaks) {
        // For `a`, two line feeds and `b`, the first one writes two breaks and the second writes
        // one. A reader folds away one of the three and gets the two back.
        if (!breaks && at(s, i) == '\n') {
            put_break();
        }
        if (at(s, i) == '\n') {
            put_break();
            ++i;
        } else {
            write_char(s, i);
            column_ = 0;
        }
        // The line is empty now, so the next write_indent() only pads it.
        indention_ = true;
    }

    void write_single(std::string_view s, bool allow_breaks) {
        indicator("'", true, false, false);
        bool spaces = false;
        bool breaks = false;
        std::size_t i = 0;
        while (i < s.size()) {
            if (is_space(s, i)) {
                if (allow_breaks && !spaces && column_ > kWidth && i != 0 && i != s.size() - 1 &&
                    !is_space(s, i + 1)) {
                    write_indent();
                    ++i;
                } else {
                    write_char(s, i);
                }
                spaces = true;
            } else if (is_break(s, i)) {
                write_break_char(s, i, breaks);
                breaks = true;
            } else {
                if (breaks) {
                    write_indent();
                }
                // A quote inside single quotes is written twice: `it's` becomes `'it''s'`.
                if (at(s, i) == '\'') {
                    put('\'');
                }
                write_char(s, i);
                indention_ = false;
                spaces = false;
                breaks = false;
            }
        }
        // When the text ends in a break the closing quote goes on a line of its own, indented like
        // the others. A reader strips that indentation, so it does not become part of the text.
        if (breaks) {
            write_indent();
        }
        indicator("'", false, false, false);
        whitespace_ = false;
        indention_ = false;
    }

    void write_double(std::string_view s, bool allow_breaks) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        indicator("\"", true, false, false);
        bool spaces = false;
        std::size_t i = 0;
        while (i < s.size()) {
            const unsigned char c = at(s, i);
            // Every line break is escaped here, including U+2028 and U+2029, which printable()
            // accepts. The real line breaks in the output therefore come from folding alone.
            if (!printable(s, i) || is_bom(s, i) || is_break(s, i) || c == '"' || c == '\\') {
                const std::size_t w = width(c);
                std::uint32_t value = (c & 0x80) == 0x00   ? c & 0x7Fu
                                      : (c & 0xE0) == 0xC0 ? c & 0x1Fu
                                      : (c & 0xF0) == 0xE0 ? c & 0x0Fu
                                      : (c & 0xF8) == 0xF0 ? c & 0x07u
                                                           : 0u;
                // Each continuation byte adds six bits: C2 85 starts as 0x02 and becomes 0x80 +
                // 0x05 = 0x85, which is written as `\N`.
                for (std::size_t k = 1; k < w; ++k) {
                    value = (value << 6) + (at(s, i + k) & 0x3Fu);
                }
                i += w;
                put('\\');
                switch (value) {
                    case 0x00:
                        put('0');
                        break;
                    case 0x07:
                        put('a');
                        break;
                    case 0x08:
                        put('b');
                        break;
                    case 0x09:
                        put('t');
                        break;
                    case 0x0A:
                        put('n');
                        break;
                    case 0x0B:
                        put('v');
                        break;
                    case 0x0C:
                        put('f');
                        break;
                    case 0x0D:
                        put('r');
                        break;
                    case 0x1B:
                        put('e');
                        break;
                    case 0x22:
                        put('"');
                        break;
                    case 0x5C:
                        put('\\');
                        break;
                    case 0x85:
                        put('N');
                        break;
                    case 0xA0:
                        put('_');
                        break;
                    case 0x2028:
                        put('L');
                        break;
                    case 0x2029:
                        put('P');
                        break;
                    default: {
                        int digits = 8;
                        if (value <= 0xFF) {
                            put('x');
                            digits = 2;
                        } else if (value <= 0xFFFF) {
                            put('u');
                            digits = 4;
                        } else {
                            put('U');
                        }
                        // Writes the hexadecimal digits from the highest down. For 0x7F there are
                        // two digits, so the shifts are 4 and 0 and the output is `\x7F`.
                        for (int k = (digits - 1) * 4; k >= 0; k -= 4) {
                            put(kHex[(value >> k) & 0x0F]);
                        }
                    }
                }
                spaces = false;
            } else if (c == ' ') {
                if (allow_breaks && !spaces && column_ > kWidth && i != 0 && i != s.size() - 1) {
                    write_indent();
                    // Unlike the other styles this one may fold inside a run of spaces. The break
                    // stands for the first space, and the backslash protects the second, which
                    // would otherwise be stripped as indentation. `spaces` then keeps the rest of
                    // the run from being folded.
                    if (is_space(s, i + 1)) {
                        put('\\');
                    }
                    ++i;
                } else {
                    write_char(s, i);
                }
                spaces = true;
            } else {
                write_char(s, i);
                spaces = false;
            }
        }
        indicator("\"", false, false, false);
        whitespace_ = false;
        indention_ = false;
    }

    // Columns are compared with '>', so folding starts when more than 80 characters are on the
    // line. It is a threshold for breaking and not a hard limit.
    static constexpr int kWidth = 80;

    std::string& out_;
    bool block_;
    bool sort_;
    bool astral_allowed_;
    // -1 means that no collection is open yet.
    int indent_ = -1;
    std::vector<int> indents_;
    int flow_level_ = 0;
    // Counts characters since the last line break, not bytes.
    int column_ = 0;
    // True when the last thing written separates by itself, so no further space is needed. It
    // starts true so that the document does not open with a space.
    bool whitespace_ = true;
    // True while the line holds nothing but indentation and markers that count as such. It starts
    // true so that the first write_indent() adds no empty line.
    bool indention_ = true;
    bool mapping_context_ = false;
    bool simple_key_context_ = false;
    std::string number_;
};

}  // namespace

// Returns false when the direct way cannot be taken: the root is a scalar, or a text fails the
// UTF-8 check. `out` is cleared first in either case and may hold a partial document after a
// failure, so its content counts only when the result is true.
bool write_yaml_directly(const json::Value& value, bool block_style, bool sort_keys, std::string& out) {
    const AstralStandIns stand_ins(value);
    out.clear();
    out.reserve(stand_ins.size_estimate());
    return DirectYamlWriter(out, block_style, sort_keys, stand_ins.active()).run(value);
}

}  // namespace morvane::formats::detail
