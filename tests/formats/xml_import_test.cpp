// XML conversion: the mapping, the entity rule, the reader's errors and the nesting limit.
#include "formats/convert.h"

#include "../support/json_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using morvane::formats::xml_to_json;
using morvane::test::J;
using morvane::test::show;

struct Case {
    const char* xml;
    const char* json;
};

TEST(XmlImport, Mapping) {
    const Case cases[] = {
        {"<a><b>1</b><b>2</b><c/></a>", R"({"a":{"b":["1","2"],"c":null}})"},
        {R"(<e id="7">x</e>)", R"({"e":{"@id":"7","#text":"x"}})"},
        {"<a>  \n\t </a>", R"({"a":null})"},
        {"<a></a>", R"({"a":null})"},
        {R"(<a x="1" y=""/>)", R"({"a":{"@x":"1","@y":""}})"},
        {R"(<a x="1">  </a>)", R"({"a":{"@x":"1"}})"},
        // Text pieces around children are joined with nothing between them, then trimmed.
        {"<a> one <b/> two </a>", R"({"a":{"b":null,"#text":"one  two"}})"},
        {"<a><b>1</b>tail</a>", R"({"a":{"b":"1","#text":"tail"}})"},
        {"<a><![CDATA[ <x> & ]]></a>", R"({"a":"<x> &"})"},
        {"<a>t<!-- note --><?pi data?>u</a>", R"({"a":"tu"})"},
        {R"(<x:a xmlns:x="urn:x"><x:b>1</x:b><y:c/></x:a>)",
         R"({"x:a":{"@xmlns:x":"urn:x","x:b":"1","y:c":null}})"},
        {"<a><n>12</n><t>true</t><z>null</z></a>", R"({"a":{"n":"12","t":"true","z":"null"}})"},
        // A repeated name keeps the place of its first occurrence.
        {"<r><a>1</a><b>2</b><a>3</a><a/></r>", R"({"r":{"a":["1","3",null],"b":"2"}})"},
        {R"(<r><i k="1"/><i>x</i></r>)", R"({"r":{"i":[{"@k":"1"},"x"]}})"},
        {"<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#xE9;</a>", R"({"a":"<>&'\"AB\u00e9"})"},
        {R"(<a v="&lt;1&gt; &#x41;"/>)", R"({"a":{"@v":"<1> A"}})"},
        {"<?xml version=\"1.0\"?>\n<!-- before -->\n<a>x</a>\n<!-- after -->\n", R"({"a":"x"})"},
        {"<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>x</a>", R"({"a":"x"})"},
        // The text is UTF-8 whatever the declaration claims; a byte-order mark is allowed.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xC3\xA9</a>", R"({"a":"caf\u00e9"})"},
        {"\xEF\xBB\xBF<a>1</a>", R"({"a":"1"})"},
        {"<a>\xF0\x9F\x98\x80</a>", R"({"a":"\ud83d\ude00"})"},
    };
    for (const Case& c : cases) {
        auto result = xml_to_json(c.xml);
        ASSERT_TRUE(result.ok()) << c.xml << ": " << result.error;
        EXPECT_EQ(show(*result.value), show(J(c.json))) << c.xml;
    }
}

TEST(XmlImport, RefusedTexts) {
    const Case cases[] = {
        {"", "the document holds no element"},
        {"<!-- only a comment -->", "the document holds no element"},
        {"<a>", "line 1"},
        {"<a></b>", "line 1"},
        {"<a/><b/>", "Extra content at end of document at line 1"},
        {"<a>\n<b x='1' x='2'/></a>", "line 2"},
        {"<a>&nbsp;</a>", "Entity 'nbsp' not declared"},
        // Entity declarations are refused before anything is expanded.
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "declares entities"},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", "declares entities"},
        {"<!DOCTYPE a [<!ENTITY % p \"x\">]><a/>", "declares entities"},
    };
    for (const Case& c : cases) {
        auto result = xml_to_json(c.xml);
        ASSERT_FALSE(result.ok()) << c.xml << " gave " << show(*result.value);
        EXPECT_NE(result.error.find(c.json), std::string::npos) << c.xml << ": " << result.error;
    }
}

TEST(XmlImport, BillionLaughsIsRefusedQuickly) {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        xml += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            xml += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        }
        xml += "\">\n";
    }
    xml += "]>\n<lolz>&lol9;</lolz>";
    auto result = xml_to_json(xml);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find("declares entities"), std::string::npos) << result.error;
}

// The converter accepts a document exactly when its JSON text reads back: nesting is measured on
// the result, arrays of namesakes included.
TEST(XmlImport, NestingStopsAtTheReadersLimit) {
    auto nested = [](int levels, bool namesakes) {
        std::string xml;
        for (int i = 0; i < levels; ++i) {
            xml += "<e>";
        }
        xml += "x";
        for (int i = 0; i < levels; ++i) {
            xml += "</e>";
            if (namesakes && i + 1 < levels) {
                xml += "<e/>";  // a sibling of the element just closed
            }
        }
        return xml;
    };
    // Plain nesting: the top object plus one object per element that holds another.
    EXPECT_TRUE(xml_to_json(nested(1000, false)).ok());
    auto too_deep = xml_to_json(nested(1001, false));
    ASSERT_FALSE(too_deep.ok());
    EXPECT_NE(too_deep.error.find("nested"), std::string::npos) << too_deep.error;
    EXPECT_FALSE(xml_to_json(nested(5000, false)).ok());
    // With a namesake beside every element each level costs an object and an array.
    for (int levels : {400, 499, 500, 501, 502, 600}) {
        auto result = xml_to_json(nested(levels, true));
        const bool fits = result.ok();
        if (fits) {
            auto again = morvane::json::parse(morvane::json::write(*result.value));
            EXPECT_TRUE(again.ok()) << levels;
        }
        EXPECT_EQ(fits, levels <= 500) << levels;
    }
}

}  // namespace
