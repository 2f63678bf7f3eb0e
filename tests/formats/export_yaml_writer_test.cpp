// The YAML export writes libyaml's text itself: on many generated documents, in block and flow
// style, with and without sorted keys, its text must be the one libyaml's emitter writes, byte
// for byte, and its failures the same messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "formats/export_yaml.h"
#include "json/value.h"
#include "json/writer.h"

namespace {

using morvane::json::Value;
namespace formats = morvane::formats;

// Random documents for every scalar style and every layout rule: folding of long plain, single-
// and double-quoted text at 80 columns (also deep down and after long keys), leading, trailing and
// doubled spaces, line breaks of every kind, indicators, escapes, characters above U+FFFF, keys
// too long or too broken for a simple key, empty and nested collections, long flow lists.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    Value document(bool awkward) {
        awkward_ = awkward;
        return chance(85) ? object(0) : array(0);
    }

private:
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool chance(unsigned percent) { return below(100) < percent; }

    std::string text(std::size_t max_parts) {
        static const char* const kParts[] = {
            "word",
            "other",
            " ",
            "  ",
            "a b c",
            "- ",
            "-",
            "? ",
            ":",
            ": ",
            " #",
            "#",
            ",",
            "[",
            "]",
            "{",
            "}",
            "&",
            "*",
            "!",
            "|",
            ">",
            "'",
            "\"",
            "%",
            "@",
            "`",
            "---",
            "...",
            "\n",
            "\n\n",
            "\r",
            "\t",
            "\xC2\x85",
            "\xE2\x80\xA8",
            "\xE2\x80\xA9",
            "\xC2\xA0",
            "caf\xC3\xA9",
            "\xE4\xB8\xAD",
            "\xF0\x9F\x98\x80",
            "\xEF\xBB\xBF",
            "\xEF\xBF\xBE",
            "\x01",
            "\x7F",
            "\x1B",
            "\\",
            "yes",
            "1e3",
            "null",
            "~",
            "0x1F",
            "2001-12-14",
            "<<",
            "=",
        };
        std::string s;
        const std::size_t parts = below(max_parts + 1);
        for (std::size_t i = 0; i < parts; ++i) {
            if (chance(40)) {
                s += "lorem ipsum dolor";
            } else {
                s += kParts[below(std::size(kParts))];
            }
            if (chance(50)) {
                s += ' ';
            }
        }
        if (awkward_ && chance(3)) {
            s += std::string(1, '\0') + "nul";
        }
        return s;
    }

    std::string key() {
        if (chance(5)) {
            return text(30);  // long or multi-line keys are not simple keys
        }
        return chance(70) ? "k" + std::to_string(below(30)) : text(3);
    }

    Value scalar() {
        switch (below(10)) {
            case 0:
                return Value(chance(50));
            case 1:
                return Value();
            case 2:
                return Value(static_cast<std::int64_t>(below(2000001)) - 1000000);
            case 3: {
                static const double kEdges[] = {0.0,         -0.0,    0.1,
                                                1e-7,        1e16,    3.0,
                                                1e300,       -2.5e-3, std::numeric_limits<double>::infinity(),
                                                std::nan("")};
                return Value(kEdges[below(std::size(kEdges))]);
            }
            case 4:
                return Value(std::uniform_real_distribution<double>(-1e6, 1e6)(random_));
            case 5:
                return Value(text(60));
            default:
                return Value(text(6));
        }
    }

    Value any(int depth) {
        const std::size_t roll = below(100);
        if (depth < 5 && roll < 20) {
            return object(depth + 1);
        }
        if (depth < 5 && roll < 35) {
            return array(depth + 1);
        }
        return scalar();
    }

    Value array(int depth) {
        morvane::json::Array elements;
        const std::size_t n = chance(10) ? 20 + below(30) : below(5);
        for (std::size_t i = 0; i < n; ++i) {
            elements.push_back(any(depth));
        }
        return Value(std::move(elements));
    }

    Value object(int depth) {
        morvane::json::Object members;
        const std::size_t n = below(depth == 0 ? 10 : 6);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string k = key();
            if (members.find(k) == nullptr) {
                members.set(k, any(depth));
            }
        }
        return Value(std::move(members));
    }

    std::mt19937 random_;
    bool awkward_ = false;
};

TEST(ExportYamlWriter, SameTextAsLibyamlOnGeneratedDocuments) {
    int written_directly = 0;
    constexpr int kDocuments = 800;
    for (int seed = 0; seed < kDocuments; ++seed) {
        const Value document = Generator(static_cast<unsigned>(seed)).document(seed % 4 == 0);
        for (bool block : {true, false}) {
            for (bool sorted : {false, true}) {
                const formats::ExportResult reference =
                    formats::detail::export_yaml_through_library(document, block, sorted);
                const formats::ExportResult ours = formats::export_yaml(document, block, sorted);
                ASSERT_EQ(ours.ok(), reference.ok()) << "seed " << seed;
                ASSERT_EQ(ours.error, reference.error) << "seed " << seed;
                ASSERT_EQ(ours.text, reference.text)
                    << "seed " << seed << " block " << block << " sorted " << sorted << "\n"
                    << morvane::json::write(document, {morvane::json::Layout::Beautified});
                std::string direct;
                if (formats::detail::write_yaml_directly(document, block, sorted, direct)) {
                    ++written_directly;
                    ASSERT_EQ(direct, reference.text) << "seed " << seed;
                }
            }
        }
    }
    // Nearly every document goes the direct way; the rest still agree through libyaml.
    EXPECT_GT(written_directly, kDocuments * 4 * 3 / 5);
}

TEST(ExportYamlWriter, LeavesToLibyamlWhatOnlyItDecides) {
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
        {Value("a scalar alone"), false},
        {one("s", Value("lone \xED\xA0\x80 surrogate")), false},
        {one("astral", Value("\xF0\x9F\x98\x80")), true},
        // A character of the stand-ins' own area: characters above U+FFFF are then escaped.
        {one("both", Value("\xEE\x80\x80 \xF0\x9F\x98\x80")), false},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(formats::detail::write_yaml_directly(c.value, true, false, text), c.direct)
            << morvane::json::write(c.value, {morvane::json::Layout::Compact});
    }
}

}  // namespace
