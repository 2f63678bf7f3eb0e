// JSONPath over our own value, beyond the compliance suite: document order and exact numbers,
// the escapes of normalized paths, where a faulty query is reported, and budgets.
#include "query/jsonpath.h"
#include "json/reader.h"
#include "json/writer.h"
#include "query/iregexp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace morvane::query {
namespace {

// Each JSONPath test reads a literal document, runs a query over it and compares the matches as
// strings, so that location, order and value are checked together. The reading helper turns a bad
// document into a test failure and a default value, and the query helper turns a bad query into a
// failure and an empty list, so that the test can run on. Tests of refused queries call the parser
// directly, because there an error is the expected outcome. The pattern tests at the end need no
// document: they check which expressions can be translated and what the compiled ones match.
json::Value read(std::string_view text) {
    json::ParseResult parsed = json::parse(text);
    EXPECT_TRUE(parsed.ok()) << parsed.error.message();
    return parsed.ok() ? *parsed.value : json::Value();
}

// "path = value" per match.
std::vector<std::string> run(std::string_view query, const json::Value& doc) {
    auto parsed = JsonPath::parse(query);
    if (!std::holds_alternative<JsonPath>(parsed)) {
        ADD_FAILURE() << query << ": " << std::get<QueryError>(parsed).message();
        return {};
    }
    std::vector<std::string> out;
    for (const Match& m : std::get<JsonPath>(parsed).select(doc)) {
        out.push_back(normalized_path(m.path) + " = " + json::write(*m.value, {json::Layout::Compact}));
    }
    return out;
}

TEST(JsonPath, MembersComeInDocumentOrder) {
    const json::Value doc = read(R"({"z": 1, "a": 2, "m": {"y": 3, "b": 4}})");
    EXPECT_EQ(run("$.*", doc),
              (std::vector<std::string>{"$['z'] = 1", "$['a'] = 2", "$['m'] = {\"y\":3,\"b\":4}"}));
    // All three root members come before the members of 'm': a level is finished before the next
    // one down begins.
    EXPECT_EQ(run("$..*", doc),
              (std::vector<std::string>{"$['z'] = 1", "$['a'] = 2", "$['m'] = {\"y\":3,\"b\":4}",
                                        "$['m']['y'] = 3", "$['m']['b'] = 4"}));
}

TEST(JsonPath, NumbersCompareByTheirExactValue) {
    // Ids 1 and 2 differ by one, while neighbouring doubles of that size lie about two million
    // apart, so a comparison through double would also return id 2 for the first query.
    const json::Value doc = read(R"([
        {"id": 1, "n": 12345678901234567890123},
        {"id": 2, "n": 12345678901234567890124},
        {"id": 3, "n": -12345678901234567890123},
        {"id": 4, "n": 1.0},
        {"id": 5, "n": 9007199254740993},
        {"id": 6, "n": 9007199254740992}
    ])");
    EXPECT_EQ(run("$[?@.n == 12345678901234567890123].id", doc),
              (std::vector<std::string>{"$[0]['id'] = 1"}));
    EXPECT_EQ(run("$[?@.n > 12345678901234567890123].id", doc), (std::vector<std::string>{"$[1]['id'] = 2"}));
    EXPECT_EQ(run("$[?@.n < -1].id", doc), (std::vector<std::string>{"$[2]['id'] = 3"}));
    EXPECT_EQ(run("$[?@.n == 1].id", doc), (std::vector<std::string>{"$[3]['id'] = 4"}));
    // Beyond 2^53 a double would take these two for the same number.
    EXPECT_EQ(run("$[?@.n == 9007199254740993].id", doc), (std::vector<std::string>{"$[4]['id'] = 5"}));
    // The values come back as written: big integers whole.
    EXPECT_EQ(run("$[0].n", doc), (std::vector<std::string>{"$[0]['n'] = 12345678901234567890123"}));
}

TEST(JsonPath, NormalizedPathsEscapeNames) {
    const json::Value doc = read(R"({"it's": {"a\\b": {"line\nbreak": {"\u0001": {"\u00e9": true}}}}})");
    // Only the innermost value is true, so its path runs through all five names: quote and
    // backslash gain a backslash, the line feed gets its short escape, U+0001 a four-digit one,
    // and U+00E9 stays as it is.
    EXPECT_EQ(
        run("$..[?@ == true]", doc),
        (std::vector<std::string>{"$['it\\'s']['a\\\\b']['line\\nbreak']['\\u0001']['\u00e9'] = true"}));
}

TEST(JsonPath, FaultsAreReportedAtTheirCharacterPosition) {
    struct Bad {
        std::string query;
        std::size_t position;
    };
    // Positions count from 0. An unfinished query is reported at its end, as $[1 at 3; a wrong
    // operand or argument at its first character, so the second @ of $[?@.a == @.*] gives 10.
    const std::vector<Bad> bad = {
        {"", 0},
        {"a", 0},
        {"$.", 2},
        {"$[1", 3},
        {"$[01]", 2},
        {"$['\u00e9\u00e9' x]", 7},  // counted in characters, not bytes
        {"$[?@.a == @.*]", 10},
        {"$[?length(@.*) > 1]", 10},
        {"$[?nosuch(@)]", 3},
        {"$.a ", 3},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.query);
        auto parsed = JsonPath::parse(b.query);
        // Ends the test here, since std::get would throw on a variant that holds a path.
        ASSERT_TRUE(std::holds_alternative<QueryError>(parsed));
        const QueryError& error = std::get<QueryError>(parsed);
        EXPECT_EQ(error.position, b.position) << error.message();
        EXPECT_FALSE(error.description.empty());
    }
}

TEST(JsonPath, DeeplyNestedQueriesAreRefusedNotOverflowed) {
    // The parentheses balance, so depth is the ground for refusal. A parser that recursed once per
    // level without a limit could exhaust the stack and take the whole test program down.
    std::string query = "$[?" + std::string(100000, '(') + "@" + std::string(100000, ')') + "]";
    auto parsed = JsonPath::parse(query);
    EXPECT_TRUE(std::holds_alternative<QueryError>(parsed));
    std::string nots = "$[?" + std::string(100000, '!') + "@]";
    EXPECT_TRUE(std::holds_alternative<QueryError>(JsonPath::parse(nots)));
}

TEST(IRegexp, PatternsOutsideTheGrammarAreRefused) {
    // PCRE itself accepts \d and (?:a) and reads a{2 as literal text, so the refusal has to come
    // from the translation and cannot be left to compiling the pattern.
    for (const char* bad : {"(", "a{2", "[a", "\\d", "a**", "\\p{Xx}", "(?:a)", "[b-a-c]", "a|*"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(iregexp_to_pcre(bad).has_value());
    }
    for (const char* good : {"a|b", "[^a-z]", "\\p{Lu}+", "x{2,3}", "[-a]", "[a-]", "\\.", "(ab)*c?"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(iregexp_to_pcre(good).has_value());
    }
}

TEST(IRegexp, ARunawayPatternEndsAsNoMatch) {
    // Each a fits either branch of any group, so the ways to divide 5000 of them grow
    // exponentially, and without a b they all fail.
    auto re = IRegexp::compile("(a|a)*(a|a)*(a|a)*(a|a)*b", IRegexp::Mode::WholeText);
    ASSERT_TRUE(re.has_value());
    const std::string text(5000, 'a');
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(re->matches(text));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(IRegexp, DotStopsAtLineBreaksAndClassesFollowUnicode) {
    auto dot = IRegexp::compile("a.c", IRegexp::Mode::WholeText);
    ASSERT_TRUE(dot);
    // U+00E9 takes two bytes in UTF-8 but must count as one character for the dot.
    EXPECT_TRUE(dot->matches("a\u00e9c"));
    EXPECT_FALSE(dot->matches("a\nc"));
    EXPECT_FALSE(dot->matches("a\rc"));
    auto upper = IRegexp::compile("\\p{Lu}", IRegexp::Mode::Anywhere);
    ASSERT_TRUE(upper);
    EXPECT_TRUE(upper->matches("x\u00c9y"));
    EXPECT_FALSE(upper->matches("xy"));
    // Text that is not UTF-8 (an unpaired surrogate kept from a document) is no match, not a fault.
    EXPECT_FALSE(upper->matches("\xED\xA0\x80"));
}

}  // namespace
}  // namespace morvane::query
