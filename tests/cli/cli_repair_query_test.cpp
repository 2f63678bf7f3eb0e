// morvane-cli repair and morvane-cli query, run as the built tool.
#include "cli_run.h"
#include "json/reader.h"

namespace {

using morvane::test::CliOutcome;
using CliRepairQuery = morvane::test::CliRun;

// Runs the built tool's repair and query commands and compares exit status, standard output and
// standard error with exact text where the wording is fixed. The CliRun fixture supplies a
// temporary folder, files in it and a fresh process for each run, so tests share nothing but the
// store document below. Status 0 means a result was printed, 1 that the document could not be read
// or repaired, and 2 that the query or the arguments were wrong.
TEST_F(CliRepairQuery, RepairPrintsTheDocumentBeautifiedOrCompact) {
    const std::string broken = "// settings\n{name: 'demo', tags: [a, b,],\n on: True}";
    CliOutcome o = run({"repair", file("broken.json", broken).string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "{\n    \"name\": \"demo\",\n    \"tags\": [\n        \"a\",\n        \"b\"\n    ],\n    "
              "\"on\": true\n}");
    EXPECT_EQ(o.err, "");

    // Input comes through "-" here and with no file argument further down; both must read standard
    // input.
    CliOutcome compact = run({"repair", "--compact", "-"}, broken);
    EXPECT_EQ(compact.status, 0);
    EXPECT_EQ(compact.out, "{\"name\":\"demo\",\"tags\":[\"a\",\"b\"],\"on\":true}");

    CliOutcome piped = run({"repair"}, "{\"a\": 1,}");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, "{\n    \"a\": 1\n}");
}

TEST_F(CliRepairQuery, RepairListsTheRepairsOnStandardErrorWhenVerbose) {
    CliOutcome o = run({"repair", "--verbose", "--compact"}, "{\n  a: 1, // one\n  \"b\": [1 2]\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "{\"a\":1,\"b\":[1,2]}");
    EXPECT_EQ(o.err,
              "line 2: put an unquoted key in double quotes\n"
              "line 2: removed a comment\n"
              "line 3: inserted a missing comma\n"
              "line 4: closed an unterminated object or array\n");

    // Verbose mode speaks even when nothing was changed, and the note goes to standard error so
    // that the output stays pure JSON.
    CliOutcome valid = run({"repair", "--verbose", "--compact"}, "[1, 2]");
    EXPECT_EQ(valid.status, 0);
    EXPECT_EQ(valid.out, "[1,2]");
    EXPECT_EQ(valid.err, "nothing to repair: the text is JSON\n");
}

TEST_F(CliRepairQuery, RepairRefusesTextBeyondRepair) {
    struct Refused {
        std::string input;
        std::string reason;
    };
    const std::vector<Refused> refused = {
        {"", "-: beyond repair: no JSON value found (line 1)"},
        {"\n\njust words", "-: beyond repair: no JSON value found (line 3)"},
        {std::string(2000, '['), "-: beyond repair: the document is nested too deeply (line 1)"},
        {"[\"caf\xE9\"]", "-: not valid UTF-8 text"},
    };
    for (const Refused& r : refused) {
        // Adds the reason to a failed expectation's message, since all rows share the same
        // assertions.
        SCOPED_TRACE(r.reason);
        CliOutcome o = run({"repair"}, r.input);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "morvane-cli: " + r.reason + "\n");
    }
    CliOutcome missing = run({"repair", (dir_ / "missing.json").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos);
}

// Only books 0 and 2 have an isbn, and the bicycle has a price outside the book array. The
// expected results below depend on both facts and on the order of the members.
const char* kStore = R"({"store": {"book": [
    {"title": "A", "price": 8.95, "isbn": "x1"},
    {"title": "B", "price": 12.99},
    {"title": "C", "price": 22, "isbn": "x3"}
], "bicycle": {"price": 19.95}}})";

TEST_F(CliRepairQuery, QueryPrintsTheNodelistAsAnArray) {
    const auto doc = file("store.json", kStore).string();
    // The filter keeps 8.95 and 12.99 and drops 22, leaving titles A and B.
    CliOutcome o = run({"query", "$..book[?@.price < 20].title", doc});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "[\n    \"A\",\n    \"B\"\n]");

    // A bare @.isbn tests that the member exists, so B is left out. Members print in document
    // order, and 22 stays an integer.
    CliOutcome nested = run({"query", "$.store.book[?@.isbn]", doc});
    EXPECT_EQ(nested.status, 0);
    EXPECT_EQ(
        nested.out,
        "[\n    {\n        \"title\": \"A\",\n        \"price\": 8.95,\n        \"isbn\": \"x1\"\n    },\n"
        "    {\n        \"title\": \"C\",\n        \"price\": 22,\n        \"isbn\": \"x3\"\n    }\n]");

    // The descendant search lists the three book prices before the bicycle's 19.95, following the
    // document's order.
    CliOutcome compact = run({"query", "--compact", "$..price"}, kStore);
    EXPECT_EQ(compact.status, 0);
    EXPECT_EQ(compact.out, "[8.95,12.99,22,19.95]");

    // Matching nothing is a success with an empty array, not an error.
    CliOutcome empty = run({"query", "$.nothing", doc});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "[]");

    // The printed array reads back as JSON, strings with line breaks included.
    CliOutcome breaks = run({"query", "$.*"}, "{\"a\": \"x\\ny\", \"b\": [1, {\"c\": []}]}");
    EXPECT_EQ(breaks.status, 0);
    EXPECT_TRUE(morvane::json::parse(breaks.out).ok()) << breaks.out;
}

TEST_F(CliRepairQuery, QueryPrintsNormalizedPaths) {
    // Path mode prints one path per line with a closing line break. Indexes 0 and 2 are positions
    // in the original array, not in the filtered result.
    CliOutcome o = run({"query", "--paths", "$..[?@.isbn]['isbn']", "-"}, kStore);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "$['store']['book'][0]['isbn']\n$['store']['book'][2]['isbn']\n");
    // With no match, path mode prints nothing at all, where the array form would print [].
    CliOutcome none = run({"query", "--paths", "$.x", "-"}, kStore);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

TEST_F(CliRepairQuery, QueryExitStatusForBadDocumentsAndBadQueries) {
    // The comma is character 7 counted from zero, hence column 8 counted from one.
    CliOutcome bad_doc = run({"query", "$.a"}, "{\"a\": 1,}");
    EXPECT_EQ(bad_doc.status, 1);
    EXPECT_EQ(bad_doc.out, "");
    EXPECT_EQ(bad_doc.err,
              "morvane-cli: -: Illegal trailing comma before end of object: line 1 column 8 (char 7)\n");

    // Position 18 is the closing bracket, counted from zero, where the comparison lacks its right
    // side. The caret line has 20 spaces: 2 for the indent and 18 for the position.
    CliOutcome bad_query = run({"query", "$.store[?@.price >]"}, kStore);
    EXPECT_EQ(bad_query.status, 2);
    EXPECT_EQ(bad_query.out, "");
    EXPECT_EQ(bad_query.err,
              "morvane-cli: query: invalid query: expected a value, a query or a function at position 18\n"
              "  $.store[?@.price >]\n"
              "                    ^\n");

    // The query is checked before the document is read.
    CliOutcome both = run({"query", "$[", (dir_ / "missing.json").string()});
    // A missing document alone would give 1, so 2 shows that the query error wins.
    EXPECT_EQ(both.status, 2);

    // In turn: no query, two output modes that exclude each other, one file too many, and an
    // unknown option.
    for (const auto& args : std::vector<std::vector<std::string>>{{"query"},
                                                                  {"query", "--compact", "--paths", "$"},
                                                                  {"query", "$", "a", "b"},
                                                                  {"query", "--x", "$"}}) {
        CliOutcome usage = run(args);
        EXPECT_EQ(usage.status, 2);
        EXPECT_NE(usage.err.find("morvane-cli query --help"), std::string::npos);
    }
}

}  // namespace
