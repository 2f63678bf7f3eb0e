// Repair of almost-JSON: a table of broken texts with the document each must become, the repairs
// reported with their lines, texts beyond repair, and valid JSON left as it is.
#include "json/repair.h"
#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::json {
namespace {

// Parses text that is expected to be valid and returns a copy of the document. The check is an
// EXPECT because an ASSERT can only stand in a function returning void; on failure the test is
// marked as failed and goes on with a null value, so the missing result is never dereferenced.
Value read(std::string_view text) {
    ParseResult parsed = parse(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << parsed.error.message();
    return parsed.ok() ? *parsed.value : Value();
}

// One row of the table. The reader must refuse the broken text and accept the expected one, and
// the name only labels failures.
struct Case {
    const char* name;
    std::string broken;
    std::string expected;  // JSON text of the document the repair must give
};

// The rows must each contain something the reader itself refuses. NaN and -Infinity are accepted
// as they are, so the row of JavaScript literals is broken only by its other entries. Numbers with
// leading zeros are read as decimal: 010 becomes 10, not octal 8, while 0x1F becomes 31. Several
// documents in a row are gathered into one array. Cut-off text is closed innermost first, so the
// openers [[[{ [{ of the deep truncation row are answered by }]}]]].
std::vector<Case> cases() {
    return {
        {"line comment", "{\"a\": 1 // one\n}", "{\"a\":1}"},
        {"block comment", "[1, /* two\nlines */ 2]", "[1,2]"},
        {"hash comment", "# settings\n{\"a\": true} # end", "{\"a\":true}"},
        {"unterminated block comment", "[1] /* left open", "[1]"},
        {"trailing comma in object", "{\"a\": 1, \"b\": 2,}", "{\"a\":1,\"b\":2}"},
        {"trailing comma in array", "[1, 2, 3, ]", "[1,2,3]"},
        {"extra commas", "[, 1,, 2]", "[1,2]"},
        {"missing comma between items", "[1 2 \"x\" {\"a\":1} [3]]", "[1,2,\"x\",{\"a\":1},[3]]"},
        {"missing comma between members", "{\"a\": 1\n\"b\": 2}", "{\"a\":1,\"b\":2}"},
        {"missing comma between strings", "[\"a\" \"b\"]", "[\"a\",\"b\"]"},
        {"single quotes", "{'a': 'b'}", "{\"a\":\"b\"}"},
        {"single quoted with apostrophe", "{'a': 'don't'}", "{\"a\":\"don't\"}"},
        {"single quoted holding double quotes", "['say \"hi\"']", "[\"say \\\"hi\\\"\"]"},
        {"escaped single quote", "['it\\'s']", "[\"it's\"]"},
        {"unquoted keys", "{name: \"Ada\", $id: 1, _x2: 2}", "{\"name\":\"Ada\",\"$id\":1,\"_x2\":2}"},
        {"unquoted key with spaces", "{first name: 1}", "{\"first name\":1}"},
        {"numeric key", "{1: \"one\"}", "{\"1\":\"one\"}"},
        {"unquoted string values", "{\"a\": hello world, \"b\": x}", "{\"a\":\"hello world\",\"b\":\"x\"}"},
        {"unquoted date", "[2024-01-31]", "[\"2024-01-31\"]"},
        {"unquoted address", "{url: http://example.com/a}", "{\"url\":\"http://example.com/a\"}"},
        {"python literals", "[True, False, None]", "[true,false,null]"},
        {"javascript literals", "[undefined, NaN, Infinity, -Infinity, +Infinity]",
         "[null,NaN,Infinity,-Infinity,Infinity]"},
        {"loose numbers", "[+1, 007, .5, -.5, 5., 1e, 0x1F, 1E5]", "[1,7,0.5,-0.5,5.0,1,31,1E5]"},
        {"curly double quotes", "{\u201ca\u201d: \u201cb c\u201d}", "{\"a\":\"b c\"}"},
        {"curly single quotes", "[\u2018x\u2019]", "[\"x\"]"},
        {"guillemets", "[\u00abx\u00bb]", "[\"x\"]"},
        {"backticks", "[`a\"b`]", "[\"a\\\"b\"]"},
        {"raw control characters", "[\"a\tb\nc\x01\"]", "[\"a\\tb\\nc\\u0001\"]"},
        {"unknown escape", "[\"C:\\dir\\x\"]", "[\"C:\\\\dir\\\\x\"]"},
        {"short unicode escape", "[\"\\u12\"]", "[\"\\\\u12\"]"},
        {"truncated object", "{\"a\": [1, 2", "{\"a\":[1,2]}"},
        {"truncated string", "{\"a\": \"hel", "{\"a\":\"hel\"}"},
        {"truncated after key", "{\"a\": 1, \"b\"", "{\"a\":1,\"b\":null}"},
        {"truncated after colon", "{\"a\":", "{\"a\":null}"},
        {"truncated literal", "[1, tr", "[1,true]"},
        {"truncated literal null", "{\"a\": nu", "{\"a\":null}"},
        {"truncated in escape", "[\"a\\", "[\"a\"]"},
        {"missing colon", "{\"a\" 1}", "{\"a\":1}"},
        {"equals for colon", "{a = 1}", "{\"a\":1}"},
        {"missing value", "{\"a\": , \"b\": 2}", "{\"a\":null,\"b\":2}"},
        {"mismatched closer", "[1, 2}", "[1,2]"},
        {"unmatched closer", "{\"a\": 1}}]", "{\"a\":1}"},
        {"jsonp", "callback({\"a\": 1});", "{\"a\":1}"},
        {"jsonp with dotted name", "window.cb_1 ( [1,2] )", "[1,2]"},
        {"javascript assignment", "var data = {\"a\": 1};", "{\"a\":1}"},
        {"markdown fence", "```json\n{\"a\": 1}\n```\n", "{\"a\":1}"},
        {"markdown fence without language", "  ```\n[1]\n```", "[1]"},
        {"byte order mark", "\xEF\xBB\xBF{\"a\": 1}", "{\"a\":1}"},
        {"concatenated documents", "{\"a\":1}{\"a\":2}", "[{\"a\":1},{\"a\":2}]"},
        {"newline delimited", "{\"a\":1}\n{\"a\":2}\n\n[3]\n", "[{\"a\":1},{\"a\":2},[3]]"},
        {"newline delimited scalars", "1\n\"x\"\ntrue\n", "[1,\"x\",true]"},
        {"comma separated documents", "{\"a\":1},\n{\"b\":2}", "[{\"a\":1},{\"b\":2}]"},
        {"escaped document without quotes", "{\\\"a\\\": 1, \\\"b\\\": \\\"x\\\"}", "{\"a\":1,\"b\":\"x\"}"},
        {"broken escaped document", "'{\"a\": 1,}'", "{\"a\":1}"},
        {"prose around the document", "Here it is: {\"a\": 1}", "{\"a\":1}"},
        {"value where a key belongs", "{[1], \"a\": 2}", "{\"a\":2}"},
        {"big integer kept exact", "[12345678901234567890123, 1.50,]", "[12345678901234567890123,1.50]"},
        {"deep truncation", "[[[{\"a\": [{", "[[[{\"a\":[{}]}]]]"},
        {"everything at once",
         "// config\n{\n  name: 'demo',   # the name\n  tags: [a, b,],\n  on: True\n  count: 010,\n}",
         "{\"name\":\"demo\",\"tags\":[\"a\",\"b\"],\"on\":true,\"count\":10}"},
    };
}

// Runs each row through the repair, then through the strict reader, and compares the resulting
// documents rather than the repaired text itself. An ASSERT that fails ends the whole test, so the
// rows after it are not tried.
TEST(Repair, TableOfBrokenTexts) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A row the reader already accepts would prove nothing about the repair, so such a row
        // fails here.
        ASSERT_FALSE(parse(c.broken).ok()) << "the case is meant to be broken";
        RepairResult result = repair(c.broken);
        // The repaired text is dereferenced below, which needs a successful result.
        ASSERT_TRUE(result.ok()) << result.error;
        ParseResult parsed = parse(*result.text);
        ASSERT_TRUE(parsed.ok()) << *result.text << ": " << parsed.error.message();
        // Both sides go through the same compact writer, so the spacing of the repaired text does
        // not matter, but its values and the order of its members do.
        EXPECT_EQ(write(*parsed.value, {Layout::Compact}), write(read(c.expected), {Layout::Compact}))
            << "repaired text: " << *result.text;
        EXPECT_FALSE(result.repairs.empty()) << "a repair was made, so it must be listed";
    }
}

// The counterpart of the table: input that is already valid must produce no notes at all. Several
// strings hold comment marks, quotes, commas and brackets, which a repair working on raw
// characters would damage. The string with {not a document} looks like an object but must stay a
// string.
TEST(Repair, ValidJsonComesBackUnchangedWithoutRepairs) {
    const std::vector<std::string> texts = {
        "{}",
        "[]",
        "0",
        "-0",
        "\"x\"",
        "null",
        "NaN",
        "-Infinity",
        " {\"a\" : [1, 2.5e-3, -1E+2, true, false, null, \"\\u00e9\\ud83d\\ude00\\n\\\"\"], \"b\": {}}\n",
        "{\"a\": 1, \"a\": 2}",
        "[\"// not a comment\", \"# nor this\", \"/* nor */\", \"it's\", \"\u201cq\u201d\"]",
        "\"{not a document}\"",
        "[123456789012345678901234567890, 1.0, 1e400]",
        "{\"url\": \"http://x\", \"k\": \"a,b:c]}\"}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        RepairResult result = repair(text);
        ASSERT_TRUE(result.ok()) << result.error;
        // The message is only evaluated when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(result.repairs.empty()) << describe(result.repairs.front());
        // Compares the parsed values, not the bytes of the two texts.
        EXPECT_EQ(read(*result.text), read(text));
    }
}

TEST(Repair, AStringHoldingAWholeDocumentIsUnwrapped) {
    // Valid JSON, but the one value is the escaped text of a document: the repair reads it.
    RepairResult result = repair("\"{\\\"a\\\": [1, 2]}\"");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(read(*result.text), read("{\"a\":[1,2]}"));
    // The inner text is valid JSON once unescaped, so the unwrapping must be the single note. The
    // size is asserted first because the next line indexes the list.
    ASSERT_EQ(result.repairs.size(), 1u);
    EXPECT_EQ(result.repairs[0].kind, RepairKind::UnwrappedEscapedDocument);
}

// Compares the complete list of descriptions, which fixes the number of notes, their order and
// their line numbers at once.
TEST(Repair, ReportsEachRepairWithItsLine) {
    const std::string text =
        "{\n"
        "  // comment\n"
        "  a: 1,\n"
        "  \"b\": 'two'\n"
        "  \"c\": [1, 2,],\n"
        "  \"d\": True\n";
    RepairResult result = repair(text);
    ASSERT_TRUE(result.ok());
    std::vector<std::string> lines;
    for (const RepairNote& note : result.repairs) {
        lines.push_back(describe(note));
    }
    const std::vector<std::string> expected = {
        "line 2: removed a comment",
        "line 3: put an unquoted key in double quotes",
        "line 4: put a string in double quotes",
        "line 5: inserted a missing comma",
        "line 5: removed a trailing comma",
        "line 6: replaced a Python or JavaScript literal by its JSON form",
        "line 7: closed an unterminated object or array",
    };
    EXPECT_EQ(lines, expected);
}

// A refusal must give both the exact reason and the line it applies to.
TEST(Repair, TextsBeyondRepairAreRefusedWithAReason) {
    struct Refused {
        std::string text;
        std::string reason;
        std::size_t line;
    };
    const std::vector<Refused> refused = {
        {"", "no JSON value found", 1},
        {"  \n\t ", "no JSON value found", 2},
        {"// only a comment\n", "no JSON value found", 2},
        {"hello there", "no JSON value found", 1},
        {"\xC3\x28", "not valid UTF-8 text", 1},
        {std::string(kMaxDepth + 1, '['), "the document is nested too deeply", 1},
    };
    for (const Refused& r : refused) {
        // Shortens the trace, since the last row is a very long run of brackets. Taking a
        // substring from position 0 is also valid for the empty text.
        SCOPED_TRACE(r.text.substr(0, 20));
        RepairResult result = repair(r.text);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error, r.reason);
        EXPECT_EQ(result.error_line, r.line);
    }
}

// Checks the depth limit from both sides: closing open arrays adds no level, while wrapping
// documents in an array adds one.
TEST(Repair, NestingUpToTheReadersLimitIsKept) {
    // Exactly as deep as the reader allows, truncated: closing it must not go past the limit.
    RepairResult result = repair(std::string(kMaxDepth, '['));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(parse(*result.text).ok());
    // Two such documents cannot be wrapped in one more array.
    const std::string deep = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
    // Shows that one such document is within the limit, so the refusal below must come from
    // joining two.
    ASSERT_TRUE(parse(deep).ok());
    // Each half already uses kMaxDepth levels, so an array around both would need kMaxDepth + 1.
    RepairResult two = repair(deep + deep);
    EXPECT_FALSE(two.ok());
}

}  // namespace
}  // namespace morvane::json
