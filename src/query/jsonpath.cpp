/*
 * Parses a JSONPath query into a tree and runs it over a JSON value. Parser is a recursive descent
 * over bytes that throws ParseFailure at the first error; it also checks the type rules of
 * filters, so that evaluation can rely on them. Evaluator then carries a list of nodes from
 * segment to segment, with test() and value_of() judging the candidates of a filter. A node does
 * not store its path: it holds an index into links_, a table of steps that point back to the root,
 * which path_of() follows once the selection is done.
 */
#include "query/jsonpath.h"

#include "query/iregexp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

namespace morvane::query {

using json::Value;

namespace {

// 2^53 - 1 is 9007199254740991; up to there a double holds integers exactly. integer() refuses an
// index, slice bound or step beyond it, which also keeps the sums in slice() far from the 64-bit
// limits.
constexpr std::int64_t kMaxExactInt = (std::int64_t{1} << 53) - 1;
constexpr int kMaxNesting = 200;  // of parentheses, filters and function calls in one query

enum class Fn { Length, Count, Match, Search, Value };
enum class FnType { Value, Logical, Nodes };
enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge };

struct Expr;

struct Slice {
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
    std::int64_t step = 1;
};

// kind decides which of the other fields counts; the rest keep their defaults. As Name is the
// default kind, the parser just fills in name for a member. filter is shared, so copying a
// selector does not copy the expression tree.
struct Selector {
    enum class Kind { Name, Wildcard, Index, Slice, Filter } kind = Kind::Name;
    std::string name;
    std::int64_t index = 0;
    Slice slice;
    std::shared_ptr<const Expr> filter;
};

struct Segment {
    bool descendant = false;
    std::vector<Selector> selectors;
};

struct Query {
    bool relative = false;
    std::vector<Segment> segments;
    // True when the query can select one node at most, which the direct walk in
    // Evaluator::singular() needs. "$.a[0]" passes; "$..a", "$[0,1]" and "$[0:1]" do not, even
    // where they would find a single node. A bare "@" or "$" has no segments and passes too, as
    // all_of() over nothing is true.
    bool singular() const {
        return std::all_of(segments.begin(), segments.end(), [](const Segment& s) {
            return !s.descendant && s.selectors.size() == 1 &&
                   (s.selectors[0].kind == Selector::Kind::Name ||
                    s.selectors[0].kind == Selector::Kind::Index);
        });
    }
};

// A node of a filter's tree, with kind telling which fields hold something. A fresh Expr is a
// Literal with a default Value, and that is what primary() returns for the word null.
struct Expr {
    enum class Kind { Or, And, Not, Compare, Query, Function, Literal } kind = Kind::Literal;
    std::vector<std::shared_ptr<const Expr>> operands;  // Or, And, Not, Compare, Function arguments
    CompareOp op = CompareOp::Eq;
    Query query;
    Fn fn = Fn::Length;
    std::optional<IRegexp> regexp;  // match/search with a literal pattern, compiled once
    bool regexp_invalid = false;    // the literal pattern is no I-Regexp
    Value literal;
};

// Reads fn alone, so the answer means something just for an Expr of kind Function; the callers
// test kind first.
FnType result_type(const Expr& e) {
    switch (e.fn) {
        case Fn::Match:
        case Fn::Search:
            return FnType::Logical;
        default:
            return FnType::Value;
    }
}

struct ParseFailure {
    std::string description;
    std::size_t offset;  // bytes
};

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Query parse_query() {
        if (at_end() || cur() != '$') {
            fail("a query starts with '$'");
        }
        ++pos_;
        Query q = segments(false);
        if (!at_end()) {
            fail("unexpected character");
        }
        return q;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int nesting_ = 0;

    [[noreturn]] void fail(std::string description) { fail_at(std::move(description), pos_); }
    [[noreturn]] void fail_at(std::string description, std::size_t at) {
        throw ParseFailure{std::move(description), at};
    }
    bool at_end() const { return pos_ >= s_.size(); }
    char cur() const { return s_[pos_]; }
    // Gives '\0' past the end, so callers can look for "||" or a following digit without a length
    // check of their own.
    char peek(std::size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
    void blanks() {
        while (!at_end() && (cur() == ' ' || cur() == '\t' || cur() == '\n' || cur() == '\r')) {
            ++pos_;
        }
    }
    void expect(char c, const char* what) {
        if (at_end() || cur() != c) {
            fail(what);
        }
        ++pos_;
    }

    struct NestingGuard {
        Parser& p;
        // Counts the depth while the guard lives, so that returning early brings the count down
        // again. selector() holds one for '?', and basic() and function() hold one per call:
        // "?(@.a)" reaches 3, for the filter, the parenthesis and the test inside it. This bounds
        // the parser's recursion and with it the depth of the tree that test() and value_of() walk
        // later.
        explicit NestingGuard(Parser& parser) : p(parser) {
            if (++p.nesting_ > kMaxNesting) {
                p.fail("the query is nested too deeply");
            }
        }
        ~NestingGuard() { --p.nesting_; }
    };

    static bool name_first(unsigned char c) {
        // Bytes from 0x80 up count as letters, so a UTF-8 name can follow a dot without being
        // decoded. Digits may continue a name but not start it: "$.1a" is refused.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
    }
    static bool name_char(unsigned char c) { return name_first(c) || (c >= '0' && c <= '9'); }

    Query segments(bool relative) {
        Query q;
        q.relative = relative;
        for (;;) {
            // Blanks are accepted between segments, but given back when no segment follows. In a
            // filter the caller then reads them itself; at the end of the whole query they are
            // left over, so "$.a " fails at position 3.
            std::size_t save = pos_;
            blanks();
            if (at_end() || (cur() != '[' && cur() != '.')) {
                pos_ = save;
                return q;
            }
            q.segments.push_back(segment());
        }
    }

    Segment segment() {
        Segment seg;
        if (cur() == '[') {
            seg.selectors = bracketed();
            return seg;
        }
        ++pos_;  // '.'
        // After one dot a name or '*' has to follow at once; after two, '[' may come as well. So
        // "$.[0]" and "$. a" fail, while "$..[0]" is fine.
        if (!at_end() && cur() == '.') {
            ++pos_;
            seg.descendant = true;
            if (!at_end() && cur() == '[') {
                seg.selectors = bracketed();
                return seg;
            }
        }
        if (at_end()) {
            fail("expected a member name or '*'");
        }
        if (cur() == '*') {
            ++pos_;
            Selector sel;
            sel.kind = Selector::Kind::Wildcard;
            seg.selectors.push_back(std::move(sel));
            return seg;
        }
        if (!name_first(static_cast<unsigned char>(cur()))) {
            fail("expected a member name or '*'");
        }
        std::size_t start = pos_;
        while (!at_end() && name_char(static_cast<unsigned char>(cur()))) {
            ++pos_;
        }
        Selector sel;
        sel.name = std::string(s_.substr(start, pos_ - start));
        seg.selectors.push_back(std::move(sel));
        return seg;
    }

    std::vector<Selector> bracketed() {
        ++pos_;  // '['
        std::vector<Selector> selectors;
        for (;;) {
            blanks();
            // An empty "[]" and a comma before the closing bracket both fail in this call, which
            // finds ']' where a selector should start.
            selectors.push_back(selector());
            blanks();
            if (at_end()) {
                fail("expected ']'");
            }
            if (cur() == ',') {
                ++pos_;
                continue;
            }
            expect(']', "expected ',' or ']'");
            return selectors;
        }
    }

    Selector selector() {
        if (at_end()) {
            fail("expected a selector");
        }
        Selector sel;
        char c = cur();
        if (c == '\'' || c == '"') {
            sel.name = string_literal();
            return sel;
        }
        if (c == '*') {
            ++pos_;
            sel.kind = Selector::Kind::Wildcard;
            return sel;
        }
        if (c == '?') {
            ++pos_;
            blanks();
            NestingGuard guard(*this);
            sel.kind = Selector::Kind::Filter;
            sel.filter = logical_or();
            return sel;
        }
        if (c == '-' || (c >= '0' && c <= '9') || c == ':') {
            // A leading number is an index until a ':' shows up behind it, so it is read first and
            // judged afterwards. "[1:5:2]" gives start 1, end 5 and step 2; "[::-1]" sets the step
            // alone. A bound left out stays empty instead of becoming a number, because its
            // default depends on the sign of the step, which slice() sorts out.
            std::optional<std::int64_t> first;
            if (c != ':') {
                first = integer();
            }
            std::size_t save = pos_;
            blanks();
            if (at_end() || cur() != ':') {
                pos_ = save;
                if (!first) {
                    fail("expected a selector");
                }
                sel.kind = Selector::Kind::Index;
                sel.index = *first;
                return sel;
            }
            ++pos_;
            sel.kind = Selector::Kind::Slice;
            sel.slice.start = first;
            blanks();
            if (!at_end() && (cur() == '-' || (cur() >= '0' && cur() <= '9'))) {
                sel.slice.end = integer();
                blanks();
            }
            if (!at_end() && cur() == ':') {
                ++pos_;
                blanks();
                if (!at_end() && (cur() == '-' || (cur() >= '0' && cur() <= '9'))) {
                    sel.slice.step = integer();
                }
            }
            return sel;
        }
        fail("expected a selector");
    }

    std::int64_t integer() {
        std::size_t start = pos_;
        bool negative = false;
        if (cur() == '-') {
            negative = true;
            ++pos_;
        }
        if (at_end() || cur() < '0' || cur() > '9') {
            fail("expected a digit");
        }
        // Refuses "-0" and "007" but takes a lone "0". number_literal() differs here: a number in
        // a filter may be "-0".
        if (cur() == '0' && (negative || (peek(1) >= '0' && peek(1) <= '9'))) {
            fail_at("an integer has no leading zeros and no minus zero", start);
        }
        std::int64_t value = 0;
        while (!at_end() && cur() >= '0' && cur() <= '9') {
            // The range is tested after each digit. The value before it is at most
            // 9007199254740991, and ten times that plus 9 still fits in 64 bits, so the sum cannot
            // overflow before the test sees it.
            value = value * 10 + (cur() - '0');
            if (value > kMaxExactInt) {
                fail_at("the integer is out of range", start);
            }
            ++pos_;
        }
        return negative ? -value : value;
    }

    // Spreads the code point over a lead byte and continuation bytes with six bits each. U+00E9 is
    // below 0x800 and becomes 0xC3 0xA9: 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29. Surrogates must
    // be paired up before the call, since a lone one would be written as three bytes without
    // complaint.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::uint32_t hex4() {
        // The length is checked up front, so cur() stays in range in the loop. pos_ moves digit by
        // digit, so an error points at the character that is no digit.
        if (pos_ + 4 > s_.size()) {
            fail("expected four hexadecimal digits");
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = cur();
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) {
                fail("expected four hexadecimal digits");
            }
            v = v * 16 + static_cast<std::uint32_t>(d);
            ++pos_;
        }
        return v;
    }

    std::string string_literal() {
        const char quote = cur();
        ++pos_;
        std::string out;
        for (;;) {
            if (at_end()) {
                fail("unterminated string");
            }
            const char c = cur();
            if (c == quote) {
                ++pos_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character in a string");
            }
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            ++pos_;
            if (at_end()) {
                fail("unterminated string");
            }
            const char e = cur();
            ++pos_;
            switch (e) {
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case '/':
                    out += '/';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case 'u': {
                    // The offset of the backslash, since pos_ already stands behind the 'u'.
                    // Surrogate errors are reported there, at the start of the first escape.
                    std::size_t at = pos_ - 2;
                    std::uint32_t cp = hex4();
                    if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        fail_at("unpaired surrogate escape", at);
                    }
                    // A high surrogate needs its low half directly behind it, as another escape.
                    // For D83D and DE00 the high half gives 0x3D << 10 = 0xF400 and the low half
                    // 0x200; with 0x10000 added that is U+1F600.
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (peek(0) != '\\' || peek(1) != 'u') {
                            fail_at("unpaired surrogate escape", at);
                        }
                        pos_ += 2;
                        std::uint32_t low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            fail_at("unpaired surrogate escape", at);
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:
                    // The one quote that can be escaped is the kind that encloses the string. The
                    // other kind needs no escape, and a backslash before it is an error.
                    if (e == quote) {
                        out += e;
                        break;
                    }
                    fail_at("invalid escape", pos_ - 2);
            }
        }
    }

    // Filter expressions.
    std::shared_ptr<const Expr> logical_or() {
        // "||" binds loosest: "@.a || @.b && @.c" becomes an Or of @.a and an And, because
        // logical_and() has read the "&&" part before the loop looks on. A chain stays flat in one
        // list of operands, and a single operand is returned as it is, without an Or around it.
        auto first = logical_and();
        std::vector<std::shared_ptr<const Expr>> operands{first};
        for (;;) {
            std::size_t save = pos_;
            blanks();
            if (peek(0) == '|' && peek(1) == '|') {
                pos_ += 2;
                blanks();
                operands.push_back(logical_and());
            } else {
                pos_ = save;
                break;
            }
        }
        if (operands.size() == 1) {
            return first;
        }
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::Or;
        e->operands = std::move(operands);
        return e;
    }

    std::shared_ptr<const Expr> logical_and() {
        auto first = basic();
        std::vector<std::shared_ptr<const Expr>> operands{first};
        for (;;) {
            // Blanks read in search of "&&" are given back when there is none, so logical_or()
            // starts its own search for "||" from the same place.
            std::size_t save = pos_;
            blanks();
            if (peek(0) == '&' && peek(1) == '&') {
                pos_ += 2;
                blanks();
                operands.push_back(basic());
            } else {
                pos_ = save;
                break;
            }
        }
        if (operands.size() == 1) {
            return first;
        }
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::And;
        e->operands = std::move(operands);
        return e;
    }

    std::shared_ptr<const Expr> basic() {
        NestingGuard guard(*this);
        if (at_end()) {
            fail("expected an expression");
        }
        // '!' applies to a parenthesis or to a single test, not to a comparison. In "!@.a == 1"
        // the Not ends after "@.a", and the "==" left over makes a caller fail; the form that
        // parses is "!(@.a == 1)".
        if (cur() == '!') {
            ++pos_;
            blanks();
            std::shared_ptr<const Expr> inner;
            if (!at_end() && cur() == '(') {
                inner = parenthesized();
            } else {
                std::size_t at = pos_;
                inner = primary();
                check_test(*inner, at);
            }
            auto e = std::make_shared<Expr>();
            e->kind = Expr::Kind::Not;
            e->operands = {inner};
            return e;
        }
        if (cur() == '(') {
            return parenthesized();
        }
        const std::size_t at = pos_;
        auto left = primary();
        std::size_t save = pos_;
        blanks();
        // Whether primary() has read a test or the left side of a comparison shows when an
        // operator follows, so the type check waits until here. "@[*]" alone is a valid test, but
        // "@[*] == 1" is refused, with the error placed at the start of the left side.
        if (std::optional<CompareOp> op = comparison_op()) {
            check_comparable(*left, at);
            blanks();
            const std::size_t right_at = pos_;
            auto right = primary();
            check_comparable(*right, right_at);
            auto e = std::make_shared<Expr>();
            e->kind = Expr::Kind::Compare;
            e->op = *op;
            e->operands = {left, right};
            return e;
        }
        pos_ = save;
        check_test(*left, at);
        return left;
    }

    std::shared_ptr<const Expr> parenthesized() {
        ++pos_;  // '('
        blanks();
        auto inner = logical_or();
        blanks();
        expect(')', "expected ')'");
        return inner;
    }

    std::optional<CompareOp> comparison_op() {
        char a = peek(0), b = peek(1);
        if (a == '=' && b == '=') {
            pos_ += 2;
            return CompareOp::Eq;
        }
        if (a == '!' && b == '=') {
            pos_ += 2;
            return CompareOp::Ne;
        }
        if (a == '<') {
            pos_ += b == '=' ? 2 : 1;
            return b == '=' ? CompareOp::Le : CompareOp::Lt;
        }
        if (a == '>') {
            pos_ += b == '=' ? 2 : 1;
            return b == '=' ? CompareOp::Ge : CompareOp::Gt;
        }
        return std::nullopt;
    }

    void check_comparable(const Expr& e, std::size_t at) {
        // A comparison takes one value from each side, and value_of() gets it from a query by the
        // direct walk, which needs a singular one. match() and search() give true or false and no
        // value, so they are refused as well.
        if (e.kind == Expr::Kind::Query && !e.query.singular()) {
            fail_at("a query compared must select at most one node", at);
        }
        if (e.kind == Expr::Kind::Function && result_type(e) != FnType::Value) {
            fail_at("this function gives no value to compare", at);
        }
    }

    void check_test(const Expr& e, std::size_t at) {
        // A query alone asks whether it selects something, and match() and search() are tests
        // already. A literal, or a function that gives a value, has to be part of a comparison.
        if (e.kind == Expr::Kind::Literal) {
            fail_at("a literal on its own is no test", at);
        }
        if (e.kind == Expr::Kind::Function && result_type(e) == FnType::Value) {
            fail_at("this function gives a value, not a test", at);
        }
    }

    // A literal, a query or a function call.
    std::shared_ptr<const Expr> primary() {
        if (at_end()) {
            fail("expected a value, a query or a function");
        }
        auto e = std::make_shared<Expr>();
        const char c = cur();
        if (c == '@' || c == '$') {
            ++pos_;
            e->kind = Expr::Kind::Query;
            e->query = segments(c == '@');
            return e;
        }
        if (c == '\'' || c == '"') {
            e->literal = Value(string_literal());
            return e;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            e->literal = number_literal();
            return e;
        }
        if (c >= 'a' && c <= 'z') {
            std::size_t start = pos_;
            while (!at_end() &&
                   ((cur() >= 'a' && cur() <= 'z') || cur() == '_' || (cur() >= '0' && cur() <= '9'))) {
                ++pos_;
            }
            std::string_view word = s_.substr(start, pos_ - start);
            // A '(' directly behind the word makes it a function name, so even "true(" goes to
            // function() and fails there as unknown. With a blank between, as in "length (@.a)",
            // it is treated as a plain word and refused.
            if (at_end() || cur() != '(') {
                if (word == "true" || word == "false") {
                    e->literal = Value(word == "true");
                    return e;
                }
                if (word == "null") {
                    return e;
                }
                fail_at("unknown word", start);
            }
            return function(word, start);
        }
        fail("expected a value, a query or a function");
    }

    Value number_literal() {
        std::size_t start = pos_;
        if (cur() == '-') {
            ++pos_;
        }
        if (at_end() || cur() < '0' || cur() > '9') {
            fail("expected a digit");
        }
        if (cur() == '0' && peek(1) >= '0' && peek(1) <= '9') {
            fail("a number has no leading zeros");
        }
        while (!at_end() && cur() >= '0' && cur() <= '9') {
            ++pos_;
        }
        bool fractional = false;
        if (!at_end() && cur() == '.') {
            fractional = true;
            ++pos_;
            if (at_end() || cur() < '0' || cur() > '9') {
                fail("expected a digit");
            }
            while (!at_end() && cur() >= '0' && cur() <= '9') {
                ++pos_;
            }
        }
        if (!at_end() && (cur() == 'e' || cur() == 'E')) {
            fractional = true;
            ++pos_;
            if (!at_end() && (cur() == '+' || cur() == '-')) {
                ++pos_;
            }
            if (at_end() || cur() < '0' || cur() > '9') {
                fail("expected a digit");
            }
            while (!at_end() && cur() >= '0' && cur() <= '9') {
                ++pos_;
            }
        }
        std::string text(s_.substr(start, pos_ - start));
        // Without a fraction or an exponent the digits are handed on as text, so a long integer
        // does not pass through a double here. "1e3" counts as fractional and becomes the double
        // 1000.
        if (!fractional) {
            return Value::integer_from_text(text);
        }
        return Value(std::strtod(text.c_str(), nullptr));
    }

    std::shared_ptr<const Expr> function(std::string_view name, std::size_t at) {
        NestingGuard guard(*this);
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::Function;
        std::size_t arity = 1;
        if (name == "length") {
            e->fn = Fn::Length;
        } else if (name == "count") {
            e->fn = Fn::Count;
        } else if (name == "value") {
            e->fn = Fn::Value;
        } else if (name == "match") {
            e->fn = Fn::Match;
            arity = 2;
        } else if (name == "search") {
            e->fn = Fn::Search;
            arity = 2;
        } else {
            fail_at("unknown function '" + std::string(name) + "'", at);
        }
        ++pos_;  // '('
        blanks();
        std::vector<std::shared_ptr<const Expr>> args;
        if (!at_end() && cur() == ')') {
            ++pos_;
        } else {
            for (;;) {
                const std::size_t arg_at = pos_;
                // Arguments come from primary(), so a comparison or "&&" inside a call is not read
                // as part of the argument: it meets the test for ',' or ')' below and fails.
                auto arg = primary();
                blanks();
                if (at_end() || (cur() != ',' && cur() != ')')) {
                    fail("a function argument is a value or a query");
                }
                check_argument(*e, *arg, arg_at);
                args.push_back(arg);
                if (cur() == ')') {
                    ++pos_;
                    break;
                }
                ++pos_;
                blanks();
            }
        }
        if (args.size() != arity) {
            fail_at("function '" + std::string(name) + "' takes " + std::to_string(arity) + " argument" +
                        (arity == 1 ? "" : "s"),
                    at);
        }
        // A literal pattern is the same for each node tested, so it is compiled once, at parse
        // time. One that is no I-Regexp does not fail the parse: regexp_invalid is set and
        // regex_test() answers false. A literal that is no string, as in match(@.a, 5), is left
        // for regex_test() to turn down.
        if ((e->fn == Fn::Match || e->fn == Fn::Search) && args[1]->kind == Expr::Kind::Literal &&
            args[1]->literal.is_string()) {
            e->regexp =
                IRegexp::compile(args[1]->literal.as_string(),
                                 e->fn == Fn::Match ? IRegexp::Mode::WholeText : IRegexp::Mode::Anywhere);
            e->regexp_invalid = !e->regexp;
        }
        e->operands = std::move(args);
        return e;
    }

    void check_argument(const Expr& fn, const Expr& arg, std::size_t at) {
        // count() and value() work on nodes and take a query of whatever shape; call() then reads
        // operands[0]->query without looking at the kind again. The other functions work on
        // values: a literal, a singular query, or a function that gives a value, as in
        // length(value(@..a)).
        const bool wants_nodes = fn.fn == Fn::Count || fn.fn == Fn::Value;
        if (wants_nodes) {
            if (arg.kind != Expr::Kind::Query) {
                fail_at("this function takes a query", at);
            }
            return;
        }
        if (arg.kind == Expr::Kind::Query && !arg.query.singular()) {
            fail_at("this function takes a query that selects at most one node", at);
        }
        if (arg.kind == Expr::Kind::Function && result_type(arg) != FnType::Value) {
            fail_at("this function takes a value", at);
        }
    }
};

// A value in a filter: nothing, or a value in the document, or one computed.
struct Val {
    bool nothing = true;
    // Points into the document or at a literal in the parsed tree. Both outlive the filter test,
    // so values that already exist are not copied; own is for computed ones. An empty Val is not
    // JSON null: "@.a == null" is false for a node without a member a.
    const Value* ref = nullptr;
    Value own;
    const Value& get() const { return ref ? *ref : own; }
    static Val of(const Value* v) {
        Val r;
        r.nothing = false;
        r.ref = v;
        return r;
    }
    static Val computed(Value v) {
        Val r;
        r.nothing = false;
        r.own = std::move(v);
        return r;
    }
};

enum class Order { Less, Equal, Greater, Unordered };

Order compare_numbers(const Value& a, const Value& b) {
    if (a.is_integer() && b.is_integer()) {
        if (a.integer_fits_int64() && b.integer_fits_int64()) {
            std::int64_t x = a.as_int64(), y = b.as_int64();
            return x < y ? Order::Less : x > y ? Order::Greater : Order::Equal;
        }
        // Integers beyond 64 bits are compared by their digits: first the sign, then the number of
        // digits, then the text, which relies on there being no leading zeros. For two negatives
        // the result is turned round: -100000000000000000000 has 21 digits against the 20 of
        // -99999999999999999999 and is therefore the lesser.
        std::string x = a.integer_text(), y = b.integer_text();
        const bool xneg = x[0] == '-', yneg = y[0] == '-';
        if (xneg != yneg) {
            return xneg ? Order::Less : Order::Greater;
        }
        std::string_view xd = std::string_view(x).substr(xneg), yd = std::string_view(y).substr(yneg);
        int c = xd.size() != yd.size() ? (xd.size() < yd.size() ? -1 : 1) : xd.compare(yd);
        if (xneg) {
            c = -c;
        }
        return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal;
    }
    // A pair with a double in it is compared as doubles, so 1 equals 1.0. Large integers are
    // rounded on the way: 9007199254740993 becomes 9007199254740992.0.
    auto to_double = [](const Value& v) {
        if (v.is_double()) {
            return v.as_double();
        }
        if (v.integer_fits_int64()) {
            return static_cast<double>(v.as_int64());
        }
        return std::strtod(v.integer_text().c_str(), nullptr);
    };
    double x = to_double(a), y = to_double(b);
    // Unordered is neither Less nor Equal, so with NaN on one side "==" and the four ordering
    // operators are false and "!=" is true.
    if (std::isnan(x) || std::isnan(y)) {
        return Order::Unordered;
    }
    return x < y ? Order::Less : x > y ? Order::Greater : Order::Equal;
}

bool values_equal(const Value& a, const Value& b, int depth = 0) {
    // Numbers are handled before the kinds are compared, so that 1 and 1.0 are equal whatever
    // kinds they report.
    if (a.is_number() && b.is_number()) {
        return compare_numbers(a, b) == Order::Equal;
    }
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
        case Value::Kind::Null:
            return true;
        case Value::Kind::Bool:
            return a.as_bool() == b.as_bool();
        case Value::Kind::String:
            return a.as_string() == b.as_string();
        case Value::Kind::Array: {
            const json::Array& x = a.as_array();
            const json::Array& y = b.as_array();
            if (x.size() != y.size()) {
                return false;
            }
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!values_equal(x[i], y[i], depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case Value::Kind::Object: {
            const json::Object& x = a.as_object();
            const json::Object& y = b.as_object();
            if (x.size() != y.size()) {
                return false;
            }
            // The order of members plays no part, as each key of x is looked up in y. With equal
            // sizes and distinct keys, a member that y has in excess shows up as one of x that is
            // missing.
            for (const json::Member& m : x) {
                const Value* other = y.find(m.key);
                if (!other || !values_equal(m.value, *other, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return false;
    }
}

// One node during a selection: its value and the link that leads to its path.
struct Node {
    const Value* value;
    std::uint32_t link;
};

// Links form a tree in one vector. Parents are given by index, which stays good when the vector
// grows, and nodes found under the same parent share its links.
struct Link {
    std::uint32_t parent;
    PathStep step;
};

class Evaluator {
public:
    Evaluator(const Value& root, bool track_paths) : root_(root), track_(track_paths) {
        // Entry 0 stands for the start of the path: path_of() stops there and does not read its
        // step. Without tracking it is also the link that nodes get, so their paths come out
        // empty.
        links_.push_back({0, {}});
    }

    // Applies one segment at a time to the whole list, so results keep the order of their parent
    // nodes and, within one parent, that of the selectors. Duplicates stay: "$[0,0]" gives the
    // first element twice. A query without segments returns its start node.
    std::vector<Node> run(const Query& q, const Value& current) {
        std::vector<Node> nodes{{q.relative ? &current : &root_, 0}};
        std::vector<Node> next;
        for (const Segment& seg : q.segments) {
            next.clear();
            for (const Node& n : nodes) {
                if (seg.descendant) {
                    descend(seg, n, next);
                } else {
                    apply(seg, n, next);
                }
            }
            nodes.swap(next);
            if (nodes.empty()) {
                break;
            }
        }
        return nodes;
    }

    // Climbs from the match to entry 0, so the steps are collected last first and have to be
    // turned round.
    std::vector<PathStep> path_of(std::uint32_t link) const {
        std::vector<PathStep> path;
        while (link != 0) {
            path.push_back(links_[link].step);
            link = links_[link].parent;
        }
        std::reverse(path.begin(), path.end());
        return path;
    }

private:
    const Value& root_;
    bool track_;
    std::vector<Link> links_;
    // Patterns computed during a run, at [0] for match() and at [1] for search(), as the same text
    // compiles differently for the two. std::less<> allows a lookup by string_view without
    // building a string.
    std::map<std::string, std::optional<IRegexp>, std::less<>> regexps_[2];

    // A descendant walk visits every container below a node but few of them lead to a match: the
    // steps of the walk wait on a stack and become links only when a match below them needs one.
    static constexpr std::uint32_t kPendingTop = 0xFFFFFFFFu;
    struct Pending {
        PathStep step;
        // kPendingTop until the step has become a link, then the index of that link.
        std::uint32_t link;
    };
    std::vector<Pending> pending_;
    // The link of the node where the walk began; the lowest step on the stack hangs from it.
    std::uint32_t pending_base_ = 0;

    // Turns the waiting steps into links, from the bottom of the stack up. With "$..a" on
    // {"x":{"y":{"a":1}}} the stack holds x and y when a is found: they become links 1 and 2, and
    // a becomes 3 with parent 2. Each step keeps its index, so a later match under y adds no
    // second link for x or y. A link other than kPendingTop is already real and comes back
    // unchanged.
    std::uint32_t resolve(std::uint32_t link) {
        if (link != kPendingTop) {
            return link;
        }
        std::uint32_t parent = pending_base_;
        for (Pending& p : pending_) {
            if (p.link == kPendingTop) {
                links_.push_back({parent, p.step});
                p.link = static_cast<std::uint32_t>(links_.size() - 1);
            }
            parent = p.link;
        }
        return parent;
    }

    std::uint32_t link_name(std::uint32_t parent, std::string_view name) {
        if (!track_) {
            return 0;
        }
        // resolve() may append to links_ itself. As an argument it is done before push_back()
        // runs, so the new link ends up last and its index is size() - 1.
        links_.push_back({resolve(parent), {name, 0, false}});
        return static_cast<std::uint32_t>(links_.size() - 1);
    }
    std::uint32_t link_index(std::uint32_t parent, std::size_t index) {
        if (!track_) {
            return 0;
        }
        links_.push_back({resolve(parent), {{}, index, true}});
        return static_cast<std::uint32_t>(links_.size() - 1);
    }

    void descend(const Segment& seg, const Node& n, std::vector<Node>& out) {
        // The stack serves one walk at a time, so it is emptied and given its base before anything
        // is selected. n's own children are selected first and those of the containers below it
        // afterwards.
        pending_.clear();
        pending_base_ = n.link;
        apply(seg, n, out);
        walk_below(seg, *n.value, out);
    }

    // Goes depth first, in the order in which the containers list their children. Scalars are
    // passed over, as they have no children to select. A container's step is pushed before
    // apply(), so that matches under it can be resolved, and popped after its subtree; the stack
    // therefore spells the path from the base to the container being visited.
    void walk_below(const Segment& seg, const Value& v, std::vector<Node>& out) {
        const std::uint32_t top = track_ ? kPendingTop : 0;
        if (v.is_array()) {
            const json::Array& a = v.as_array();
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (a[i].is_container()) {
                    if (track_) {
                        pending_.push_back({{{}, i, true}, kPendingTop});
                    }
                    apply(seg, {&a[i], top}, out);
                    walk_below(seg, a[i], out);
                    if (track_) {
                        pending_.pop_back();
                    }
                }
            }
        } else if (v.is_object()) {
            for (const json::Member& m : v.as_object()) {
                if (m.value.is_container()) {
                    if (track_) {
                        pending_.push_back({{m.key, 0, false}, kPendingTop});
                    }
                    apply(seg, {&m.value, top}, out);
                    walk_below(seg, m.value, out);
                    if (track_) {
                        pending_.pop_back();
                    }
                }
            }
        }
    }

    // Lets the selectors pick among n's children and append them to out; n itself is not appended.
    // A selector that does not suit the container, such as an index on an object, picks nothing
    // and is no error.
    void apply(const Segment& seg, const Node& n, std::vector<Node>& out) {
        const Value& v = *n.value;
        if (!v.is_container()) {
            return;
        }
        for (const Selector& sel : seg.selectors) {
            switch (sel.kind) {
                case Selector::Kind::Name:
                    if (v.is_object()) {
                        const json::Object& o = v.as_object();
                        std::size_t at = o.position_of(sel.name);
                        // A position at or beyond size() means that the key is missing.
                        if (at < o.size()) {
                            out.push_back({&o[at].value, link_name(n.link, o[at].key)});
                        }
                    }
                    break;
                case Selector::Kind::Wildcard:
                    children(n, out, nullptr);
                    break;
                case Selector::Kind::Index:
                    if (v.is_array()) {
                        const json::Array& a = v.as_array();
                        const auto size = static_cast<std::int64_t>(a.size());
                        // A negative index counts from the end: with 3 elements, -1 becomes 2,
                        // while -4 becomes -1 and selects nothing.
                        std::int64_t i = sel.index < 0 ? size + sel.index : sel.index;
                        if (i >= 0 && i < size) {
                            out.push_back({&a[static_cast<std::size_t>(i)],
                                           link_index(n.link, static_cast<std::size_t>(i))});
                        }
                    }
                    break;
                case Selector::Kind::Slice:
                    if (v.is_array()) {
                        slice(sel.slice, n, out);
                    }
                    break;
                case Selector::Kind::Filter:
                    children(n, out, sel.filter.get());
                    break;
            }
        }
    }

    // Serves wildcards and filters alike. A null filter takes each child; otherwise test()
    // decides, with the child standing for '@'.
    void children(const Node& n, std::vector<Node>& out, const Expr* filter) {
        const Value& v = *n.value;
        if (v.is_array()) {
            const json::Array& a = v.as_array();
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!filter || test(*filter, a[i])) {
                    out.push_back({&a[i], link_index(n.link, i)});
                }
            }
        } else if (v.is_object()) {
            for (const json::Member& m : v.as_object()) {
                if (!filter || test(*filter, m.value)) {
                    out.push_back({&m.value, link_name(n.link, m.key)});
                }
            }
        }
    }

    void slice(const Slice& s, const Node& n, std::vector<Node>& out) {
        const json::Array& a = n.value->as_array();
        const std::int64_t len = static_cast<std::int64_t>(a.size());
        const std::int64_t step = s.step;
        // A step of 0 selects nothing. Without this return it would reach the loop for negative
        // steps, where i would stand still.
        if (step == 0) {
            return;
        }
        auto normalize = [len](std::int64_t i) { return i >= 0 ? i : len + i; };
        if (step > 0) {
            // With 7 elements, "[1:5:2]" runs over i = 1 and 3. Clamping both bounds to 0..len
            // keeps i a valid index: "[-2:100]" becomes 5 to 7 and gives elements 5 and 6.
            std::int64_t start = s.start ? normalize(*s.start) : 0;
            std::int64_t end = s.end ? normalize(*s.end) : len;
            std::int64_t lower = std::min(std::max(start, std::int64_t{0}), len);
            std::int64_t upper = std::min(std::max(end, std::int64_t{0}), len);
            for (std::int64_t i = lower; i < upper; i += step) {
                out.push_back(
                    {&a[static_cast<std::size_t>(i)], link_index(n.link, static_cast<std::size_t>(i))});
            }
        } else {
            // Going backwards, the bounds are clamped to -1..len - 1, and as the end is exclusive,
            // -1 lets element 0 in. "[::-1]" on 3 elements starts at 2 and ends at -4, clamped to
            // -1, and gives 2, 1, 0. The default end bypasses normalize(), because a -1 written in
            // the query means the last element: "[:-1:-1]" gives nothing.
            std::int64_t start = s.start ? normalize(*s.start) : len - 1;
            std::int64_t end = s.end ? normalize(*s.end) : -len - 1;
            std::int64_t upper = std::min(std::max(start, std::int64_t{-1}), len - 1);
            std::int64_t lower = std::min(std::max(end, std::int64_t{-1}), len - 1);
            for (std::int64_t i = upper; lower < i; i += step) {
                out.push_back(
                    {&a[static_cast<std::size_t>(i)], link_index(n.link, static_cast<std::size_t>(i))});
            }
        }
    }

    // The value a singular query selects, walked directly.
    const Value* singular(const Query& q, const Value& current) const {
        const Value* v = q.relative ? &current : &root_;
        for (const Segment& seg : q.segments) {
            // One selector is enough to look at, because queries get here after Query::singular()
            // has accepted them: in value_of() through the parser's checks, elsewhere by asking
            // first. A missing member, an index out of range or the wrong kind of container ends
            // the walk with nullptr, which callers treat as nothing and not as an error.
            const Selector& sel = seg.selectors[0];
            if (sel.kind == Selector::Kind::Name) {
                if (!v->is_object()) {
                    return nullptr;
                }
                v = v->as_object().find(sel.name);
            } else {
                if (!v->is_array()) {
                    return nullptr;
                }
                const json::Array& a = v->as_array();
                const auto size = static_cast<std::int64_t>(a.size());
                std::int64_t i = sel.index < 0 ? size + sel.index : sel.index;
                v = i >= 0 && i < size ? &a[static_cast<std::size_t>(i)] : nullptr;
            }
            if (!v) {
                return nullptr;
            }
        }
        return v;
    }

    std::vector<Node> nodes_of(const Query& q, const Value& current) {
        // The inner query gets an Evaluator of its own, because a filter is tested in the middle
        // of a walk whose pending_ stack must stay as it is. Paths are switched off, as the
        // callers need just the values or their number.
        Evaluator inner(root_, false);
        return inner.run(q, current);
    }

    Val value_of(const Expr& e, const Value& current) {
        switch (e.kind) {
            case Expr::Kind::Literal:
                return Val::of(&e.literal);
            case Expr::Kind::Query:
                if (const Value* v = singular(e.query, current)) {
                    return Val::of(v);
                }
                return {};
            case Expr::Kind::Function:
                return call(e, current);
            default:
                return {};
        }
    }

    Val call(const Expr& e, const Value& current) {
        switch (e.fn) {
            case Fn::Length: {
                Val arg = value_of(*e.operands[0], current);
                if (arg.nothing) {
                    return {};
                }
                const Value& v = arg.get();
                if (v.is_string()) {
                    std::int64_t chars = 0;
                    for (char c : v.as_string()) {
                        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which
                        // gives characters: "né" has 3 bytes and length 2.
                        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                    }
                    return Val::computed(Value(chars));
                }
                if (v.is_array()) {
                    return Val::computed(Value(static_cast<std::int64_t>(v.as_array().size())));
                }
                if (v.is_object()) {
                    return Val::computed(Value(static_cast<std::int64_t>(v.as_object().size())));
                }
                // Numbers, true, false and null have no length, so the result is nothing and not
                // 0.
                return {};
            }
            case Fn::Count:
                // Counts nodes, not distinct values: count(@[0,0]) is 2 when there is an element
                // 0.
                return Val::computed(
                    Value(static_cast<std::int64_t>(nodes_of(e.operands[0]->query, current).size())));
            case Fn::Value: {
                const Query& q = e.operands[0]->query;
                if (q.singular()) {
                    if (const Value* v = singular(q, current)) {
                        return Val::of(v);
                    }
                    return {};
                }
                std::vector<Node> nodes = nodes_of(q, current);
                // Several nodes give nothing, just as none does. The pointer in the result leads
                // into the document, so it stays good when the inner list is gone.
                if (nodes.size() == 1) {
                    return Val::of(nodes[0].value);
                }
                return {};
            }
            default:
                return {};
        }
    }

    bool regex_test(const Expr& e, const Value& current) {
        Val text = value_of(*e.operands[0], current);
        // A missing value or one that is no string means no match. regexp_invalid has to be asked
        // before regexp: a bad literal pattern leaves regexp empty too, and would otherwise be
        // taken for a computed one and go on to the cache.
        if (text.nothing || !text.get().is_string() || e.regexp_invalid) {
            return false;
        }
        if (e.regexp) {
            return e.regexp->matches(text.get().as_string());
        }
        Val pattern = value_of(*e.operands[1], current);
        if (pattern.nothing || !pattern.get().is_string()) {
            return false;
        }
        const bool whole = e.fn == Fn::Match;
        auto& cache = regexps_[whole ? 0 : 1];
        std::string_view p = pattern.get().as_string();
        auto it = cache.find(p);
        if (it == cache.end()) {
            // Bounds the memory when many nodes bring their own pattern: once more than 1000 are
            // held, a new one empties the cache and it fills again.
            if (cache.size() > 1000) {
                cache.clear();
            }
            it = cache
                     .emplace(std::string(p),
                              IRegexp::compile(p, whole ? IRegexp::Mode::WholeText : IRegexp::Mode::Anywhere))
                     .first;
        }
        // An empty entry records a pattern that is no I-Regexp, so that the translation is not
        // tried again for the next node.
        return it->second && it->second->matches(text.get().as_string());
    }

    bool test(const Expr& e, const Value& current) {
        switch (e.kind) {
            case Expr::Kind::Or:
                return std::any_of(e.operands.begin(), e.operands.end(),
                                   [&](const auto& o) { return test(*o, current); });
            case Expr::Kind::And:
                return std::all_of(e.operands.begin(), e.operands.end(),
                                   [&](const auto& o) { return test(*o, current); });
            case Expr::Kind::Not:
                return !test(*e.operands[0], current);
            case Expr::Kind::Query:
                // A query on its own tests for existence, so a member that holds false or null
                // still makes it true.
                if (e.query.singular()) {
                    return singular(e.query, current) != nullptr;
                }
                return !nodes_of(e.query, current).empty();
            case Expr::Kind::Function:
                // The parser's check_test() lets match() and search() through as tests and no
                // other function, so e.fn is one of these two.
                return regex_test(e, current);
            case Expr::Kind::Compare: {
                Val a = value_of(*e.operands[0], current);
                Val b = value_of(*e.operands[1], current);
                // The six operators are built from equal() and less(). "<=" and ">=" therefore
                // also hold for equal values that have no order: "true <= true" is true, and so is
                // "@.a <= @.b" when both members are missing.
                switch (e.op) {
                    case CompareOp::Eq:
                        return equal(a, b);
                    case CompareOp::Ne:
                        return !equal(a, b);
                    case CompareOp::Lt:
                        return less(a, b);
                    case CompareOp::Le:
                        return less(a, b) || equal(a, b);
                    case CompareOp::Gt:
                        return less(b, a);
                    case CompareOp::Ge:
                        return less(b, a) || equal(a, b);
                }
                return false;
            }
            case Expr::Kind::Literal:
                return false;
        }
        return false;
    }

    static bool equal(const Val& a, const Val& b) {
        // Two missing values are equal, a missing one and a present one are not. "@.a != 1" is
        // therefore true for a node without a member a.
        if (a.nothing || b.nothing) {
            return a.nothing && b.nothing;
        }
        return values_equal(a.get(), b.get());
    }

    static bool less(const Val& a, const Val& b) {
        if (a.nothing || b.nothing) {
            return false;
        }
        const Value& x = a.get();
        const Value& y = b.get();
        if (x.is_number() && y.is_number()) {
            return compare_numbers(x, y) == Order::Less;
        }
        if (x.is_string() && y.is_string()) {
            // Strings are compared by their bytes, which for UTF-8 is the order of the code
            // points. Pairs of other or mixed kinds have no order and give false both ways round.
            return x.as_string() < y.as_string();
        }
        return false;
    }
};

// Turns the parser's byte offset into a position in characters, counted from 0. In "$['é'] x" the
// parser stops at the blank, byte 7, and as é takes two bytes the position is 6.
std::size_t characters_before(std::string_view text, std::size_t bytes) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < bytes && i < text.size(); ++i) {
        chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    }
    return chars;
}

}  // namespace

struct JsonPath::Impl {
    Query query;
};

std::string QueryError::message() const {
    return description + " at position " + std::to_string(position);
}

std::variant<JsonPath, QueryError> JsonPath::parse(std::string_view text) {
    // A ParseFailure goes no further than this function and comes out as a QueryError. Other
    // exceptions, such as std::bad_alloc, pass through.
    try {
        auto impl = std::make_shared<Impl>();
        impl->query = Parser(text).parse_query();
        return JsonPath(std::move(impl));
    } catch (const ParseFailure& failure) {
        return QueryError{failure.description, characters_before(text, failure.offset)};
    }
}

std::vector<Match> JsonPath::select(const json::Value& root) const {
    // The links and the pattern cache live in an Evaluator made for this call, so calls on the
    // same JsonPath share just the parsed query, which they only read. The links are needed until
    // the paths have been built below. The nodes hold pointers into root.
    Evaluator evaluator(root, true);
    std::vector<Node> nodes = evaluator.run(impl_->query, root);
    std::vector<Match> matches;
    matches.reserve(nodes.size());
    for (const Node& n : nodes) {
        matches.push_back({n.value, evaluator.path_of(n.link)});
    }
    return matches;
}

// Gives a path one fixed spelling, with names quoted in brackets and indexes as plain numbers:
// $['a'][0]. An empty path gives "$". Of the two quotes the single one is escaped, as it is the
// one that encloses a name.
std::string normalized_path(const std::vector<PathStep>& path) {
    std::string out = "$";
    for (const PathStep& step : path) {
        if (step.is_index) {
            out += '[';
            out += std::to_string(step.index);
            out += ']';
            continue;
        }
        out += "['";
        for (char c : step.name) {
            const auto b = static_cast<unsigned char>(c);
            switch (c) {
                case '\\':
                    out += "\\\\";
                    break;
                case '\'':
                    out += "\\'";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (b < 0x20) {
                        static constexpr char kHex[] = "0123456789abcdef";
                        out += "\\u00";
                        out += kHex[b >> 4];
                        out += kHex[b & 15];
                    } else {
                        out += c;
                    }
            }
        }
        out += "']";
    }
    return out;
}

}  // namespace morvane::query
