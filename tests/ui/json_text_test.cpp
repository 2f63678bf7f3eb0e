// The bridge between document strings (UTF-8, a lone surrogate kept in its three-byte form) and Qt's
// UTF-16 texts, and the trim of Unicode white space.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "json/reader.h"
#include "ui/json_text.h"

namespace morvane {

namespace {

QString units(std::initializer_list<char16_t> list) {
    QString s;
    for (char16_t c : list) {
        s.append(QChar(c));
    }
    return s;
}

TEST(JsonTextBridge, StringsCrossBothWaysUnitForUnit) {
    struct Case {
        std::string utf8;
        QString utf16;
    } cases[] = {
        {"", QString()},
        {"plain ascii", QStringLiteral("plain ascii")},
        {"Zo\xC3\xAB \xE2\x82\xAC", QStringLiteral("Zoë €")},
        {"\xF0\x9F\x98\x80", units({0xD83D, 0xDE00})},          // a pair stays a pair
        {"\xED\xA0\x80", units({0xD800})},                      // lone high surrogate
        {"a\xED\xB0\x80z", units({u'a', 0xDC00, u'z'})},        // lone low surrogate
        {"\xED\xAF\xBF\xC3\xA9", units({0xDBFF, 0x00E9})},      // lone high, then more text
        {"\xED\xB0\x80\xED\xA0\x80", units({0xDC00, 0xD800})},  // low then high: no pair
        // U+D55C (Hangul) shares the lead byte 0xED with the surrogate forms but is no surrogate.
        {"\xED\x95\x9C", units({0xD55C})},
        {"\xED\x95\x9C"
         "a\xED\xA0\x80\xED\x95\x9C",
         units({0xD55C, u'a', 0xD800, 0xD55C})},
        {"\xED\xA0\x80\xED\x95\x9C\xE2\x82\xAC\xED\xB0\x80", units({0xD800, 0xD55C, 0x20AC, 0xDC00})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(morvane::ui::to_qstring(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(morvane::ui::to_utf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(JsonTextBridge, LoneSurrogateEscapesReachQtAsOneCodeUnit) {
    const auto parsed = morvane::json::parse(R"(["\ud800", "x\udfffy"])");
    ASSERT_TRUE(parsed.ok());
    const auto& array = parsed.value->as_array();
    EXPECT_EQ(morvane::ui::to_qstring(array[0].as_string()), units({0xD800}));
    EXPECT_EQ(morvane::ui::to_qstring(array[1].as_string()), units({u'x', 0xDFFF, u'y'}));
}

TEST(JsonTextBridge, TrimRemovesUnicodeBlanksOnly) {
    EXPECT_EQ(morvane::ui::trimmed(u"\u00a0\t x y \u2003\n"), QStringLiteral("x y"));
    EXPECT_EQ(morvane::ui::trimmed(u"   "), QString());
    EXPECT_EQ(morvane::ui::trimmed(u"x"), QStringLiteral("x"));
}

}  // namespace

}  // namespace morvane
