// Exact arithmetic on the numbers of a document for the numeric keywords of a schema. Integers of any
// length are compared exactly; a double is taken at the exact decimal value of its shortest
// round-trip text, so that 0.0075 is a multiple of 0.0001 as its author meant.
#pragma once

#include "json/value.h"

#include <cstdint>
#include <string>

namespace morvane::schema {

// sign * digits * 10^exponent, digits without leading or trailing zeros ("" for zero).
struct Decimal {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
    bool finite = true;  // false for an infinite or NaN double

    static Decimal from_value(const json::Value& number);  // precondition: number.is_number()
    bool is_zero() const { return digits.empty(); }
    bool is_integer() const { return finite && (digits.empty() || exponent >= 0); }
    std::string text() const;  // a readable decimal form, for messages
};

// -1, 0 or 1. Infinite values compare beyond every finite one.
int compare(const Decimal& a, const Decimal& b);
// True when a is an integer multiple of b (b > 0). Past a size budget on the digits the answer comes
// from doubles instead.
bool is_multiple_of(const Decimal& a, const Decimal& b);

// Compares two numbers of a document exactly, using the fast native comparison where it is exact.
int compare_numbers(const json::Value& a, const json::Value& b);
// True when the number has no fractional part (a double such as 1.0 counts).
bool number_is_integral(const json::Value& number);
// Equality as schemas define it: numbers by value (1 == 1.0), objects regardless of member order.
bool json_equal(const json::Value& a, const json::Value& b);
// A hash consistent with json_equal.
std::size_t json_hash(const json::Value& v);
// The value as short JSON text for messages (cut after about `limit` bytes).
std::string short_text(const json::Value& v, std::size_t limit = 60);

}  // namespace morvane::schema
