// The TOML export writes toml++'s layout itself: on many generated documents its text must be the
// one toml++ writes, byte for byte, and its failures the same messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "formats/export_toml.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace {

using morvane::json::Value;
namespace formats = morvane::formats;

// Random documents that reach every branch of the layout: bare and quoted keys, escapes, non-ASCII
// text and line separators, numbers whose column estimate wraps around (below 0.1), lists long
// enough to go over several lines, lists of tables, mixed lists with inline tables, tables that
// hold only tables, empty tables and lists.
class Generator {
public:
    // For a given standard library the seed alone fixes the document. mt19937's sequence is
    // standardized but the results of the distributions are not, so the seed in a failure message
    // can name a different document on another platform.
    explicit Generator(unsigned seed) : random_(seed) {}

    // With `awkward`, now and then a value TOML cannot hold or only toml++ writes.
    Value document(bool awkward) {
        // Must be set before object(0), since any() and object() read it on the way down. It also
        // changes how many numbers are drawn: without it the short-circuited chance() calls take
        // none, so one seed gives different documents with and without it.
        awkward_ = awkward;
        return object(0);
    }

private:
    // The upper bound is inclusive, hence n - 1. n must be at least 1: for 0 the subtraction wraps
    // to the largest size_t and the result would index far past the callers' tables.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool chance(unsigned percent) { return below(100) < percent; }

    // Joins zero to three parts without a separator, and a part may repeat: "0" followed by "1.5"
    // gives "01.5". An empty string comes from drawing no parts or only the empty one.
    std::string text() {
        static const char* const kParts[] = {
            "plain",
            "two words",
            "a\"quote",
            "back\\slash",
            "tab\there",
            "line\nbreak",
            "cr\rlf",
            "\x01\x1f",
            "del\x7f",
            "caf\xC3\xA9",
            "\xE4\xB8\xAD\xE6\x96\x87",
            "\xF0\x9F\x98\x80",
            "nel\xC2\x85",
            "ls\xE2\x80\xA8",
            "ps\xE2\x80\xA9",
            "nbsp\xC2\xA0",
            "it's",
            "#hash",
            "=",
            "[x]",
            "{y}",
            "",
            "0",
            "1.5",
            "true",
            "a long piece of text that takes many columns on its own line",
        };
        std::string s;
        const std::size_t parts = below(4);
        for (std::size_t i = 0; i < parts; ++i) {
            s += kParts[below(std::size(kParts))];
        }
        return s;
    }

    // Keys may repeat between calls, and object() drops the duplicates. The numeric suffix widens
    // the choice and can turn one kind of key into another: the empty key with 7 becomes "7".
    std::string key() {
        static const char* const kKeys[] = {
            "a",          "b",       "key",        "Key_2",   "with-dash", "9",       "",
            "with space", "dot.key", "cl\xC3\xA9", "q\"uote", "back\\",    "ctl\x02", "\xE2\x80\xA8",
            "z",          "A",       "_",          "-",       "~tilde",    "plus+",
        };
        std::string k = kKeys[below(std::size(kKeys))];
        if (chance(30)) {
            k += std::to_string(below(20));
        }
        return k;
    }

    // Cases 6 to 11 fall to the default, so half of the scalars are text.
    Value scalar() {
        switch (below(12)) {
            case 0:
                return Value(chance(50));
            case 1:
                // The cast comes before the subtraction because size_t is unsigned: a draw of 5
                // must give -999995, not a huge wrapped number. The range is -1000000 to 1000000.
                return Value(static_cast<std::int64_t>(below(2000001)) - 1000000);
            case 2: {
                // Pairs such as 9 and 10 or 99 and 100 sit where the digit count changes. The list
                // stops one above the minimum, because the direct writer gives up on the minimum
                // itself; awkward_scalar() supplies that one.
                static const std::int64_t kEdges[] = {0,
                                                      1,
                                                      -1,
                                                      9,
                                                      10,
                                                      99,
                                                      100,
                                                      -100,
                                                      999999999999999999,
                                                      std::numeric_limits<std::int64_t>::max(),
                                                      std::numeric_limits<std::int64_t>::min() + 1};
                return Value(kEdges[below(std::size(kEdges))]);
            }
            case 3:
                return Value(std::uniform_real_distribution<double>(-1e6, 1e6)(random_));
            case 4: {
                static const double kEdges[] = {0.0,   -0.0, 0.1,   0.05, 1e-7, -3e-5,  5e-324,       1e300,
                                                -1e21, 3.0,  100.0, 1e16, 0.5,  2.5e-3, 123456789.125};
                return Value(kEdges[below(std::size(kEdges))]);
            }
            case 5:
                return Value(std::uniform_real_distribution<double>(0, 1e-3)(random_));
            default:
                return Value(text());
        }
    }

    Value awkward_scalar() {
        switch (below(4)) {
            case 0:
                return Value(std::numeric_limits<std::int64_t>::min());
            case 1:
                return Value(chance(50) ? std::numeric_limits<double>::infinity() : std::nan(""));
            case 2:
                return Value();  // null
            default:
                // These three bytes are U+D800 encoded in the UTF-8 pattern, which valid UTF-8
                // excludes.
                return Value("lone \xED\xA0\x80 surrogate");
        }
    }

    // Containers start only below depth 4, which ends the recursion. array() can still place a
    // table one level further, at depth 5, but that table's members are all scalars.
    Value any(int depth) {
        if (awkward_ && chance(2)) {
            return awkward_scalar();
        }
        // One roll serves both tests: 0 to 14 gives an object, 15 to 29 an array, the rest a
        // scalar. A roll of 20 fails the first test and passes the second.
        const std::size_t roll = below(100);
        if (depth < 4 && roll < 15) {
            return object(depth + 1);
        }
        if (depth < 4 && roll < 30) {
            return array(depth + 1);
        }
        return scalar();
    }

    Value array(int depth) {
        morvane::json::Array elements;
        const std::size_t shape = below(6);
        // One list in six is empty, one in six has 10 to 49 elements, and the others have 1 to 5.
        const std::size_t n = shape == 0 ? 0 : shape == 1 ? 10 + below(40) : 1 + below(5);
        const bool tables = chance(30);
        for (std::size_t i = 0; i < n; ++i) {
            // In a list of tables about one element in ten comes from any() instead, which is how
            // mixed lists arise. any() gets the depth unchanged because it adds the level itself.
            elements.push_back(tables && !(chance(10)) ? object(depth + 1) : any(depth));
        }
        return Value(std::move(elements));
    }

    Value object(int depth) {
        morvane::json::Object members;
        // An upper limit, not the final size: a repeated key is skipped without a replacement. A
        // draw of 0 gives an empty table.
        const std::size_t n = below(depth == 0 ? 12 : 6);
        const bool only_tables = chance(15);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string k = key();
            if (members.find(k) != nullptr) {
                continue;
            }
            if (awkward_ && chance(1)) {
                members.set("it's", Value(1));  // a key toml++ would write bare and unreadable
                continue;
            }
            members.set(k, only_tables && depth < 4 ? object(depth + 1) : any(depth));
        }
        return Value(std::move(members));
    }

    // Every method draws from this one engine, so an added draw or a longer table shifts all later
    // values and gives existing seeds new documents.
    std::mt19937 random_;
    bool awkward_ = false;
};

TEST(ExportTomlWriter, SameTextAsTomlPlusPlusOnGeneratedDocuments) {
    int written_directly = 0;
    int failures = 0;
    constexpr int kDocuments = 1500;
    for (int seed = 0; seed < kDocuments; ++seed) {
        Generator generator(static_cast<unsigned>(seed));
        // A third of the documents, 500 of 1500, may hold awkward values; the others leave room to
        // reach the threshold of 900 checked at the end.
        const Value document = generator.document(seed % 3 == 0);
        std::string direct;
        const bool ok = formats::detail::write_toml_directly(document.as_object(), direct);
        written_directly += ok ? 1 : 0;
        for (bool beautify : {false, true}) {
            const formats::ExportResult reference =
                formats::detail::export_toml_through_library(document, beautify);
            const formats::ExportResult ours = formats::export_toml(document, beautify);
            if (ok && !reference.ok() && reference.error.find("cannot write the key") != std::string::npos) {
                // toml++ would write that key bare, giving a file that does not read; the direct
                // writer quotes it. The text is checked by reading it back elsewhere.
                ASSERT_TRUE(ours.ok()) << "seed " << seed;
                // Skips the comparisons for this layout only, and the case is not counted as a
                // failure.
                continue;
            }
            ASSERT_EQ(ours.ok(), reference.ok()) << "seed " << seed;
            ASSERT_EQ(ours.error, reference.error) << "seed " << seed;
            ASSERT_EQ(ours.text, reference.text)
                << "seed " << seed << "\n"
                << morvane::json::write(document, {morvane::json::Layout::Beautified});
            // The direct writer takes no layout argument, so its text is compared with the plain
            // export only.
            if (ok && !beautify) {
                ASSERT_EQ(direct, reference.text) << "seed " << seed;
            }
            failures += reference.ok() ? 0 : 1;
        }
    }
    // The direct writer must carry nearly every document; the rest still agree through toml++.
    EXPECT_GT(written_directly, kDocuments * 3 / 5);
    // Without a single failing export, the comparison of error messages above would have tested
    // nothing.
    EXPECT_GT(failures, 0);
}

TEST(ExportTomlWriter, GivesUpOnlyWhereTomlPlusPlusDecides) {
    const auto one = [](std::string_view key, Value value) {
        morvane::json::Object object;
        object.set(key, std::move(value));
        return Value(std::move(object));
    };
    const struct {
        Value value;
        bool direct;
    } cases[] = {
        {one("a", Value("x")), true},
        {one("n", Value()), false},
        {one("m", Value(std::numeric_limits<std::int64_t>::min())), false},
        {one("i", Value(std::numeric_limits<double>::infinity())), false},
        {one("it's", Value(1)), true},  // a quoted key, which toml++ would write bare
        {one("s", Value("\xED\xA0\x80")), false},
        {one("bad", Value("\xC3")), false},
    };
    for (const auto& c : cases) {
        std::string text;
        // Only the decision to write or give up is checked here, not the text.
        EXPECT_EQ(formats::detail::write_toml_directly(c.value.as_object(), text), c.direct)
            << morvane::json::write(c.value, {morvane::json::Layout::Compact});
    }
}

}  // namespace

namespace {

// The integers at and just beyond the 64-bit range, alone and inside a list (whose layout
// estimates each element's width): the smallest one is written, the others refused by name.
TEST(ExportTomlWriter, IntegersAtTheEdgesOfTheSixtyFourBitRange) {
    // For accepted input, toml is a fragment to look for, not the whole output. The comma in the
    // list case ties the match to an element that another one follows.
    const struct {
        const char* json;
        const char* toml;  // nullptr: refused
    } cases[] = {
        {R"({"a": -9223372036854775808})", "a = -9223372036854775808"},
        {R"({"a": [-9223372036854775808, 1]})", "-9223372036854775808,"},
        {R"({"a": 9223372036854775807})", "a = 9223372036854775807"},
        {R"({"a": -9223372036854775809})", nullptr},
        {R"({"a": 9223372036854775808})", nullptr},
        {R"({"a": [1, 9223372036854775808]})", nullptr},
    };
    for (const auto& c : cases) {
        // Starting from JSON text allows integers that no int64_t can hold. Parsing must succeed
        // even for those, so that a refusal comes from the export.
        const auto read = morvane::json::parse(c.json);
        ASSERT_TRUE(read.ok()) << c.json;
        for (bool beautify : {false, true}) {
            const formats::ExportResult result = formats::export_toml(*read.value, beautify);
            if (c.toml == nullptr) {
                EXPECT_FALSE(result.ok()) << c.json;
                EXPECT_NE(result.error.find("64"), std::string::npos) << c.json << ": " << result.error;
            } else {
                ASSERT_TRUE(result.ok()) << c.json << ": " << result.error;
                EXPECT_NE(result.text.find(c.toml), std::string::npos) << c.json << " gave\n" << result.text;
            }
        }
    }
}

}  // namespace
