/*
 * Checks the JSON reader from outside: texts go through parse, and the tests compare either the
 * value it built or the exact message and position of its refusal. Most refusals pass through one
 * helper that turns a result into a single string, so a text accepted by mistake shows up as a
 * mismatch. Later tests take values at the nesting limit through copying, comparison and writing,
 * check UTF-8 validation on its own, and run a table of suite files through validation first and
 * the reader second. The last ones place parts in the arena directly and read many small documents
 * back.
 */
#include "json/reader.h"
#include "json/arena.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using morvane::json::Array;
using morvane::json::Object;
using morvane::json::parse;
using morvane::json::ParseResult;
using morvane::json::Value;

// Binary mode keeps carriage returns and invalid bytes as they are on disk. A file that cannot be
// opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// "accepted" stands in for a message when parsing succeeds, so one comparison covers both outcomes
// without touching the error of a good result.
std::string message_of(std::string_view text) {
    ParseResult result = parse(text);
    return result.ok() ? std::string("accepted") : result.error.message();
}

struct ErrorCase {
    std::string text;
    std::string message;
};

TEST(Reader, ErrorTableDescriptionsAndOffsets) {
    const std::vector<ErrorCase> cases = {
        {"", "Expecting value: line 1 column 1 (char 0)"},
        {"   ", "Expecting value: line 1 column 4 (char 3)"},
        {"@", "Expecting value: line 1 column 1 (char 0)"},
        {"{\"a\":}", "Expecting value: line 1 column 6 (char 5)"},
        {"{\"a\": ", "Expecting value: line 1 column 7 (char 6)"},
        {"[", "Expecting value: line 1 column 2 (char 1)"},
        {"[-]", "Expecting value: line 1 column 2 (char 1)"},
        {"-", "Expecting value: line 1 column 1 (char 0)"},
        {"[,1]", "Expecting value: line 1 column 2 (char 1)"},
        {"[1,,2]", "Expecting value: line 1 column 4 (char 3)"},
        {"[tru]", "Expecting value: line 1 column 2 (char 1)"},
        {"{1:2}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
        {"{", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
        {"\n\n{", "Expecting property name enclosed in double quotes: line 3 column 2 (char 3)"},
        {"{'a':1}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
        {"{\"a\":1,,}", "Expecting property name enclosed in double quotes: line 1 column 8 (char 7)"},
        {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
        {"{\"a\"", "Expecting ':' delimiter: line 1 column 5 (char 4)"},
        {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
        {"[1", "Expecting ',' delimiter: line 1 column 3 (char 2)"},
        {"{\"a\":1 \"b\":2}", "Expecting ',' delimiter: line 1 column 8 (char 7)"},
        {"{\"a\": 1,}", "Illegal trailing comma before end of object: line 1 column 8 (char 7)"},
        {"{\"a\": 1 ,\n }", "Illegal trailing comma before end of object: line 1 column 9 (char 8)"},
        {"[1, 2, ]", "Illegal trailing comma before end of array: line 1 column 6 (char 5)"},
        {"[1,", "Expecting value: line 1 column 4 (char 3)"},
        {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {"[\"a\\", "Unterminated string starting at: line 1 column 2 (char 1)"},
        {"\"a\tb\"", "Invalid control character at: line 1 column 3 (char 2)"},
        {"[\"ab\ncd\"]", "Invalid control character at: line 1 column 5 (char 4)"},
        {"\"\\x\"", "Invalid \\escape: line 1 column 2 (char 1)"},
        {"\"\\u12\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {"\"\\u12G4\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {"\"\\ud800\\u12G4\"", "Invalid \\uXXXX escape: line 1 column 9 (char 8)"},
        {"[1] x", "Extra data: line 1 column 5 (char 4)"},
        {"{} {}", "Extra data: line 1 column 4 (char 3)"},
        {"nan", "Expecting value: line 1 column 1 (char 0)"},
        {"\xEF\xBB\xBF{}", "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of(c.text), c.message) << "text: " << c.text;
    }
}

TEST(Reader, ErrorPositionFields) {
    ParseResult result = parse("[1,\n  2,\n  x]");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.description, "Expecting value");
    EXPECT_EQ(result.error.offset, 11u);
    EXPECT_EQ(result.error.line, 3u);
    EXPECT_EQ(result.error.column, 3u);
}

TEST(Reader, PositionsCountCharactersNotBytes) {
    // "é" is two bytes and "😀" four; each counts as one character. Only line feeds break lines.
    EXPECT_EQ(message_of("[\"é😀\" x]"), "Expecting ',' delimiter: line 1 column 7 (char 6)");
    // The comma is the 21st character, so its offset is 20 although the Cyrillic letters before it
    // take two bytes each. Counting bytes would give 32.
    EXPECT_EQ(message_of("{\"ключ\":\n\"значение\"\n,}"),
              "Illegal trailing comma before end of object: line 3 column 1 (char 20)");
    EXPECT_EQ(message_of("[1,\r\r x]"), "Expecting value: line 1 column 7 (char 6)");
}

TEST(Reader, UnterminatedStringAcrossLinesReportsTheLineBreak) {
    // The string opens at char 12, but the raw line feed at char 16 is met first and is not
    // allowed in a string. The error therefore points to the end of the broken line, not to the
    // opening quote.
    EXPECT_EQ(message_of("{\n  \"name\": \"abc\n  \"x\": 1\n}"),
              "Invalid control character at: line 2 column 15 (char 16)");
}

TEST(Reader, ByteOrderMarkOnlyAtTheVeryStart) {
    EXPECT_FALSE(parse("\xEF\xBB\xBF").ok());
    // After a space the mark gets the ordinary error for an unexpected character. Inside a string,
    // as below, it is plain content and must come through unchanged.
    EXPECT_EQ(message_of(" \xEF\xBB\xBF{}"), "Expecting value: line 1 column 2 (char 1)");
    ParseResult inside = parse("\"\xEF\xBB\xBF\"");
    ASSERT_TRUE(inside.ok());
    EXPECT_EQ(inside.value->as_string(), "\xEF\xBB\xBF");
}

TEST(Reader, TopLevelScalarsAndWhitespace) {
    EXPECT_EQ(*parse(" \t\r\n true \n").value, Value(true));
    EXPECT_EQ(*parse("false").value, Value(false));
    EXPECT_EQ(*parse("null").value, Value());
    EXPECT_EQ(*parse("\"s\"").value, Value("s"));
    EXPECT_EQ(*parse("-12").value, Value(-12));
    // Form feed and vertical tab are not whitespace.
    EXPECT_EQ(message_of("\f1"), "Expecting value: line 1 column 1 (char 0)");
    EXPECT_EQ(message_of("1\v"), "Extra data: line 1 column 2 (char 1)");
}

TEST(Reader, NonFiniteWords) {
    // NaN is not equal to itself, so this needs isnan where the infinities can use equality.
    EXPECT_TRUE(std::isnan(parse("NaN").value->as_double()));
    EXPECT_EQ(parse("Infinity").value->as_double(), INFINITY);
    EXPECT_EQ(parse("[-Infinity]").value->as_array()[0].as_double(), -INFINITY);
    // The words are case-sensitive, and a sign is accepted only as "-" before Infinity.
    for (const char* text : {"nan", "inf", "-inf", "infinity", "+Infinity", "-NaN", "NaNa", "Infinit"}) {
        EXPECT_FALSE(parse(text).ok()) << text;
    }
}

TEST(Reader, Numbers) {
    struct NumberCase {
        std::string text;
        Value value;
    };
    // Without a fraction or exponent the result is an integer, so "-0" is expected as plain 0
    // while "-0.0" is a double. Doubles out of range do not fail: large ones become infinity and
    // tiny ones zero. The long fraction with e400 still overflows, because its leading zeros take
    // only a few dozen powers of ten away. The exponent of 21 nines would not fit in 64 bits, yet
    // must still give zero.
    const std::vector<NumberCase> cases = {
        {"0", Value(0)},
        {"-0", Value(0)},
        {"-0.0", Value(-0.0)},
        {"1.50", Value(1.5)},
        {"1E5", Value(100000.0)},
        {"1e+2", Value(100.0)},
        {"25e-1", Value(2.5)},
        {"9223372036854775807", Value(INT64_MAX)},
        {"-9223372036854775808", Value(INT64_MIN)},
        {"1e400", Value(INFINITY)},
        {"-1e400", Value(-INFINITY)},
        {"1e-400", Value(0.0)},
        {"-1e-400", Value(-0.0)},
        {"0.00000000000000000000000000000000001e400", Value(INFINITY)},
        {"123456789e-999999999999999999999", Value(0.0)},
        {"5e-324", Value(5e-324)},
        {"1.7976931348623157e308", Value(1.7976931348623157e308)},
        {"0.1", Value(0.1)},
    };
    for (const auto& c : cases) {
        ParseResult r = parse(c.text);
        ASSERT_TRUE(r.ok()) << c.text;
        EXPECT_EQ(*r.value, c.value) << c.text;
    }
}

TEST(Reader, HugeIntegersKeepEveryDigit) {
    // The second and third texts lie one step outside the signed 64-bit range, at its top and
    // bottom. From there on the value no longer fits int64, and integer_text and the writer must
    // give back the digits as read.
    const std::vector<std::string> texts = {
        "12345678901234567890", "9223372036854775808",
        "-9223372036854775809", "-123456789012345678901234567890123456789012345678901234567890",
        std::string(5000, '7'),
    };
    for (const auto& text : texts) {
        ParseResult r = parse(text);
        ASSERT_TRUE(r.ok());
        ASSERT_TRUE(r.value->is_integer());
        EXPECT_FALSE(r.value->integer_fits_int64());
        EXPECT_EQ(r.value->integer_text(), text);
        EXPECT_EQ(morvane::json::write(*r.value), text);
    }
    ParseResult small = parse("-000");
    EXPECT_FALSE(small.ok());  // leading zeros are not JSON
}

TEST(Reader, NumberGrammarBacktracks) {
    // The number ends where the grammar ends; what follows is judged by the enclosing context.
    EXPECT_EQ(message_of("[1.]"), "Expecting ',' delimiter: line 1 column 3 (char 2)");
    // Here 1 is already a complete number, so the reader stops before the "e" at char 2 and the
    // array asks for a comma there. At the top level, as in "1.5e", the same leftover is extra
    // data.
    EXPECT_EQ(message_of("[1e]"), "Expecting ',' delimiter: line 1 column 3 (char 2)");
    EXPECT_EQ(message_of("[1e+]"), "Expecting ',' delimiter: line 1 column 3 (char 2)");
    EXPECT_EQ(message_of("[01]"), "Expecting ',' delimiter: line 1 column 3 (char 2)");
    EXPECT_EQ(message_of("1.5e"), "Extra data: line 1 column 4 (char 3)");
    EXPECT_EQ(message_of("[.5]"), "Expecting value: line 1 column 2 (char 1)");
    EXPECT_EQ(message_of("[+1]"), "Expecting value: line 1 column 2 (char 1)");
    // These bytes are a full-width digit one; only ASCII digits can start a number.
    EXPECT_EQ(message_of("[\xEF\xBC\x91]"), "Expecting value: line 1 column 2 (char 1)");
}

TEST(Reader, StringEscapes) {
    struct StringCase {
        std::string text;
        std::string value;
    };
    // A surrogate pair joins into one character: d83d gives 0x3D and de00 gives 0x200, so 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8. An unpaired half is kept as three
    // bytes that is_valid_utf8 rejects, so a string read from valid text need not be valid UTF-8
    // itself. The NUL case builds its string by length, since a literal would end at the NUL and
    // compare as empty.
    const std::vector<StringCase> cases = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u00E9")", "A\xC3\xA9\xC3\xA9"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uD834\uDD1E")", "\xF0\x9D\x84\x9E"},
        // Lone and reversed surrogates stay single code units (three-byte sequences).
        {R"("\ud800")", "\xED\xA0\x80"},
        {R"("\udc00\ud800")", "\xED\xB0\x80\xED\xA0\x80"},
        {R"("\ud800\u0041")",
         "\xED\xA0\x80"
         "A"},
        {R"("\ud800\n")", "\xED\xA0\x80\n"},
        {"\"raw \x7F \xC3\xA9 \xE2\x80\xA8 /\"", "raw \x7F \xC3\xA9 \xE2\x80\xA8 /"},
    };
    for (const auto& c : cases) {
        ParseResult r = parse(c.text);
        ASSERT_TRUE(r.ok()) << c.text << " " << r.error.message();
        EXPECT_EQ(r.value->as_string(), c.value) << c.text;
    }
}

TEST(Reader, UnicodeEscapeNeedsRoomBeforeTheEnd) {
    // When the text ends right after the four digits, the escape is reported, not the missing
    // quote. Adding the closing quote is enough to make it valid, as the next line shows.
    EXPECT_EQ(message_of("\"\\u0041"), "Invalid \\uXXXX escape: line 1 column 3 (char 2)");
    EXPECT_EQ(message_of("\"\\u0041\""), "accepted");
    EXPECT_EQ(message_of("\"\\ud800\\udc00"), "Invalid \\uXXXX escape: line 1 column 9 (char 8)");
}

TEST(Reader, ObjectsKeepOrderAndMergeRepeatedKeys) {
    // A repeated key keeps its first position and takes the last value: b stays at index 0 with 3.
    // The inner x changes from a number to an array, so the replacement may have another type.
    ParseResult r = parse(R"({"b": 1, "a": 2, "b": 3, "c": {"x": 1, "x": [2]}})");
    ASSERT_TRUE(r.ok());
    const Object& o = r.value->as_object();
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].key, "b");
    EXPECT_EQ(o[0].value, Value(3));
    EXPECT_EQ(o[1].key, "a");
    EXPECT_EQ(o[2].key, "c");
    const Object& inner = o[2].value.as_object();
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].value, Value(Array{Value(2)}));
    EXPECT_EQ(morvane::json::write(*parse(R"({"a": 1, "a": 2})").value, {morvane::json::Layout::Compact}),
              R"({"a":2})");
}

TEST(Reader, LargeObjectWithRepeatsStaysLinearAndOrdered) {
    // 100,000 members, every key written twice: the second pass replaces values in place.
    const int n = 100000;
    std::string text = "{";
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            if (pass + i > 0) {
                text += ',';
            }
            // Member i gets the value pass * n + i, so after the second pass it must hold n + i;
            // k99999 ends as 199999. Nothing here measures time, so a slow key lookup would show
            // only as a long run.
            text +=
                std::string("\"k") + std::to_string(i) + std::string("\":") + std::to_string(pass * n + i);
        }
    }
    text += "}";
    ParseResult r = parse(text);
    ASSERT_TRUE(r.ok());
    const Object& o = r.value->as_object();
    ASSERT_EQ(o.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; i += 9973) {
        EXPECT_EQ(o[static_cast<std::size_t>(i)].key, std::string("k") + std::to_string(i));
        EXPECT_EQ(o[static_cast<std::size_t>(i)].value, Value(n + i));
    }
    ASSERT_NE(o.find("k99999"), nullptr);
    EXPECT_EQ(*o.find("k99999"), Value(2 * n - 1));
}

TEST(Reader, DepthLimit) {
    using morvane::json::kMaxDepth;
    // The limit is inclusive: 1000 open brackets are accepted and the next one is refused.
    std::string at_limit = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
    EXPECT_TRUE(parse(at_limit).ok());
    std::string objects;
    for (std::size_t i = 0; i < kMaxDepth; ++i) {
        objects += "{\"k\":";
    }
    objects += "1" + std::string(kMaxDepth, '}');
    EXPECT_TRUE(parse(objects).ok());

    ParseResult over = parse(std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']'));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error.description, "Maximum nesting depth of 1000 exceeded");
    EXPECT_EQ(over.error.offset, kMaxDepth);  // the bracket that crosses the limit

    // None of these brackets is closed, yet the depth error is expected. It must come at offset
    // 1000, before the reader gets to the missing end.
    ParseResult deep = parse(std::string(100000, '['));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error.message(), "Maximum nesting depth of 1000 exceeded: line 1 column 1001 (char 1000)");

    std::string mixed;
    for (int i = 0; i < 50000; ++i) {
        // Each round opens an array and an object, two levels, so both kinds have to count towards
        // the same limit.
        mixed += "[{\"\":";
    }
    ParseResult deep_mixed = parse(mixed);
    ASSERT_FALSE(deep_mixed.ok());
    EXPECT_EQ(deep_mixed.error.description, "Maximum nesting depth of 1000 exceeded");
}

TEST(Reader, ValuesAtTheDepthLimitCanBeCopiedComparedAndWritten) {
    using morvane::json::kMaxDepth;
    std::string text = std::string(kMaxDepth, '[') + "1" + std::string(kMaxDepth, ']');
    ParseResult r = parse(text);
    ASSERT_TRUE(r.ok());
    // Copying, comparing and writing must each cope with the full 1000 levels. The default layout
    // differs from the input text, so that result is read again and compared as a value.
    Value copy = *r.value;
    EXPECT_EQ(copy, *r.value);
    EXPECT_EQ(morvane::json::write(copy, {morvane::json::Layout::Compact}), text);
    std::string pretty = morvane::json::write(copy);
    EXPECT_EQ(*parse(pretty).value, copy);
}

TEST(Utf8Check, AcceptsWellFormedAndRejectsTheRest) {
    using morvane::json::is_valid_utf8;
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("plain ascii text that is longer than eight bytes"));
    // These sequences sit on the edges of the valid ranges, such as \xED\x9F\xBF just below the
    // surrogates and \xF4\x8F\xBF\xBF, the highest code point. The rejected list holds neighbours
    // just across those edges.
    EXPECT_TRUE(is_valid_utf8(
        "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"));
    const std::vector<std::string> bad = {
        "\x80",              // lone continuation byte
        "\xC0\xAF",          // overlong
        "\xC1\xBF",          // overlong
        "\xE0\x9F\xBF",      // overlong three-byte
        "\xF0\x8F\xBF\xBF",  // overlong four-byte
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",
        "\xFF",
        "abc\xE2\x82",  // truncated
        "\xE2\x28\xA1",
        "0123456789\xC3",
    };
    for (const auto& bytes : bad) {
        EXPECT_FALSE(is_valid_utf8(bytes)) << testing::PrintToString(bytes);
    }
}

// Every case of the public JSONTestSuite collection, with the outcome that expected.tsv gives.
TEST(JsonTestSuite, EveryFileHasItsExpectedOutcome) {
    const std::filesystem::path root =
        std::filesystem::path(MORVANE_SHARED_DIR) / "testdata" / "JSONTestSuite";
    std::ifstream table(root / "expected.tsv");
    ASSERT_TRUE(table) << "missing " << (root / "expected.tsv");
    std::string line;
    std::getline(table, line);  // header
    int count = 0;
    while (std::getline(table, line)) {
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            std::size_t tab = line.find('\t', start);
            // For the last field tab is npos and the length is far too large, which substr cuts to
            // the end of the line. The npos check must follow the push, or that field would be
            // lost.
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        ASSERT_GE(fields.size(), 2u) << line;
        const std::string& name = fields[0];
        const std::string& expected = fields[1];
        std::string bytes = read_file(root / "test_parsing" / name);
        ++count;
        SCOPED_TRACE(name);
        bool utf8 = morvane::json::is_valid_utf8(bytes);
        // Bytes that fail the UTF-8 check are not given to parse; the failed check is the expected
        // outcome.
        if (expected == "not-utf8") {
            EXPECT_FALSE(utf8);
            continue;
        }
        ASSERT_TRUE(utf8);
        ParseResult result = parse(bytes);
        if (expected == "accept") {
            EXPECT_TRUE(result.ok()) << result.error.message();
        } else if (expected == "reject") {
            // Only reject rows need a third column, so its presence is checked before fields[2] is
            // used.
            ASSERT_EQ(fields.size(), 3u);
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error.message(), fields[2]);
        } else if (expected == "too-deep") {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error.description, "Maximum nesting depth of 1000 exceeded");
        } else {
            ADD_FAILURE() << "unknown outcome " << expected;
        }
    }
    // Rows of every outcome count, including those that are not UTF-8. A shortened table fails
    // here, and adding cases means changing this number.
    EXPECT_EQ(count, 318);
}

}  // namespace

// A part that needs alignment never starts past the end of a chunk whose size is not a multiple
// of 8: the arena takes a new chunk instead (before, such a part was written beyond the chunk).
TEST(Arena, AlignedPartsStayInsideTheirChunk) {
    for (std::size_t tail = 1; tail < 8; ++tail) {
        for (std::size_t left = 0; left < 8; ++left) {
            // The test reckons with 16 bytes of the chunk not available to parts. With tail 3 and
            // left 5 the chunk is 267 bytes, the text takes 246 and 5 remain, too few for the
            // 8-byte part that follows.
            const std::size_t chunk = 256 + 8 + tail;  // its end is not aligned to 8
            morvane::json::detail::Arena arena(chunk);
            char* text = arena.allocate_text(chunk - 16 - left);  // the chunk's first part
            const auto first = reinterpret_cast<std::uintptr_t>(text);
            const std::uintptr_t end = first + (chunk - 16);
            const std::size_t held = arena.bytes_held();
            void* part = arena.allocate(8);
            const auto at = reinterpret_cast<std::uintptr_t>(part);
            EXPECT_EQ(at % 8, 0u);
            // Growth in bytes_held is how the test notices a new chunk. Without growth the part
            // must end within the old one.
            if (arena.bytes_held() == held) {
                EXPECT_LE(at + 8, end) << "tail " << tail << ", left " << left;
            } else {
                // A new chunk may lie at a lower or higher address, so the part only has to be
                // clear of the old range on either side.
                EXPECT_TRUE(at + 8 <= first || at >= end) << "tail " << tail << ", left " << left;
            }
            // Writing all eight bytes lets a memory checker catch a part that reaches outside its
            // chunk.
            std::memset(part, 0xAB, 8);
        }
    }
}

// Documents of every small size, where the arena's first chunk ends at each alignment, read and
// write back unchanged.
TEST(Reader, DocumentsOfEverySmallSizeReadBack) {
    for (int n = 1; n < 200; ++n) {
        std::string text = "{";
        for (int i = 0; i < n; ++i) {
            // The number at the end keeps keys distinct, as in "0", "k1", "kk2"; repeated keys
            // would merge and change the output. The text has no spaces, which is the Compact
            // form, so the written result can be compared byte for byte.
            text += (i ? ",\"" : "\"") + std::string(static_cast<std::size_t>(i % 7), 'k') +
                    std::to_string(i) + "\":{\"v\":[" + std::to_string(i) + "]}";
        }
        text += "}";
        const auto result = morvane::json::parse(text);
        ASSERT_TRUE(result.ok()) << n;
        EXPECT_EQ(morvane::json::write(*result.value, {morvane::json::Layout::Compact}), text) << n;
    }
}
