/*
 * Translates I-Regexp syntax into PCRE2 syntax and runs the result. Translator is a recursive
 * descent over the grammar: regexp() reads alternatives, branch() a row of atoms with optional
 * quantifiers, and the methods append to out_ as they move pos_, returning false at the first
 * thing outside the grammar. After a false both are half done, and run() gives up the output.
 * IRegexp::compile() anchors the translation for WholeText, hands it to PCRE2 and keeps the
 * compiled code with its match limits in a shared Code, which matches() reads.
 */
#include "query/iregexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdio>

namespace morvane::query {

namespace {

// Decodes one UTF-8 character at p (the text is the pattern, taken from a JSON string).
std::uint32_t decode(std::string_view s, std::size_t& p) {
    // The lead byte gives the length and the top bits, and each following byte adds six: 0xC3 0xA9
    // gives 3 << 6 | 0x29 = 0xE9. A sequence cut off by the end of the text moves p past the end,
    // which makes the translation fail, as run() wants pos_ equal to the size.
    auto c = static_cast<unsigned char>(s[p]);
    int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i < n && p + static_cast<std::size_t>(i) < s.size(); ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[p + static_cast<std::size_t>(i)]) & 0x3F);
    }
    p += static_cast<std::size_t>(n);
    return cp;
}

void literal(std::string& out, std::uint32_t cp) {
    char buffer[16];
    // Ordinary characters are written as hex escapes, 'a' as \x{61}, so a character that means
    // something to PCRE2 but nothing in an I-Regexp cannot turn into syntax.
    std::snprintf(buffer, sizeof buffer, "\\x{%x}", cp);
    out += buffer;
}

class Translator {
public:
    explicit Translator(std::string_view p) : p_(p) {}

    std::optional<std::string> run() {
        // Stopping early is a failure too: for "a)b" regexp() returns true at the ')', although no
        // group was opened.
        if (!regexp(0) || pos_ != p_.size()) {
            return std::nullopt;
        }
        return out_;
    }

private:
    std::string_view p_;
    std::size_t pos_ = 0;
    std::string out_;

    bool at_end() const { return pos_ >= p_.size(); }
    char cur() const { return p_[pos_]; }

    bool regexp(int depth) {
        // Bounds the recursion, at one level per open group: the 101st nested '(' is refused.
        if (depth > 100) {
            return false;
        }
        if (!branch(depth)) {
            return false;
        }
        while (!at_end() && cur() == '|') {
            ++pos_;
            out_ += '|';
            if (!branch(depth)) {
                return false;
            }
        }
        return true;
    }

    bool branch(int depth) {
        while (!at_end() && cur() != '|' && cur() != ')') {
            if (!atom(depth) || !quantifier()) {
                return false;
            }
        }
        return true;
    }

    bool quantifier() {
        if (at_end()) {
            return true;
        }
        char c = cur();
        // An atom takes one quantifier. In "a*?" the '?' is left for atom(), which refuses it, so
        // PCRE2's lazy and possessive forms do not get through.
        if (c == '*' || c == '+' || c == '?') {
            out_ += c;
            ++pos_;
            return true;
        }
        if (c != '{') {
            return true;
        }
        std::size_t p = pos_ + 1;
        auto digits = [&](std::string& into) {
            std::size_t start = p;
            while (p < p_.size() && p_[p] >= '0' && p_[p] <= '9') {
                ++p;
            }
            into = std::string(p_.substr(start, p - start));
            return p > start;
        };
        std::string low, high;
        // The lower bound is required: "{2}", "{2,}" and "{2,5}" pass, "{,5}" does not. Reversed
        // bounds such as "{5,2}" are copied as they stand and fail later in pcre2_compile().
        if (!digits(low)) {
            return false;
        }
        std::string text = "{" + low;
        if (p < p_.size() && p_[p] == ',') {
            ++p;
            text += ',';
            if (digits(high)) {
                text += high;
            }
        }
        if (p >= p_.size() || p_[p] != '}') {
            return false;
        }
        out_ += text + "}";
        pos_ = p + 1;
        return true;
    }

    // A category name after \p or \P.
    bool category() {
        if (at_end() || cur() != '{') {
            return false;
        }
        std::size_t close = p_.find('}', pos_);
        if (close == std::string_view::npos) {
            return false;
        }
        std::string_view name = p_.substr(pos_ + 1, close - pos_ - 1);
        static constexpr std::string_view kValid[] = {"L",  "Ll", "Lm", "Lo", "Lt", "Lu", "M",  "Mc", "Me",
                                                      "Mn", "N",  "Nd", "Nl", "No", "P",  "Pc", "Pd", "Pe",
                                                      "Pf", "Pi", "Po", "Ps", "Z",  "Zl", "Zp", "Zs", "S",
                                                      "Sc", "Sk", "Sm", "So", "C",  "Cc", "Cf", "Cn", "Co"};
        bool known = false;
        for (std::string_view v : kValid) {
            known = known || v == name;
        }
        if (!known) {
            // PCRE2 knows more names than the list, scripts such as Greek among them; they are
            // refused here before they reach it.
            return false;
        }
        out_ += '{';
        out_ += name;
        out_ += '}';
        pos_ = close + 1;
        return true;
    }

    // After a backslash: a single-character escape (as a literal) or a category escape.
    bool escape(bool& was_class) {
        // Tells char_class() whether a category was read, since a category cannot be the end of a
        // range. atom() does not look at it.
        was_class = false;
        if (at_end()) {
            return false;
        }
        char c = cur();
        ++pos_;
        switch (c) {
            case 'n':
                literal(out_, '\n');
                return true;
            case 'r':
                literal(out_, '\r');
                return true;
            case 't':
                literal(out_, '\t');
                return true;
            case '(':
            case ')':
            case '*':
            case '+':
            case '-':
            case '.':
            case '?':
            case '[':
            case '\\':
            case ']':
            case '^':
            case '{':
            case '|':
            case '}':
                literal(out_, static_cast<unsigned char>(c));
                return true;
            case 'p':
            case 'P':
                was_class = true;
                out_ += '\\';
                out_ += c;
                return category();
            default:
                return false;
        }
    }

    bool atom(int depth) {
        char c = cur();
        switch (c) {
            case '(':
                ++pos_;
                out_ += "(?:";
                if (!regexp(depth + 1) || at_end() || cur() != ')') {
                    return false;
                }
                ++pos_;
                out_ += ')';
                return true;
            case '.':
                ++pos_;
                out_ += "[^\\n\\r]";
                return true;
            case '^':
                // Taken as anchors, as common implementations do: at the start and the end of the text.
                ++pos_;
                out_ += "\\A";
                return true;
            case '$':
                ++pos_;
                out_ += "\\z";
                return true;
            case '\\': {
                ++pos_;
                bool was_class = false;
                return escape(was_class);
            }
            case '[':
                return char_class();
            case ')':
            case '*':
            case '+':
            case '?':
            case ']':
            case '{':
            case '|':
            case '}':
                return false;
            default:
                literal(out_, decode(p_, pos_));
                return true;
        }
    }

    // One character of a class: a literal or single-character escape (false for a category).
    bool class_char(bool& is_category) {
        is_category = false;
        char c = cur();
        if (c == '\\') {
            ++pos_;
            return escape(is_category);
        }
        if (c == '[' || c == ']' || c == '-') {
            return false;
        }
        literal(out_, decode(p_, pos_));
        return true;
    }

    bool char_class() {
        ++pos_;  // '['
        out_ += '[';
        if (!at_end() && cur() == '^') {
            out_ += '^';
            ++pos_;
        }
        bool first = true;
        for (;;) {
            if (at_end()) {
                return false;
            }
            char c = cur();
            // A ']' right after "[" or "[^" does not close the class. It falls to class_char(),
            // which refuses it, so an empty class is an error.
            if (c == ']' && !first) {
                ++pos_;
                out_ += ']';
                return true;
            }
            if (c == '-') {
                // Only first or last in the class.
                if (first || (pos_ + 1 < p_.size() && p_[pos_ + 1] == ']')) {
                    literal(out_, '-');
                    ++pos_;
                    first = false;
                    continue;
                }
                return false;
            }
            bool is_category = false;
            if (!class_char(is_category)) {
                return false;
            }
            first = false;
            // A '-' behind a single character makes a range unless ']' comes next: "[a-z]" is a
            // range, "[a-]" ends in a literal '-'. The range's '-' is written bare and a literal
            // one as \x{2d}, so PCRE2 cannot confuse the two. Reversed ends, as in "[z-a]", are
            // left for pcre2_compile() to refuse.
            if (!is_category && !at_end() && cur() == '-' && pos_ + 1 < p_.size() && p_[pos_ + 1] != ']') {
                ++pos_;
                out_ += '-';
                bool second_category = false;
                if (!class_char(second_category) || second_category) {
                    return false;
                }
            }
        }
    }
};

}  // namespace

std::optional<std::string> iregexp_to_pcre(std::string_view pattern) {
    return Translator(pattern).run();
}

struct IRegexp::Code {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    // Both pointers may still be null, as when compile() gives up on a pattern PCRE2 refuses;
    // PCRE2's free functions accept that.
    ~Code() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

std::optional<IRegexp> IRegexp::compile(std::string_view pattern, Mode mode) {
    std::optional<std::string> translated = iregexp_to_pcre(pattern);
    if (!translated) {
        return std::nullopt;
    }
    // The group holds the alternatives together. Without it "a|b" would tie \A to the a and \z to
    // the b, and "ax" would match.
    std::string full = mode == Mode::WholeText ? "\\A(?:" + *translated + ")\\z" : *translated;
    int error = 0;
    PCRE2_SIZE offset = 0;
    auto code = std::make_shared<Code>();
    code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(full.data()), full.size(),
                               PCRE2_UTF | PCRE2_UCP | PCRE2_DOTALL, &error, &offset, nullptr);
    if (!code->code) {
        return std::nullopt;
    }
    // The result is not checked: where JIT is not available, pcre2_match() interprets the same
    // code.
    pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE);
    code->context = pcre2_match_context_create(nullptr);
    // A match that reaches a limit ends with a negative code from pcre2_match(), which matches()
    // reports as false.
    pcre2_set_match_limit(code->context, 1000000);
    pcre2_set_depth_limit(code->context, 10000);
    return IRegexp(std::move(code));
}

bool IRegexp::matches(std::string_view text) const {
    // Match data is made anew for each call and the compiled code is only read, so copies of an
    // IRegexp can share one Code. pcre2_match() gives 0 or more for a match and a negative number
    // for no match and for errors alike.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data,
                         code_->context);
    pcre2_match_data_free(data);
    return rc >= 0;
}

}  // namespace morvane::query
