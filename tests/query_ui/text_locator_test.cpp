// Locating a value's range in a code editor's JSON text from its location in the document.
#include <gtest/gtest.h>

#include "query_ui/text_locator.h"

namespace morvane {

using morvane::query_ui::locate_in_text;
using morvane::query_ui::LocationStep;

namespace {

// A table of cases checks the lookup that turns a list of steps, each an object key or an array
// index, into start and end offsets in JSON text. Two small builders make the steps, and the flag
// they set last tells the two kinds apart. A range that was found is cut out of the text and
// compared with the expected piece, so an offset wrong at either end shows up.
LocationStep key(const char16_t* k) {
    return {QString::fromUtf16(k), 0, false};
}
// The flag is needed because a key step also stores index 0 and would otherwise look like at(0)
// with an empty key.
LocationStep at(qsizetype i) {
    return {QString(), i, true};
}

struct Case {
    const char* what;
    const char16_t* text;
    // Empty for the root value, whose range leaves out the blanks around it.
    std::vector<LocationStep> location;
    const char16_t* expected;  // the located text; nullptr: not found
};

TEST(TextLocator, FindsTheValueAtALocation) {
    // In the case with brackets inside strings, a scan that counted raw commas would start index 2
    // after the comma in "a,b". With the repeated key, index 1 gives 3 from the later array; the
    // earlier one has no index 1.
    const Case cases[] = {
        {"the whole document", u"  {\"a\": 1}\n", {}, u"{\"a\": 1}"},
        {"a root scalar in Unicode blanks", u"\u00a0 \"x\" \u2003", {}, u"\"x\""},
        {"a member", u"{\"a\": 1, \"b\": [true, null]}", {key(u"b")}, u"[true, null]"},
        {"an element", u"{\"a\": 1, \"b\": [true, null]}", {key(u"b"), at(1)}, u"null"},
        {"brackets and quotes inside strings are skipped",
         u"[\"]\\\"}{[\", {\"k\": \"a,b\"}, -1.5e3]",
         {at(2)},
         u"-1.5e3"},
        {"a key written with escapes",
         u"{\"x\": 0, \"\\u00e9t\\u00e9\": {\"q\\\"\": 2}}",
         {key(u"été"), key(u"q\"")},
         u"2"},
        {"a key outside the BMP", u"{\"\\ud83d\\ude00\": 5}", {key(u"\U0001F600")}, u"5"},
        {"a repeated key: the last one", u"{\"a\": [1], \"b\": 0, \"a\": [2, 3]}", {key(u"a"), at(1)}, u"3"},
        {"a key that only starts like the one asked for", u"{\"ab\": 1, \"a\": 2}", {key(u"a")}, u"2"},
        {"blank lines and tabs", u"[\n\t1 ,\n\t[ 2 ,\t3 ]\n]", {at(1), at(1)}, u"3"},
        {"non-finite numbers", u"[NaN, -Infinity]", {at(1)}, u"-Infinity"},
        {"an index past the end", u"[1, 2]", {at(2)}, nullptr},
        {"a missing key", u"{\"a\": 1}", {key(u"b")}, nullptr},
        {"an index into an object", u"{\"a\": 1}", {at(0)}, nullptr},
        {"a key into an array", u"[1]", {key(u"a")}, nullptr},
        {"a text cut short", u"{\"a\": [1, 2", {key(u"a")}, nullptr},
        {"an empty text", u"", {}, nullptr},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto range = locate_in_text(text, c.location);
        if (c.expected == nullptr) {
            EXPECT_FALSE(range.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(range.has_value()) << c.what;
        // The end offset is exclusive, so the difference is the length.
        EXPECT_EQ(text.mid(range->start, range->end - range->start), QString::fromUtf16(c.expected))
            << c.what;
    }
}

TEST(TextLocator, RangeIsThePlaceOfThatValueNotAnEarlierLookAlike) {
    const QString text = QStringLiteral("{\"a\": \"v\", \"b\": {\"a\": \"v\"}, \"c\": [\"v\", \"v\"]}");
    const auto range = locate_in_text(text, {key(u"c"), at(1)});
    ASSERT_TRUE(range.has_value());
    // The quoted v occurs four times and c[1] is the last, so only the offset can tell the right
    // one from its look-alikes.
    EXPECT_EQ(range->start, text.lastIndexOf(QStringLiteral("\"v\"")));
    EXPECT_EQ(range->end, range->start + 3);
}

TEST(TextLocator, DeepDocumentIsScannedWithoutRecursion) {
    // A location as deep as the reader allows, in a text nested that deep.
    const int depth = 1000;
    QString text = QString(depth, u'[') + QStringLiteral("7") + QString(depth, u']');
    std::vector<LocationStep> location(depth, at(0));
    // With 999 steps into 1000 nested arrays, the location ends at the innermost array, hence [7]
    // and not 7.
    location.pop_back();
    const auto range = locate_in_text(text, location);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(text.mid(range->start, range->end - range->start), QStringLiteral("[7]"));
}

}  // namespace

}  // namespace morvane
