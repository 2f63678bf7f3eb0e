/*
 * Turns a schema pattern into compiled PCRE2 code and runs it as a yes-or-no search under fixed
 * limits. Regex::compile sends the text through translate, which rewrites ECMAScript forms that
 * PCRE2 reads differently, and keeps either the code or an error text. Regex::search then runs
 * that code with the calling thread's own MatchState, which holds the result buffer and the
 * limits. Copies of a Regex share one Code. After a failed compile search returns Error, so
 * callers look at ok() first.
 */
#include "schema/regex.h"

// Has to be defined before the header is included: it makes the plain pcre2_ names mean the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace morvane::schema {
namespace {

// Limits for one pcre2_match call. The heap limit is counted in KiB, so 64 * 1024 is 64 MiB.
constexpr std::uint32_t kMatchLimit = 2'000'000;
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;
constexpr std::uint32_t kDepthLimit = 100'000;

// One pair of offsets is enough, because search asks whether there is a match and not where. The
// destructor frees both objects, so a MatchState must not be copied.
struct MatchState {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, kMatchLimit);
        pcre2_set_heap_limit(c, kHeapLimitKiB);
        pcre2_set_depth_limit(c, kDepthLimit);
        return c;
    }();
    ~MatchState() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
    }
};

MatchState& state() {
    // PCRE2 writes to the match data, which two threads must not do at once, so each thread gets
    // its own on first use. The compiled code is only read while matching and can be shared.
    thread_local MatchState s;
    return s;
}

// PCRE2 knows the short names of the general categories (\p{L}) and the script names; ECMAScript
// patterns also use the long category names (\p{Letter}) and the "gc=" / "sc=" forms.
std::string_view short_property(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> names[] = {{"Letter", "L"},
                                                                          {"Cased_Letter", "L&"},
                                                                          {"Uppercase_Letter", "Lu"},
                                                                          {"Lowercase_Letter", "Ll"},
                                                                          {"Titlecase_Letter", "Lt"},
                                                                          {"Modifier_Letter", "Lm"},
                                                                          {"Other_Letter", "Lo"},
                                                                          {"Mark", "M"},
                                                                          {"Combining_Mark", "M"},
                                                                          {"Nonspacing_Mark", "Mn"},
                                                                          {"Spacing_Mark", "Mc"},
                                                                          {"Enclosing_Mark", "Me"},
                                                                          {"Number", "N"},
                                                                          {"Decimal_Number", "Nd"},
                                                                          {"digit", "Nd"},
                                                                          {"Letter_Number", "Nl"},
                                                                          {"Other_Number", "No"},
                                                                          {"Punctuation", "P"},
                                                                          {"punct", "P"},
                                                                          {"Connector_Punctuation", "Pc"},
                                                                          {"Dash_Punctuation", "Pd"},
                                                                          {"Open_Punctuation", "Ps"},
                                                                          {"Close_Punctuation", "Pe"},
                                                                          {"Initial_Punctuation", "Pi"},
                                                                          {"Final_Punctuation", "Pf"},
                                                                          {"Other_Punctuation", "Po"},
                                                                          {"Symbol", "S"},
                                                                          {"Math_Symbol", "Sm"},
                                                                          {"Currency_Symbol", "Sc"},
                                                                          {"Modifier_Symbol", "Sk"},
                                                                          {"Other_Symbol", "So"},
                                                                          {"Separator", "Z"},
                                                                          {"Space_Separator", "Zs"},
                                                                          {"Line_Separator", "Zl"},
                                                                          {"Paragraph_Separator", "Zp"},
                                                                          {"Other", "C"},
                                                                          {"Control", "Cc"},
                                                                          {"cntrl", "Cc"},
                                                                          {"Format", "Cf"},
                                                                          {"Surrogate", "Cs"},
                                                                          {"Private_Use", "Co"},
                                                                          {"Unassigned", "Cn"}};
    // At most one prefix is cut off before the lookup: "gc=Letter" becomes "Letter" and then "L",
    // "Script=Greek" becomes "Greek". A name that is not in the table is returned as it is, which
    // leaves the verdict on it to PCRE2.
    for (std::string_view prefix :
         {"General_Category=", "gc=", "Script_Extensions=", "scx=", "Script=", "sc="}) {
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    for (const auto& [long_name, short_name] : names) {
        if (name == long_name) {
            return short_name;
        }
    }
    return name;
}

// ECMAScript's \s: the Unicode white space and line terminators (PCRE2's \s without UCP is ASCII).
constexpr std::string_view kSpaceClass =
    "\\t\\n\\x0B\\f\\r \\xA0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";

// Goes through the pattern once and rewrites just the forms that need it. in_class tells whether
// the position lies inside square brackets, where an expansion has to take another shape.
// "\p{Letter}[]" comes out as "\p{L}(?!)".
std::string translate(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (!in_class && c == '[') {
            // ECMAScript's empty class matches nothing and its negation anything.
            if (pattern.substr(i, 2) == "[]") {
                out += "(?!)";
                ++i;
                continue;
            }
            if (pattern.substr(i, 3) == "[^]") {
                out += "[\\s\\S]";
                i += 2;
                continue;
            }
            in_class = true;
            out.push_back(c);
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') {
                out.push_back('^');
                ++i;
            }
            continue;
        }
        if (in_class && c == ']') {
            in_class = false;
            out.push_back(c);
            continue;
        }
        // A backslash at the very end is copied as it stands, so that PCRE2 rejects it with its
        // own message.
        if (c != '\\' || i + 1 >= pattern.size()) {
            out.push_back(c);
            continue;
        }
        char next = pattern[i + 1];
        if ((next == 'p' || next == 'P') && i + 2 < pattern.size() && pattern[i + 2] == '{') {
            std::size_t close = pattern.find('}', i + 3);
            if (close != std::string_view::npos) {
                out += '\\';
                out += next;
                out += '{';
                out += short_property(pattern.substr(i + 3, close - i - 3));
                out += '}';
                // The loop's ++i then steps past the brace. Without a closing brace the escape
                // falls through and is copied unchanged.
                i = close;
                continue;
            }
        }
        if (next == 's') {
            // Within a class the list is added bare, since it already stands between brackets:
            // "[\s,]" needs the list followed by a comma.
            out += in_class ? std::string(kSpaceClass) : "[" + std::string(kSpaceClass) + "]";
            ++i;
            continue;
        }
        if (next == 'S' && !in_class) {
            out += "[^" + std::string(kSpaceClass) + "]";
            ++i;
            continue;
        }
        // Both characters are copied together. Otherwise the bracket in "\[" would open a class,
        // and the second backslash of "\\" would start an escape of its own.
        out.push_back(c);
        out.push_back(next);
        ++i;
    }
    return out;
}

}  // namespace

// Owns the compiled code. Copies of a Regex share it through code_, and it is freed with the last
// of them.
struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

Regex Regex::compile(std::string_view pattern) {
    Regex r;
    r.pattern_ = std::string(pattern);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // A pattern with parentheses nested more than 250 deep becomes a compile error instead of a
    // deep recursion in the compiler.
    pcre2_set_parens_nest_limit(context, 250);
    const std::string translated = translate(pattern);
    // PCRE2_MATCH_UNSET_BACKREF lets a back reference to a group that took no part match the empty
    // string, as ECMAScript does.
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                      PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF, &error,
                      &offset, context);
    pcre2_compile_context_free(context);
    if (!code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(error, buffer, sizeof buffer);
        r.error_ = reinterpret_cast<const char*>(buffer);
        r.error_ += " at offset " + std::to_string(offset);
        return r;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is absent
    r.code_ = std::make_shared<Code>();
    r.code_->code = code;
    return r;
}

Regex::Result Regex::search(std::string_view text) const {
    if (!code_) {
        return Result::Error;
    }
    MatchState& s = state();
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, s.data,
                         s.context);
    // JIT code runs on a small stack of its own and gives up when that is full. The interpreter
    // does not use that stack, so the same match can still finish there, under the same context
    // and its limits.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, PCRE2_NO_JIT,
                         s.data, s.context);
    }
    // 0 also means a match: one pair of offsets cannot hold the groups of a pattern like "(a)b".
    if (rc >= 0) {
        return Result::Match;
    }
    return rc == PCRE2_ERROR_NOMATCH ? Result::NoMatch : Result::Error;
}

}  // namespace morvane::schema
