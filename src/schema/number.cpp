/*
 * Compares, divides and hashes JSON numbers as decimals, and builds equality and hashing of whole
 * JSON values on top. Decimal::from_value turns a number into a sign, a digit string and a power
 * of ten, stripped of outer zeros; the comparison and the division depend on that form. Pairs of
 * doubles and pairs of int64 values are compared directly, and other pairs go through Decimal.
 */
#include "schema/number.h"

#include "json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace morvane::schema {
namespace {

// Gives each value a single form: 001200 loses its leading zeros, then its two trailing ones move
// into the exponent, which leaves 12 with exponent 2. Zero becomes an empty digit string without a
// sign, so -0 and 0 are the same.
void normalize(Decimal& d) {
    std::size_t lead = d.digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        d.digits.clear();
        d.exponent = 0;
        d.negative = false;
        return;
    }
    d.digits.erase(0, lead);
    std::size_t last = d.digits.find_last_not_of('0');
    d.exponent += static_cast<std::int64_t>(d.digits.size() - 1 - last);
    d.digits.erase(last + 1);
}

// Magnitude comparison of two decimals of the same sign.
int compare_magnitude(const Decimal& a, const Decimal& b) {
    if (a.is_zero() || b.is_zero()) {
        return a.is_zero() ? (b.is_zero() ? 0 : -1) : 1;
    }
    // Digit count plus exponent tells how far the leading digit stands from the decimal point.
    // 12e1 gives 3 and 95e0 gives 2, so 120 is larger without looking at digits. This holds only
    // without leading zeros.
    std::int64_t top_a = static_cast<std::int64_t>(a.digits.size()) + a.exponent;
    std::int64_t top_b = static_cast<std::int64_t>(b.digits.size()) + b.exponent;
    if (top_a != top_b) {
        return top_a < top_b ? -1 : 1;
    }
    std::size_t n = std::max(a.digits.size(), b.digits.size());
    for (std::size_t i = 0; i < n; ++i) {
        // With equal tops the digits line up from the left, and the shorter string is read as if
        // padded with zeros: 12e1 against 125e0 differs at the third place, 0 against 5.
        char x = i < a.digits.size() ? a.digits[i] : '0';
        char y = i < b.digits.size() ? b.digits[i] : '0';
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// Compares digit strings without leading zeros as numbers.
int compare_digits(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Column subtraction from the right. For 105 - 7 the columns give 8, 9 and 0 with two borrows, and
// the leading zero is stripped to leave 98. Equal operands leave an empty string, which is how a
// zero remainder is recognised.
void subtract_in_place(std::string& a, const std::string& b) {  // a >= b
    int borrow = 0;
    std::size_t i = a.size(), j = b.size();
    while (i > 0) {
        --i;
        int d = (a[i] - '0') - borrow - (j > 0 ? b[--j] - '0' : 0);
        borrow = d < 0;
        a[i] = static_cast<char>('0' + (d + (borrow ? 10 : 0)));
    }
    std::size_t lead = a.find_first_not_of('0');
    a.erase(0, lead == std::string::npos ? a.size() : lead);
}

}  // namespace

Decimal Decimal::from_value(const json::Value& v) {
    Decimal d;
    if (v.is_integer()) {
        // An integer too wide for int64 is taken from its text, so none of its digits are lost.
        std::string text = v.integer_fits_int64() ? std::to_string(v.as_int64()) : v.integer_text();
        if (!text.empty() && text[0] == '-') {
            d.negative = true;
            text.erase(0, 1);
        }
        d.digits = std::move(text);
        normalize(d);
        return d;
    }
    double x = v.as_double();
    if (!std::isfinite(x)) {
        d.finite = false;
        d.negative = x < 0;
        d.digits = "1";
        return d;
    }
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // so 0.1 becomes exactly 1e-1 and not its long binary expansion. 0.25 is written 2.5e-01:
    // digits 25, one fraction digit, exponent -1 - 1 = -2.
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    if (!text.empty() && text[0] == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    std::string_view mant = text.substr(0, e);
    int exp10 = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over; a minus is read as
    // part of the number.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp10);
    std::size_t fraction_digits = 0;
    for (std::size_t i = 0; i < mant.size(); ++i) {
        if (mant[i] == '.') {
            fraction_digits = mant.size() - i - 1;
        } else {
            d.digits.push_back(mant[i]);
        }
    }
    d.exponent = exp10 - static_cast<std::int64_t>(fraction_digits);
    normalize(d);
    return d;
}

std::string Decimal::text() const {
    if (!finite) {
        return negative ? "-infinity" : "infinity";
    }
    if (digits.empty()) {
        return "0";
    }
    std::string out = negative ? "-" : "";
    // The exponent picks the layout: 12e3 gives 12000, 12345e-2 gives 123.45 and 5e-3 gives 0.005.
    // Beyond these limits, scientific form keeps the text short: 15e60 gives 1.5e61.
    if (exponent >= 0 && exponent < 40) {
        out += digits + std::string(static_cast<std::size_t>(exponent), '0');
    } else if (exponent < 0 && -exponent < static_cast<std::int64_t>(digits.size())) {
        out += digits.substr(0, digits.size() + exponent) + "." + digits.substr(digits.size() + exponent);
    } else if (exponent < 0 && -exponent < static_cast<std::int64_t>(digits.size()) + 20) {
        out += "0." + std::string(static_cast<std::size_t>(-exponent) - digits.size(), '0') + digits;
    } else {
        out += digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + "e" +
               std::to_string(exponent + static_cast<std::int64_t>(digits.size()) - 1);
    }
    return out;
}

int compare(const Decimal& a, const Decimal& b) {
    if (!a.finite || !b.finite) {
        // Infinities rank below or above the finite numbers, which all rank 0. Two infinities of
        // the same sign compare equal.
        int ra = a.finite ? 0 : (a.negative ? -1 : 1);
        int rb = b.finite ? 0 : (b.negative ? -1 : 1);
        if (ra != rb) {
            return ra < rb ? -1 : 1;
        }
        if (ra != 0) {
            return 0;
        }
    }
    bool na = a.negative && !a.is_zero();
    bool nb = b.negative && !b.is_zero();
    if (na != nb) {
        return na ? -1 : 1;
    }
    int m = compare_magnitude(a, b);
    // For two negative numbers the larger magnitude is the smaller number.
    return na ? -m : m;
}

// Long division of the digit strings, keeping only the remainder. Signs are ignored because they
// do not affect divisibility; a zero divisor gives false.
bool is_multiple_of(const Decimal& a, const Decimal& b) {
    if (!a.finite || !b.finite || b.is_zero()) {
        return false;
    }
    if (a.is_zero()) {
        return true;
    }
    // Bringing both to the smaller exponent makes them integers with the same quotient. 1.5 and
    // 0.25 are 15e-1 and 25e-2, so the division is 150 by 25: the remainder grows 1, 15, 150, then
    // six subtractions empty it.
    std::int64_t e = std::min(a.exponent, b.exponent);
    std::int64_t pad_a = a.exponent - e, pad_b = b.exponent - e;
    double len_a = static_cast<double>(a.digits.size()) + static_cast<double>(pad_a);
    double len_b = static_cast<double>(b.digits.size()) + static_cast<double>(pad_b);
    if (len_a < len_b) {
        return false;  // |a| < |b| and a != 0
    }
    // The product of the lengths bounds the work of the division. Past the limit the answer has
    // only the precision of a double.
    if (len_a * std::max(len_b, 1.0) > 4.0e6 || len_a > 1.0e5) {
        // Too long to divide digit by digit within budget: use doubles.
        double x =
            std::stod("0." + a.digits) * std::pow(10.0, static_cast<double>(a.exponent) + a.digits.size());
        double y =
            std::stod("0." + b.digits) * std::pow(10.0, static_cast<double>(b.exponent) + b.digits.size());
        if (!std::isfinite(x) || !std::isfinite(y) || y == 0) {
            return false;
        }
        double q = x / y;
        return std::isfinite(q) && q == std::floor(q);
    }
    std::string divisor = b.digits + std::string(static_cast<std::size_t>(pad_b), '0');
    std::string remainder;
    auto step = [&](char digit) {
        // A zero is not pushed onto an empty remainder, since compare_digits relies on there being
        // no leading zeros.
        if (!(remainder.empty() && digit == '0')) {
            remainder.push_back(digit);
        }
        // The remainder was below the divisor before this digit, so at most nine subtractions
        // follow.
        while (compare_digits(remainder, divisor) >= 0) {
            subtract_in_place(remainder, divisor);
        }
    };
    for (char c : a.digits) {
        step(c);
    }
    // The padding zeros of the dividend are fed in one at a time instead of being stored.
    for (std::int64_t i = 0; i < pad_a; ++i) {
        step('0');
    }
    return remainder.empty();
}

int compare_numbers(const json::Value& a, const json::Value& b) {
    if (a.is_double() && b.is_double()) {
        double x = a.as_double(), y = b.as_double();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is_integer() && b.is_integer() && a.integer_fits_int64() && b.integer_fits_int64()) {
        auto x = a.as_int64(), y = b.as_int64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A mixed pair is not cast to double, because that can round the integer: 9007199254740993
    // would become 9007199254740992.
    return compare(Decimal::from_value(a), Decimal::from_value(b));
}

bool number_is_integral(const json::Value& v) {
    if (v.is_integer()) {
        return true;
    }
    if (!v.is_double()) {
        return false;
    }
    double x = v.as_double();
    return std::isfinite(x) && x == std::floor(x);
}

bool json_equal(const json::Value& a, const json::Value& b) {
    // Numbers are compared before kinds, since 1 and 1.0 are equal although one is an integer and
    // the other a double.
    if (a.is_number() && b.is_number()) {
        return compare_numbers(a, b) == 0;
    }
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
        case json::Value::Kind::Null:
            return true;
        case json::Value::Kind::Bool:
            return a.as_bool() == b.as_bool();
        case json::Value::Kind::String:
            return a.as_string() == b.as_string();
        case json::Value::Kind::Array: {
            const auto& x = a.as_array();
            const auto& y = b.as_array();
            if (x.size() != y.size()) {
                return false;
            }
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!json_equal(x[i], y[i])) {
                    return false;
                }
            }
            return true;
        }
        case json::Value::Kind::Object: {
            const auto& x = a.as_object();
            const auto& y = b.as_object();
            if (x.size() != y.size()) {
                return false;
            }
            // With equal sizes it is enough to look up the members of one side in the other; their
            // order plays no part.
            for (const auto& m : x) {
                const json::Value* other = y.find(m.key);
                if (!other || !json_equal(m.value, *other)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return false;
    }
}

std::size_t json_hash(const json::Value& v) {
    std::hash<std::string_view> h;
    switch (v.kind()) {
        case json::Value::Kind::Null:
            return 0x9e3779b9u;
        case json::Value::Kind::Bool:
            return v.as_bool() ? 0x1234567u : 0x7654321u;
        case json::Value::Kind::Integer:
        case json::Value::Kind::Double: {
            if (v.is_integer() && v.integer_fits_int64()) {
                return std::hash<std::int64_t>()(v.as_int64());
            }
            if (v.is_double()) {
                double x = v.as_double();
                // A whole double in this range hashes as its integer, so 1.0 and 1 land together.
                // The bound keeps the cast inside int64, where going over would be undefined.
                if (x == std::floor(x) && std::fabs(x) < 9.0e18) {
                    return std::hash<std::int64_t>()(static_cast<std::int64_t>(x));
                }
            }
            Decimal d = Decimal::from_value(v);
            return h(d.digits) ^ std::hash<std::int64_t>()(d.exponent * 2 + d.negative);
        }
        case json::Value::Kind::String:
            return h(v.as_string()) * 31 + 7;
        case json::Value::Kind::Array: {
            std::size_t seed = 0xabcdef;
            for (const auto& item : v.as_array()) {
                // The seed is multiplied before each item is mixed in, so the order of items
                // counts.
                seed = seed * 1000003u ^ json_hash(item);
            }
            return seed;
        }
        case json::Value::Kind::Object: {
            std::size_t sum = 0x55aa;
            for (const auto& m : v.as_object()) {
                // Adding the member hashes makes the sum independent of member order, in line with
                // json_equal.
                sum += h(m.key) * 17 + json_hash(m.value) * 7919;
            }
            return sum;
        }
    }
    return 0;
}

std::string short_text(const json::Value& v, std::size_t limit) {
    std::string text;
    // A container with more than 20 entries is not written out at all, which spares serializing a
    // large value only to cut it.
    if (v.is_container() && (v.is_array() ? v.as_array().size() : v.as_object().size()) > 20) {
        text = v.is_array() ? "[...]" : "{...}";
    } else {
        text = json::write(v, {json::Layout::Compact});
    }
    if (text.size() > limit) {
        std::size_t cut = limit;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the
        // start of one instead of splitting it. The dots are added after the cut and may take the
        // result up to three bytes past limit.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text = text.substr(0, cut) + "...";
    }
    return text;
}

}  // namespace morvane::schema
