/*
 * Decides which YAML 1.1 type an unquoted scalar has and turns the text of numbers into JSON
 * values. The is_..._form tests and bool_form look only at spelling, and the importer's
 * typed_scalar asks them in turn for untagged plain scalars. integer_value and float_value then do
 * the conversion. An explicit tag such as !!int leads straight to the conversion without a form
 * test, so these two check their input themselves, accept somewhat more than the forms do, and
 * return nothing for text they cannot read. No state is kept between calls.
 */
#include "formats/yaml_scalars.h"

#include "json/reader.h"
#include "json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace morvane::formats::yaml11 {

using json::Value;

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ---- scalar forms of YAML 1.1 -------------------------------------------------------------

}  // namespace

// The match is exact, so "nULL" is no null. The empty text counts, which makes a key with nothing
// after its colon null.
bool is_null_form(std::string_view s) {
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// The result has three states: callers must test whether a value is present before reading it, as
// a present false is an answer too. Mixed case such as "yEs" gives nothing here; for !!bool the
// importer lowers the text first.
std::optional<bool> bool_form(std::string_view s) {
    static constexpr std::string_view kTrue[] = {"yes",  "Yes", "YES", "true", "True",
                                                 "TRUE", "on",  "On",  "ON"};
    static constexpr std::string_view kFalse[] = {"no",    "No",  "NO",  "false", "False",
                                                  "FALSE", "off", "Off", "OFF"};
    for (std::string_view t : kTrue) {
        if (s == t) {
            return true;
        }
    }
    for (std::string_view f : kFalse) {
        if (s == f) {
            return false;
        }
    }
    return std::nullopt;
}

namespace {

// Removes one sign at most, so "--1" keeps a minus and then fails the digit tests.
std::string_view without_sign(std::string_view s) {
    return !s.empty() && (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
}

// Consumes ":[0-5]?[0-9]" groups; returns the position after the last one (at least one needed).
std::size_t sexagesimal_groups(std::string_view s, std::size_t i) {
    std::size_t groups = 0;
    while (i < s.size() && s[i] == ':') {
        std::size_t j = i + 1;
        // Two digits are taken only if the first is 0 to 5. In "1:75" the group ends after the 7,
        // the returned position is 3 rather than the length 4, and the callers see leftover text.
        if (j + 1 < s.size() && s[j] >= '0' && s[j] <= '5' && is_digit(s[j + 1])) {
            j += 2;
        } else if (j < s.size() && is_digit(s[j])) {
            j += 1;
        } else {
            break;
        }
        i = j;
        ++groups;
    }
    // npos can never equal a text's length, so callers that compare with size() reject a missing
    // group without a separate test.
    return groups ? i : std::string_view::npos;
}

// [0-9_]* from i; returns the end.
std::size_t digits_or_underscores(std::string_view s, std::size_t i) {
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) {
        ++i;
    }
    return i;
}

}  // namespace

bool is_int_form(std::string_view s) {
    const std::string_view r = without_sign(s);
    if (r.empty()) {
        return false;
    }
    // Fails when nothing is left from that position, so a bare "0b" or "0x" is not an integer.
    auto all = [&](std::size_t from, auto pred) {
        if (from >= r.size()) {
            return false;
        }
        for (std::size_t i = from; i < r.size(); ++i) {
            if (!pred(r[i])) {
                return false;
            }
        }
        return true;
    };
    if (r.size() >= 2 && r[0] == '0' && r[1] == 'b') {
        return all(2, [](char c) { return c == '0' || c == '1' || c == '_'; });
    }
    if (r.size() >= 2 && r[0] == '0' && r[1] == 'x') {
        return all(2, [](char c) { return is_hex_digit(c) || c == '_'; });
    }
    // A leading 0 means octal, so "010" is an integer but "08" is not, and "0:30" fails on its
    // colon. The single "0" needs its own test because all() rejects an empty rest.
    if (r[0] == '0') {
        return r.size() == 1 || all(1, [](char c) { return (c >= '0' && c <= '7') || c == '_'; });
    }
    if (r[0] < '1' || r[0] > '9') {
        return false;
    }
    const std::size_t end = digits_or_underscores(r, 1);
    if (end == r.size()) {
        return true;
    }
    // Reached by texts such as "1:30", where the leading digits stop at the colon; the groups must
    // then run to the very end.
    return sexagesimal_groups(r, end) == r.size();
}

namespace {

// [eE][-+][0-9]+ from i to the end, or nothing.
bool exponent_to_end(std::string_view s, std::size_t i) {
    // The exponent is optional, so ending right here is a match. When there is one, its sign is
    // required: "1.5e+3" passes, "1.5e3" does not.
    if (i == s.size()) {
        return true;
    }
    if (s[i] != 'e' && s[i] != 'E') {
        return false;
    }
    if (i + 1 >= s.size() || (s[i + 1] != '-' && s[i + 1] != '+')) {
        return false;
    }
    i += 2;
    if (i >= s.size()) {
        return false;
    }
    for (; i < s.size(); ++i) {
        if (!is_digit(s[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_float_form(std::string_view s) {
    // Tested before the sign is removed, so "-.nan" is not a float form, while "-.inf" is.
    if (s == ".nan" || s == ".NaN" || s == ".NAN") {
        return true;
    }
    const std::string_view r = without_sign(s);
    // A digit must follow the leading point, which keeps "." and "._5" out.
    if (r.size() >= 2 && r[0] == '.' && is_digit(r[1])) {
        return exponent_to_end(r, digits_or_underscores(r, 2));  // ".5", "-.5e+3"
    }
    if (r == ".inf" || r == ".Inf" || r == ".INF") {
        return true;
    }
    if (r.empty() || !is_digit(r[0])) {
        return false;
    }
    std::size_t i = digits_or_underscores(r, 1);
    if (i < r.size() && r[i] == '.') {
        return exponent_to_end(r, digits_or_underscores(r, i + 1));
    }
    // The base 60 form needs a point after its last group and allows no exponent: "1:30.5" is a
    // float, whereas "1:30" is left for is_int_form.
    i = sexagesimal_groups(r, i);
    if (i == std::string_view::npos || i >= r.size() || r[i] != '.') {
        return false;
    }
    return digits_or_underscores(r, i + 1) == r.size();
}

// Checks the shape only, not the ranges of month, day or hour. The index i moves forward through
// the text, and each access is preceded by a bounds test in the same condition.
bool is_timestamp_form(std::string_view s) {
    // Takes up to max digits, moves i past them and reports whether there were at least min. A
    // further digit stays in place and fails the separator test that follows.
    auto digits = [&](std::size_t& i, std::size_t min, std::size_t max) {
        std::size_t n = 0;
        while (i < s.size() && n < max && is_digit(s[i])) {
            ++i;
            ++n;
        }
        return n >= min;
    };
    std::size_t i = 0;
    if (!digits(i, 4, 4) || i >= s.size() || s[i++] != '-') {
        return false;
    }
    const std::size_t month_start = i;
    if (!digits(i, 1, 2) || i >= s.size() || s[i++] != '-') {
        return false;
    }
    const std::size_t day_start = i;
    if (!digits(i, 1, 2)) {
        return false;
    }
    if (i == s.size()) {
        // A date alone needs two digits for month and day. The distance of 3 is two month digits
        // plus the dash; yyyy-m-d gives 2 and is no time stamp, although the same date followed by
        // a time is one.
        return day_start - month_start == 3 && i - day_start == 2;  // the date alone: yyyy-mm-dd
    }
    if (s[i] == 'T' || s[i] == 't') {
        ++i;
    } else if (s[i] == ' ' || s[i] == '\t') {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
    } else {
        return false;
    }
    if (!digits(i, 1, 2) || i >= s.size() || s[i++] != ':' || !digits(i, 2, 2) || i >= s.size() ||
        s[i++] != ':' || !digits(i, 2, 2)) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        // The result is ignored since a minimum of 0 cannot fail: a point with no digits after it
        // is accepted.
        digits(i, 0, std::numeric_limits<std::size_t>::max());
    }
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    if (i == s.size()) {
        // Blanks before a missing zone are not allowed; the zone group is optional as a whole.
        return s[i - 1] != ' ' && s[i - 1] != '\t';
    }
    if (s[i] == 'Z') {
        return i + 1 == s.size();
    }
    if (s[i] != '-' && s[i] != '+') {
        return false;
    }
    ++i;
    // The zone is one or two hour digits, optionally followed by a colon and exactly two minute
    // digits.
    if (!digits(i, 1, 2)) {
        return false;
    }
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!digits(i, 2, 2)) {
            return false;
        }
    }
    return i == s.size();
}

// ---- numbers --------------------------------------------------------------------------------

namespace {

// Unsigned big integer in base 10^9 limbs, least significant first.
class BigNat {
public:
    // Computes value * factor + addend in one pass. The factor must not be zero, or zero limbs
    // would remain. A limb is below 10^9 and the factors used are below 2^28, so the product and
    // carry fit easily in 64 bits.
    void mul_add(std::uint32_t factor, std::uint32_t addend) {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t v = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(v % kBase);
            carry = v / kBase;
        }
        while (carry) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }
    void add(const BigNat& other) {
        std::uint64_t carry = 0;
        // The loop goes on past both numbers while a carry is left, so 999999999 + 1 grows a
        // second limb and becomes the limbs 0, 1.
        for (std::size_t i = 0; i < std::max(limbs_.size(), other.limbs_.size()) || carry; ++i) {
            if (i == limbs_.size()) {
                limbs_.push_back(0);
            }
            const std::uint64_t v = limbs_[i] + carry + (i < other.limbs_.size() ? other.limbs_[i] : 0);
            limbs_[i] = static_cast<std::uint32_t>(v % kBase);
            carry = v / kBase;
        }
    }
    std::string decimal() const {
        if (limbs_.empty()) {
            return "0";
        }
        std::string out = std::to_string(limbs_.back());
        for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
            std::string part = std::to_string(limbs_[i]);
            // Every limb but the top one stands for nine digits and needs its leading zeros back:
            // the limbs 5, 1 give "1" followed by "000000005".
            out.append(9 - part.size(), '0');
            out += part;
        }
        return out;
    }

private:
    static constexpr std::uint64_t kBase = 1000000000;
    std::vector<std::uint32_t> limbs_;
};

int digit_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Larger than every base in use, so the caller's d >= base test rejects other characters along
    // with digits too big for the base.
    return 99;
}

std::optional<BigNat> digits_in_base(std::string_view digits, int base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    // Several digits at a time, as many as keep the factor below 2^28.
    std::uint32_t per_step = 1;
    // Only used to find per_step: 27 digits for base 2, 9 for base 8, 8 for base 10 and 6 for base
    // 16. Each mul_add walks all limbs, so grouping the digits cuts the number of passes.
    std::uint32_t step_factor = static_cast<std::uint32_t>(base);
    while (static_cast<std::uint64_t>(step_factor) * static_cast<std::uint32_t>(base) < (1u << 28)) {
        step_factor *= static_cast<std::uint32_t>(base);
        ++per_step;
    }
    BigNat n;
    std::uint32_t factor = 1;
    std::uint32_t addend = 0;
    std::uint32_t gathered = 0;
    for (char c : digits) {
        const int d = digit_value(c);
        if (d >= base) {
            return std::nullopt;
        }
        factor *= static_cast<std::uint32_t>(base);
        addend = addend * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        if (++gathered == per_step) {
            n.mul_add(factor, addend);
            factor = 1;
            addend = 0;
            gathered = 0;
        }
    }
    // The last group may be short, and factor then holds the base to the power of the digits
    // gathered. For "1F" in base 16 that is 256, with 31 as the addend.
    if (gathered > 0) {
        n.mul_add(factor, addend);
    }
    return n;
}

}  // namespace

// An integer from its YAML 1.1 text (the constructor's rules; the form is checked strictly).
std::optional<Value> integer_value(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    // Underscores are dropped wherever they stand, before sign and prefix are looked at.
    for (char c : raw) {
        if (c != '_') {
            text.push_back(c);
        }
    }
    bool negative = false;
    std::string_view v = text;
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    if (v.empty()) {
        return std::nullopt;
    }
    std::optional<BigNat> magnitude;
    // Without this exit "0" would reach the octal branch with no digits left and be refused. The
    // sign is dropped, so "-0" is plain 0.
    if (v == "0") {
        return Value(0);
    }
    const bool decimal = v[0] != '0' && v.find(':') == std::string_view::npos;
    if (decimal) {
        for (char c : v) {
            if (!is_digit(c)) {
                return std::nullopt;
            }
        }
        return Value::integer_from_text((negative ? "-" : "") + std::string(v));
    }
    // Stands after the decimal branch, so only the other bases are limited. It measures the raw
    // text, with sign and underscores counted.
    if (raw.size() > kMaxNonDecimalIntegerLength) {
        return std::nullopt;
    }
    if (v.starts_with("0b")) {
        magnitude = digits_in_base(v.substr(2), 2);
    } else if (v.starts_with("0x")) {
        magnitude = digits_in_base(v.substr(2), 16);
    } else if (v[0] == '0') {
        magnitude = digits_in_base(v.substr(1), 8);
    } else {
        BigNat total;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = v.find(':', start);
            std::optional<BigNat> part =
                digits_in_base(v.substr(start, colon == std::string_view::npos ? colon : colon - start), 10);
            if (!part) {
                return std::nullopt;
            }
            // Each further part moves the total up one base 60 place: "1:30" gives 1, then 1 * 60
            // + 30 = 90. Parts are not held to 59 here, so !!int on "1:75" gives 135.
            total.mul_add(60, 0);
            total.add(*part);
            if (colon == std::string_view::npos) {
                break;
            }
            start = colon + 1;
        }
        magnitude = std::move(total);
    }
    if (!magnitude) {
        return std::nullopt;
    }
    return Value::integer_from_text((negative ? "-" : "") + magnitude->decimal());
}

namespace {

std::optional<double> parse_double(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so a partial read such as "1.5x" must
    // be refused here.
    if (end != s.data() + s.size()) {
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        // Too large is infinity and too small is zero, as with every other YAML reader.
        const std::size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && s.substr(e + 1).starts_with('-');
        // d is left unset by from_chars in this case, so the exponent's sign picks the result:
        // "1e+400" becomes infinity and "1e-400" zero.
        return tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    if (ec != std::errc()) {
        return std::nullopt;
    }
    return d;
}

}  // namespace

std::optional<Value> float_value(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (char c : raw) {
        if (c != '_') {
            // Lowering the case leaves one spelling each for infinity, NaN and the exponent
            // letter.
            text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
    }
    double sign = 1;
    std::string_view v = text;
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
        sign = v[0] == '-' ? -1 : 1;
        v.remove_prefix(1);
    }
    if (v == ".inf") {
        return Value(sign * std::numeric_limits<double>::infinity());
    }
    if (v == ".nan") {
        return Value(std::numeric_limits<double>::quiet_NaN());
    }
    if (v.find(':') != std::string_view::npos) {
        std::vector<double> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = v.find(':', start);
            std::optional<double> part =
                parse_double(v.substr(start, colon == std::string_view::npos ? colon : colon - start));
            if (!part) {
                return std::nullopt;
            }
            parts.push_back(*part);
            if (colon == std::string_view::npos) {
                break;
            }
            start = colon + 1;
        }
        double value = 0;
        double base = 1;
        // Runs from the last part to the first as the place value grows by 60: "1:30.5" gives 30.5
        // + 1 * 60 = 90.5.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            value += *it * base;
            base *= 60;
        }
        return Value(sign * value);
    }
    // from_chars accepts a minus itself, so without this test "+-1.5" would be read as -1.5.
    if (v.empty() || v[0] == '-' || v[0] == '+') {
        return std::nullopt;
    }
    std::optional<double> d = parse_double(v);
    if (!d) {
        return std::nullopt;
    }
    // Multiplying by the sign keeps negative zero: "-0.0" stays -0.0.
    return Value(sign * *d);
}

}  // namespace morvane::formats::yaml11
