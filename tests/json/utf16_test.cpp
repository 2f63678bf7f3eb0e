#include "json/utf16.h"
#include "json/reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using morvane::json::from_utf16;
using morvane::json::to_utf16;

// The text of a string value beside its UTF-16 code units; each row converts exactly both ways.
TEST(Utf16, ConvertsBothWaysKeepingLoneSurrogates) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } rows[] = {
        {"empty", "", u""},
        {"ascii", "a\"b\n", u"a\"b\n"},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00e9\u20ac"},
        {"ends of the basic plane", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", u"\ud7ff\ue000\uffff"},
        {"above U+FFFF becomes a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"lone high", "x\xED\xA0\x80y", std::u16string{u'x', 0xD800, u'y'}},
        {"lone low", "\xED\xBF\xBF", std::u16string{0xDFFF}},
        {"low then high stay two units", "\xED\xB0\x80\xED\xA0\x80", std::u16string{0xDC00, 0xD800}},
        {"high at the end", "a\xED\xAF\xBF", std::u16string{u'a', 0xDBFF}},
        {"high before a pair", "\xED\xA0\x80\xF0\x90\x80\x80", std::u16string{0xD800, 0xD800, 0xDC00}},
        {"pair after a lone low", "\xED\xB0\x80\xF4\x8F\xBF\xBF", std::u16string{0xDC00, 0xDBFF, 0xDFFF}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(to_utf16(row.utf8), row.utf16);
        EXPECT_EQ(from_utf16(row.utf16), row.utf8);
    }
}

// The strings the reader gives for escapes convert to exactly the escaped code units.
TEST(Utf16, ReaderStringsGiveTheirEscapedUnits) {
    const struct {
        const char* json;
        std::u16string units;
    } rows[] = {
        {R"("\ud800")", std::u16string{0xD800}},
        {R"("\udfaa")", std::u16string{0xDFAA}},
        {R"("\ud83d\ude00")", std::u16string{0xD83D, 0xDE00}},
        {R"("\udd1e\ud834")", std::u16string{0xDD1E, 0xD834}},
        {R"("\ud800\ud800\n")", std::u16string{0xD800, 0xD800, u'\n'}},
        {R"("\ud888\u1234")", std::u16string{0xD888, 0x1234}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        auto result = morvane::json::parse(row.json);
        ASSERT_TRUE(result.ok());
        const std::string& text = result.value->as_string();
        EXPECT_EQ(to_utf16(text), row.units);
        EXPECT_EQ(from_utf16(row.units), text);
    }
}

// Bytes that start no sequence (which a string value does not hold when it comes from UTF-8 text)
// still convert, each to U+FFFD, and never read past the end.
TEST(Utf16, MalformedBytesBecomeReplacementCharacters) {
    const struct {
        std::string utf8;
        std::u16string utf16;
    } rows[] = {
        {"a\xFF", u"a\ufffd"},
        {"\xC3", u"\ufffd"},
        {"\xE2\x82", u"\ufffd\ufffd"},
        {"\xC0\xAF", u"\ufffd\ufffd"},                      // overlong
        {"\xE0\x80\xAF", u"\ufffd\ufffd\ufffd"},            // overlong three-byte
        {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
        {"\x80x", u"\ufffdx"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(to_utf16(row.utf8), row.utf16) << testing::PrintToString(row.utf8);
    }
}

}  // namespace
