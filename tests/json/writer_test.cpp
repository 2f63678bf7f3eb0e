/*
 * Pins down the exact text that JSON values turn into, then checks that this text reads back to
 * what was written. Most tests take a text through parse and write and compare the outcome with a
 * literal; others build the value in code, to reach malformed bytes or a nesting the reader
 * refuses. The layout tests share one fixture text, so their expected strings differ only by the
 * options given. Those options are filled by position: layout, ASCII-only, sorted keys. No test
 * leaves state for another, but two of them read files below MORVANE_SHARED_DIR.
 */
#include "json/writer.h"
#include "json/reader.h"
#include "utf8_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using morvane::json::Array;
using morvane::json::Layout;
using morvane::json::Object;
using morvane::json::parse;
using morvane::json::Value;
using morvane::json::write;
using morvane::json::WriteOptions;

// A failed parse is recorded but does not end the test: the caller gets a null value, so a later
// comparison usually fails as well. ASSERT_TRUE cannot be used here, because it returns without a
// value.
Value read(std::string_view text) {
    auto result = parse(text);
    EXPECT_TRUE(result.ok()) << result.error.message();
    return result.ok() ? *result.value : Value();
}

// Nesting, empty containers, non-ASCII text, a character above U+FFFF, control characters, DEL,
// huge integers and awkward doubles.
const char* const kFixture =
    R"({"name": "Zo\u00eb \u2028 \ud83d\ude00 \u0001\u001f\u007f \"q\" \\ \/\b\f\n\r\t",
 "empty": {}, "list": [], "nested": {"b": [1, [2, {"c": null}]], "a": true},
 "big": 123456789012345678901234567890, "neg": -98765432109876543210,
 "doubles": [5e-324, 1e16, 1e-05, 0.1, -0.0, 1e15, 0.0001, 123456.789, 1.5e300, Infinity, -Infinity],
 "f": false})";

TEST(Writer, BeautifiedLayout) {
    // The spelling of the input is not kept, only its value: `\/` comes out as a bare slash, 1e16
    // gains a plus sign and 1e15 is written out in full with `.0`. Without ASCII-only, U+2028 and
    // DEL go out raw, while U+0001 and U+001F must be escaped. Empty containers stay on one line.
    const std::string expected =
        "{\n"
        "    \"name\": \"Zo\xC3\xAB \xE2\x80\xA8 \xF0\x9F\x98\x80 \\u0001\\u001f\x7F \\\"q\\\" \\\\ "
        "/\\b\\f\\n\\r\\t\",\n"
        "    \"empty\": {},\n"
        "    \"list\": [],\n"
        "    \"nested\": {\n"
        "        \"b\": [\n"
        "            1,\n"
        "            [\n"
        "                2,\n"
        "                {\n"
        "                    \"c\": null\n"
        "                }\n"
        "            ]\n"
        "        ],\n"
        "        \"a\": true\n"
        "    },\n"
        "    \"big\": 123456789012345678901234567890,\n"
        "    \"neg\": -98765432109876543210,\n"
        "    \"doubles\": [\n"
        "        5e-324,\n"
        "        1e+16,\n"
        "        1e-05,\n"
        "        0.1,\n"
        "        -0.0,\n"
        "        1000000000000000.0,\n"
        "        0.0001,\n"
        "        123456.789,\n"
        "        1.5e+300,\n"
        "        Infinity,\n"
        "        -Infinity\n"
        "    ],\n"
        "    \"f\": false\n"
        "}";
    EXPECT_EQ(write(read(kFixture)), expected);
}

TEST(Writer, CompactAndSingleLineLayouts) {
    const Value doc = read(kFixture);
    // Both layouts must spell a string alike, so this text is shared by the two expectations. A
    // hex escape in a C++ literal takes in every hex digit that follows, so the blank after `\xAB`
    // is also what ends that escape.
    const std::string name =
        "\"Zo\xC3\xAB \xE2\x80\xA8 \xF0\x9F\x98\x80 \\u0001\\u001f\x7F \\\"q\\\" \\\\ /\\b\\f\\n\\r\\t\"";
    EXPECT_EQ(write(doc, {Layout::Compact}),
              "{\"name\":" + name +
                  ",\"empty\":{},\"list\":[],\"nested\":{\"b\":[1,[2,{\"c\":null}]],\"a\":true},"
                  "\"big\":123456789012345678901234567890,\"neg\":-98765432109876543210,"
                  "\"doubles\":[5e-324,1e+16,1e-05,0.1,-0.0,1000000000000000.0,0.0001,123456.789,1.5e+300,"
                  "Infinity,-Infinity],\"f\":false}");
    // Differs from Compact only by one blank after each comma and colon between entries; there is
    // none inside the brackets and no line break.
    EXPECT_EQ(write(doc, {Layout::SingleLine}),
              "{\"name\": " + name +
                  ", \"empty\": {}, \"list\": [], \"nested\": {\"b\": [1, [2, {\"c\": null}]], \"a\": true}, "
                  "\"big\": 123456789012345678901234567890, \"neg\": -98765432109876543210, "
                  "\"doubles\": [5e-324, 1e+16, 1e-05, 0.1, -0.0, 1000000000000000.0, 0.0001, 123456.789, "
                  "1.5e+300, Infinity, -Infinity], \"f\": false}");
}

// Sorting reaches nested objects too: `a` now precedes `b` inside `nested`, while array elements
// keep their order. ASCII-only also escapes DEL, and splits a character above U+FFFF into a
// surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten bits give d83d and lower ten
// de00.
TEST(Writer, AsciiOnlyWithSortedKeys) {
    const std::string expected =
        "{\n"
        "    \"big\": 123456789012345678901234567890,\n"
        "    \"doubles\": [\n"
        "        5e-324,\n"
        "        1e+16,\n"
        "        1e-05,\n"
        "        0.1,\n"
        "        -0.0,\n"
        "        1000000000000000.0,\n"
        "        0.0001,\n"
        "        123456.789,\n"
        "        1.5e+300,\n"
        "        Infinity,\n"
        "        -Infinity\n"
        "    ],\n"
        "    \"empty\": {},\n"
        "    \"f\": false,\n"
        "    \"list\": [],\n"
        "    \"name\": \"Zo\\u00eb \\u2028 \\ud83d\\ude00 \\u0001\\u001f\\u007f \\\"q\\\" \\\\ "
        "/\\b\\f\\n\\r\\t\",\n"
        "    \"neg\": -98765432109876543210,\n"
        "    \"nested\": {\n"
        "        \"a\": true,\n"
        "        \"b\": [\n"
        "            1,\n"
        "            [\n"
        "                2,\n"
        "                {\n"
        "                    \"c\": null\n"
        "                }\n"
        "            ]\n"
        "        ]\n"
        "    }\n"
        "}";
    EXPECT_EQ(write(read(kFixture), {Layout::Beautified, true, true}), expected);
}

// The keys U+FFFF and U+1F600 tell the orderings apart. By code point U+FFFF comes first, but by
// UTF-16 code unit the other would, since its first unit is D83D. The empty key sorts before
// everything, and `a` before its extension `ab`.
TEST(Writer, SortedKeysCompareByCodePoint) {
    const Value doc =
        read(R"({"b": 1, "\u00e9": 2, "a": 3, "\ud83d\ude00": 4, "B": 5, "\uffff": 6, "": 7, "ab": 8})");
    EXPECT_EQ(
        write(doc, {Layout::Compact, false, true}),
        "{\"\":7,\"B\":5,\"a\":3,\"ab\":8,\"b\":1,\"\xC3\xA9\":2,\"\xEF\xBF\xBF\":6,\"\xF0\x9F\x98\x80\":4}");
    // Sorting leaves the value itself in its stored order.
    EXPECT_EQ(doc.as_object()[0].key, "b");
}

TEST(Writer, AsciiOnlyEscapesLoneSurrogatesAndMalformedBytes) {
    EXPECT_EQ(write(read(R"("\ud800x\udfff")"), {Layout::Compact, true}), R"("\ud800x\udfff")");
    // Bytes that are no UTF-8 at all cannot be spelled in ASCII; they become U+FFFD.
    EXPECT_EQ(write(Value(std::string("a\xFF\xC3")), {Layout::Compact, true}), R"("a\ufffd\ufffd")");
}

// An unpaired surrogate is kept as its code unit, which has no UTF-8 form: in every layout, with
// or without ASCII-only, it goes out as its escape, so the text is UTF-8 and reads back the same.
// Characters around it (ED 9F BF is U+D7FF, the last before the surrogates) stay as they are.
TEST(Writer, LoneSurrogatesAreWrittenAsEscapes) {
    // The first and fifth cases have a high surrogate with no low one after it, and the inverted
    // case has both halves in the wrong order, which must not be joined. The fifth expectation is
    // no raw string because it needs the real bytes of U+1234, E1 88 B4, after the escape.
    const struct {
        const char* file;  // accepted case of the JSONTestSuite collection
        const char* compact;
    } cases[] = {
        {"i_string_1st_surrogate_but_2nd_missing.json", R"(["\udada"])"},
        {"i_string_lone_second_surrogate.json", R"(["\udfaa"])"},
        {"i_object_key_lone_2nd_surrogate.json", R"({"\udfaa":0})"},
        {"i_string_inverted_surrogates_U+1D11E.json", R"(["\udd1e\ud834"])"},
        {"i_string_1st_valid_surrogate_2nd_invalid.json", "[\"\\ud888\xE1\x88\xB4\"]"},
        {"i_string_incomplete_surrogates_escape_valid.json", R"(["\ud800\ud800\n"])"},
    };
    const std::filesystem::path dir =
        std::filesystem::path(MORVANE_SHARED_DIR) / "testdata" / "JSONTestSuite" / "test_parsing";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(dir / c.file, std::ios::binary);
        // Stops at once when the file cannot be opened; otherwise the empty text would show up as
        // a misleading parse failure.
        ASSERT_TRUE(in);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const Value value = read(bytes.str());
        EXPECT_EQ(write(value, {Layout::Compact, false}), c.compact);
        for (Layout layout : {Layout::Beautified, Layout::Compact, Layout::SingleLine}) {
            for (bool ascii : {false, true}) {
                for (bool sorted : {false, true}) {
                    const std::string text = write(value, {layout, ascii, sorted});
                    EXPECT_TRUE(morvane::test::decodes_as_utf8(text)) << testing::PrintToString(text);
                    // Comparing values is fine even with sorted keys, as no object among these
                    // cases has more than one member to reorder.
                    EXPECT_EQ(read(text), value) << text;
                }
            }
        }
    }
    // Surrogates built in code, next to the neighbours of the surrogate block.
    const Value built(std::string("\xED\x9F\xBF\xED\xA0\x80\xED\xBF\xBF\xEE\x80\x80"));
    // The bytes stand for U+D7FF, U+D800, U+DFFF and U+E000. Only the middle two lie in the
    // surrogate block D800 to DFFF, so only they are escaped here; with ASCII-only all four are.
    // An off-by-one in either bound would change one of these two texts.
    EXPECT_EQ(write(built, {Layout::SingleLine}), "\"\xED\x9F\xBF\\ud800\\udfff\xEE\x80\x80\"");
    EXPECT_EQ(write(built, {Layout::SingleLine, true}), R"("\ud7ff\ud800\udfff\ue000")");
}

// The string case also guards the choice of constructor: a literal is a pointer, which C++ would
// rather convert to bool than to std::string, and that would give `true`.
TEST(Writer, ScalarsAtTopLevelAndNoFinalLineBreak) {
    EXPECT_EQ(write(Value()), "null");
    EXPECT_EQ(write(Value(true)), "true");
    EXPECT_EQ(write(Value(-7)), "-7");
    EXPECT_EQ(write(Value(std::numeric_limits<double>::quiet_NaN())), "NaN");
    EXPECT_EQ(write(Value("x")), "\"x\"");
    EXPECT_EQ(write(Value(Array{})), "[]");
    EXPECT_EQ(write(Value(Object{})), "{}");
    EXPECT_EQ(write(Value(Array{Value(1)})), "[\n    1\n]");
}

TEST(Writer, WriteToAppends) {
    std::string out = "prefix:";
    // The text already in the string has to survive, so a caller can build output piece by piece
    // in one buffer.
    morvane::json::write_to(out, read("[1, {\"a\": []}]"), {Layout::SingleLine});
    EXPECT_EQ(out, "prefix:[1, {\"a\": []}]");
}

TEST(Writer, EdgeCasesWriteBack) {
    struct Case {
        const char* text;
        const char* written;
    };
    // A number's written form decides its type: `-0` is an integer and loses its sign, whereas
    // `1E5` stays a double and keeps `.0`. 1e400 is beyond the double range and becomes Infinity
    // instead of an error. Of duplicate keys, the last value wins.
    const std::vector<Case> cases = {
        {"1e400", "Infinity"},
        {"1.50", "1.5"},
        {"1E5", "100000.0"},
        {"-0", "0"},
        {"12345678901234567890", "12345678901234567890"},
        {R"({"a": 1, "a": 2})", "{\n    \"a\": 2\n}"},
        {"NaN", "NaN"},
        {"-Infinity", "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write(read(c.text)), c.written) << c.text;
    }
}

// The plain form covers leading powers of ten from -4 to 15, and anything outside gets an exponent
// with a sign and at least two digits. Thus 9999999999999998.0 and 0.0001 stay plain, while 1e16
// and 1e-05 do not. Zero is plain and keeps its sign.
TEST(DoubleForm, PlainOrExponentByLeadingPowerOfTen) {
    struct Case {
        double value;
        const char* text;
        const char* display;
    };
    // The digits are the fewest that read back to the same double. Above 2^53 doubles are 2 apart,
    // so the literal 1.2345678901234567e16 is already stored as ...568, and that is what must be
    // printed.
    const std::vector<Case> cases = {
        {0.0, "0.0", "0.0"},
        {-0.0, "-0.0", "-0.0"},
        {2.0, "2.0", "2.0"},
        {1.5, "1.5", "1.5"},
        {100000.0, "100000.0", "100000.0"},
        {1e15, "1000000000000000.0", "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0", "9999999999999998.0"},
        {1e16, "1e+16", "1e+16"},
        {1.2345678901234567e16, "1.2345678901234568e+16", "1.2345678901234568e+16"},
        {0.0001, "0.0001", "0.0001"},
        {0.00012345, "0.00012345", "0.00012345"},
        {1e-05, "1e-05", "1e-05"},
        {1.5e-05, "1.5e-05", "1.5e-05"},
        {1.5e-07, "1.5e-07", "1.5e-07"},
        {5e-324, "5e-324", "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {-123.456, "-123.456", "-123.456"},
        {1e100, "1e+100", "1e+100"},
        {std::numeric_limits<double>::infinity(), "Infinity", "inf"},
        {-std::numeric_limits<double>::infinity(), "-Infinity", "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN", "nan"},
    };
    // Comparing text rather than numbers lets NaN, which is unequal to itself, and the sign of
    // zero be checked like the rest. The written and displayed forms part only for infinities and
    // NaN.
    for (const auto& c : cases) {
        std::string text;
        morvane::json::append_double(text, c.value);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(morvane::json::display_double(c.value), c.display);
        EXPECT_EQ(morvane::json::display_form(Value(c.value)), c.display);
    }
}

// The display form is not JSON: a string appears without quotes or escapes, and a container gives
// empty text whether or not it has entries. An empty result therefore cannot tell a container from
// an empty string.
TEST(DisplayForm, Scalars) {
    EXPECT_EQ(morvane::json::display_form(Value()), "null");
    EXPECT_EQ(morvane::json::display_form(Value(true)), "true");
    EXPECT_EQ(morvane::json::display_form(Value(false)), "false");
    EXPECT_EQ(morvane::json::display_form(Value(-42)), "-42");
    // Leading zeros are dropped while the sign and all 30 remaining digits are kept, far more than
    // a 64-bit integer could hold.
    EXPECT_EQ(morvane::json::display_form(Value::integer_from_text("-000123456789012345678901234567890")),
              "-123456789012345678901234567890");
    EXPECT_EQ(morvane::json::display_form(Value("a \"quoted\"\ntext")), "a \"quoted\"\ntext");
    EXPECT_EQ(morvane::json::display_form(read("1e3")), "1000.0");
    EXPECT_EQ(morvane::json::display_form(Value(Array{Value(1)})), "");
    EXPECT_EQ(morvane::json::display_form(Value(Object{})), "");
}

// Binary mode keeps line endings as they are on every platform. A file that cannot be opened gives
// an empty string and reports nothing.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Any accepted text, written in any layout and with any option and read again, gives the same value
// (with sorted keys: the same text again).
TEST(Writer, RoundTripsEveryAcceptedTestFile) {
    const std::filesystem::path shared(MORVANE_SHARED_DIR);
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(shared / "testdata" / "JSONTestSuite" / "test_parsing")) {
        files.push_back(entry.path());
    }
    files.push_back(shared / "bench-data" / "twitter.json");
    files.push_back(shared / "bench-data" / "citm_catalog.json");
    int accepted = 0;
    for (const auto& file : files) {
        std::string bytes = read_bytes(file);
        // Malformed bytes have to be left out before parsing: ASCII-only output turns them into
        // U+FFFD, so such a value could not come back equal.
        if (!morvane::json::is_valid_utf8(bytes)) {
            continue;
        }
        // The collection also holds texts that a reader must refuse, so the parser's own verdict
        // selects the files to be checked.
        auto result = parse(bytes);
        if (!result.ok()) {
            continue;
        }
        ++accepted;
        SCOPED_TRACE(file.filename().string());
        for (Layout layout : {Layout::Beautified, Layout::Compact, Layout::SingleLine}) {
            for (bool ascii : {false, true}) {
                std::string text = write(*result.value, {layout, ascii, false});
                EXPECT_TRUE(morvane::test::decodes_as_utf8(text));
                auto again = parse(text);
                // Has to be fatal, because the next line dereferences the parsed value.
                ASSERT_TRUE(again.ok()) << again.error.message();
                EXPECT_EQ(*again.value, *result.value);
                if (ascii) {
                    for (unsigned char c : text) {
                        // The line feed is allowed for the Beautified layout; one inside a string
                        // would be written as an escape. DEL is excluded, since ASCII-only escapes
                        // it.
                        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F));
                    }
                }
                // Text is compared here, not values, because sorting changes the member order:
                // `{"b":1,"a":2}` reads back with `a` first. Writing that again with the same
                // options must give identical bytes.
                std::string sorted = write(*result.value, {layout, ascii, true});
                EXPECT_EQ(write(*parse(sorted).value, {layout, ascii, true}), sorted);
            }
        }
    }
    // Keeps the test from passing with next to nothing checked, should the loop skip almost every
    // file.
    EXPECT_GT(accepted, 100);
}

TEST(Writer, DeepValuesBuiltInCodeAreWrittenAndFreedWithoutRecursion) {
    // Deeper than the reader allows: the writer must still cope.
    const int depth = 20000;
    // Each round moves the value so far into a new one-element array, so a level costs constant
    // work; copying would duplicate the whole chain every time.
    Value v(1);
    for (int i = 0; i < depth; ++i) {
        Array a;
        a.push_back(std::move(v));
        v = Value(std::move(a));
    }
    // Compact keeps the text at 40001 characters. Beautified would indent by four blanks per
    // level, on the way in and out, which comes to about 1.6 billion characters at this depth.
    std::string text = write(v, {Layout::Compact});
    EXPECT_EQ(text, std::string(depth, '[') + "1" + std::string(depth, ']'));
    v = Value();  // frees every level without deep recursion
    EXPECT_TRUE(v.is_null());
}

}  // namespace
