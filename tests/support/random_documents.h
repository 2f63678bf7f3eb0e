// Random documents for property tests of everything that turns a document into widgets and back:
// they lean on the values whose texts look like something else (strings that spell numbers,
// booleans, null, colours or "inf"), objects keyed by numbers, integers beyond 64 bits, fractions
// in every notation, non-finite numbers, empty containers, empty and non-ASCII keys.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "json/value.h"

namespace morvane {

namespace test {

class RandomDocuments {
public:
    explicit RandomDocuments(unsigned seed) : random_(seed) {}

    // A document whose root is a container (an object most of the time).
    json::Value container() { return chance(75) ? object(0) : array(0); }

    // Any document, scalar roots included.
    json::Value any() { return chance(10) ? scalar() : container(); }

private:
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool chance(unsigned percent) { return below(100) < percent; }

    std::string text() {
        static const char* const kTexts[] = {
            "",
            "plain",
            "123",
            "-4",
            "007",
            "1.5",
            "1e3",
            "3E4415",
            "true",
            "False",
            "null",
            "NULL",
            "inf",
            "-inf",
            "nan",
            "#abc",
            "#FF0000",
            "rgb(1,2,3)",
            "Red",
            " 2.5 ",
            "+5",
            "0x1F",
            "caf\xC3\xA9",
            "\xF0\x9F\x98\x80",
            "a\"b",
            "line\nbreak",
            "tab\t",
            "  ",
            "123456789012345678901234567890",
        };
        return kTexts[below(std::size(kTexts))];
    }

    std::string key(std::size_t index) {
        switch (below(6)) {
            case 0:
                return std::to_string(index);  // keys that look like positions
            case 1:
                return std::to_string(below(5));
            default:
                return text();
        }
    }

    json::Value scalar() {
        switch (below(9)) {
            case 0:
                return json::Value(nullptr);
            case 1:
                return json::Value(chance(50));
            case 2:
                return json::Value(static_cast<std::int64_t>(below(2000)) - 1000);
            case 3: {
                static const char* const kBig[] = {"123456789012345678901234567890",
                                                   "-98765432109876543210987", "9223372036854775808",
                                                   "-9223372036854775809", "18446744073709551616"};
                return json::Value::integer_from_text(kBig[below(std::size(kBig))]);
            }
            case 4: {
                static const double kDoubles[] = {0.5,   -0.0,   2.0,     1e16,  1.5e-05, 0.1,
                                                  1e300, 5e-324, 123.456, -7.25, 1e15,    0.0001};
                return json::Value(kDoubles[below(std::size(kDoubles))]);
            }
            case 5: {
                static const double kNonFinite[] = {std::numeric_limits<double>::infinity(),
                                                    -std::numeric_limits<double>::infinity(),
                                                    std::numeric_limits<double>::quiet_NaN()};
                return json::Value(kNonFinite[below(3)]);
            }
            default:
                return json::Value(text());
        }
    }

    json::Value value(int depth) {
        const std::size_t roll = below(100);
        if (depth < 5 && roll < 15) {
            return object(depth + 1);
        }
        if (depth < 5 && roll < 25) {
            return array(depth + 1);
        }
        return scalar();
    }

    json::Value object(int depth) {
        json::Object members;
        const std::size_t n = below(depth == 0 ? 12 : 6);
        const bool numbered = chance(25);  // keyed "0", "1", ...: an object that looks like an array
        for (std::size_t i = 0; i < n; ++i) {
            members.set(numbered ? std::to_string(i) : key(i), value(depth));
        }
        return json::Value(std::move(members));
    }

    json::Value array(int depth) {
        json::Array elements;
        for (std::size_t i = 0, n = below(depth == 0 ? 12 : 6); i < n; ++i) {
            elements.push_back(value(depth));
        }
        return json::Value(std::move(elements));
    }

    std::mt19937 random_;
};

}  // namespace test

}  // namespace morvane
