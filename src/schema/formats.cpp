/*
 * Matches a text against a named string format with small hand-written scanners that walk a
 * string_view by index and allocate nothing. check_format picks the scanner by name; it must
 * account for the whole text, so leftover characters make the text invalid. The scanners build on
 * each other: date-time splits into date and time, email hands its domain to the hostname or
 * address checks, and the URI checks pass a bracketed host to ipv6. No state survives a call.
 * Characters are bytes, so a non-ASCII UTF-8 character is seen as several bytes from 0x80 up.
 */
#include "schema/formats.h"

#include "schema/regex.h"

#include <cstdint>
#include <string>

namespace morvane::schema {
namespace {

// Plain ASCII comparisons keep the result independent of the locale, and a char that is negative
// on this platform is simply not a digit.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads exactly n digits at pos into out.
bool digits(std::string_view s, std::size_t& pos, int n, int& out) {
    // The length is tested before the loop so that s[pos + i] stays in range. pos moves only on
    // success, whereas out may already hold part of a number when a later character fails.
    if (pos + n > s.size()) {
        return false;
    }
    out = 0;
    for (int i = 0; i < n; ++i) {
        char c = s[pos + i];
        if (!is_digit(c)) {
            return false;
        }
        out = out * 10 + (c - '0');
    }
    pos += n;
    return true;
}

bool full_date(std::string_view s) {
    std::size_t p = 0;
    int y, m, d;
    // The order of the operands matters: p is compared with the size before s[p++] reads the dash
    // and steps over it. The final p != s.size() turns away trailing text.
    if (!digits(s, p, 4, y) || p >= s.size() || s[p++] != '-' || !digits(s, p, 2, m) || p >= s.size() ||
        s[p++] != '-' || !digits(s, p, 2, d) || p != s.size()) {
        return false;
    }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be in range before it is used as an index into days below.
    if (m < 1 || m > 12 || d < 1) {
        return false;
    }
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // For 2024-02-29 the year divides by 4 and not by 100, so the limit is 28 + 1 and the date
    // passes; 1900-02-29 fails because 1900 divides by 100 but not by 400.
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads hh:mm:ss, an optional fraction and a mandatory zone. The ranges are checked at the end,
// once the layout is known to be right.
bool full_time(std::string_view s) {
    std::size_t p = 0;
    int h, mi, sec;
    if (!digits(s, p, 2, h) || p >= s.size() || s[p++] != ':' || !digits(s, p, 2, mi) || p >= s.size() ||
        s[p++] != ':' || !digits(s, p, 2, sec)) {
        return false;
    }
    // A dot needs at least one digit after it. The digits are skipped without being converted, so
    // their number is not limited.
    if (p < s.size() && s[p] == '.') {
        ++p;
        std::size_t start = p;
        while (p < s.size() && is_digit(s[p])) {
            ++p;
        }
        if (p == start) {
            return false;
        }
    }
    // A time that stops after the seconds has no zone and is refused: 12:00:00 fails where
    // 12:00:00Z passes.
    if (p >= s.size()) {
        return false;
    }
    // With Z the sign stays 0, so the offset drops out of the leap second sum below.
    int off_h = 0, off_m = 0, sign = 0;
    if (s[p] == 'Z' || s[p] == 'z') {
        ++p;
    } else if (s[p] == '+' || s[p] == '-') {
        sign = s[p] == '+' ? 1 : -1;
        ++p;
        if (!digits(s, p, 2, off_h) || p >= s.size() || s[p++] != ':' || !digits(s, p, 2, off_m)) {
            return false;
        }
        if (off_h > 23 || off_m > 59) {
            return false;
        }
    } else {
        return false;
    }
    if (p != s.size() || h > 23 || mi > 59 || sec > 60) {
        return false;
    }
    if (sec == 60) {
        // A leap second happens at 23:59:60 UTC only.
        int minutes = h * 60 + mi - sign * (off_h * 60 + off_m);
        // The result of % takes the sign of the dividend, hence the second round. For
        // 05:29:60+05:30 the sum is 329 - 330 = -1, which becomes 1439, or 23:59 UTC, and passes.
        // 15:59:60-08:00 gives 959 + 480 = 1439 as well.
        minutes = ((minutes % 1440) + 1440) % 1440;
        return minutes == 23 * 60 + 59;
    }
    return true;
}

bool date_time(std::string_view s) {
    std::size_t t = s.find_first_of("Tt");
    // The separator must be at index 10, which also guarantees that substr(11) does not start
    // beyond the end; if nothing follows, full_time gets an empty text and fails.
    return t == 10 && full_date(s.substr(0, 10)) && full_time(s.substr(11));
}

bool duration(std::string_view s) {
    // P(nY)(nM)(nD)(T(nH)(nM)(nS)) or PnW; at least one element, T needs one after it.
    if (s.size() < 2 || s[0] != 'P') {
        return false;
    }
    std::size_t p = 1;
    const std::string_view date_units = "YMD", time_units = "HMS";
    bool any = false, in_time = false, time_any = false;
    // Index just past the last unit taken in the current unit string; 0 means that none has been
    // taken yet.
    std::size_t unit_at = 0;
    while (p < s.size()) {
        if (s[p] == 'T') {
            if (in_time) {
                return false;
            }
            in_time = true;
            // The search starts afresh after T because M is the month before it and the minute
            // after it.
            unit_at = 0;
            ++p;
            continue;
        }
        std::size_t start = p;
        while (p < s.size() && is_digit(s[p])) {
            ++p;
        }
        // A unit without a number in front, or a number without a unit behind it, ends the scan
        // here.
        if (p == start || p >= s.size()) {
            return false;
        }
        char unit = s[p++];
        if (unit == 'W') {
            // Weeks stand alone: P2W passes, while P1Y2W, PT2W and P2W1D fail.
            return !any && !in_time && p == s.size();
        }
        std::string_view units = in_time ? time_units : date_units;
        // Searching from unit_at makes a repeated or earlier unit come back as npos, so P1M1Y
        // fails. The first unit may be any of the three, as in P3D.
        auto found = units.find(unit, unit_at);
        // Units follow each other without gaps: P1Y2D and PT1H2S lack the month and the minute.
        if (found == std::string_view::npos || (unit_at > 0 && found != unit_at)) {
            return false;
        }
        unit_at = found + 1;
        any = true;
        time_any |= in_time;
    }
    // PT fails for lack of any element; P1DT fails because time_any is still false although T was
    // seen.
    return any && (!in_time || time_any);
}

bool ipv4(std::string_view s) {
    int parts = 0;
    std::size_t p = 0;
    while (true) {
        std::size_t start = p;
        int value = 0;
        // At most three digits are taken, which keeps value below 1000. A fourth digit is left in
        // place and then fails the test for a dot.
        while (p < s.size() && is_digit(s[p]) && p - start < 3) {
            value = value * 10 + (s[p] - '0');
            ++p;
        }
        std::size_t len = p - start;
        // A lone 0 is fine but 01 is not. An empty part covers a leading, doubled or trailing dot.
        if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) {
            return false;
        }
        ++parts;
        if (p == s.size()) {
            return parts == 4;
        }
        if (s[p] != '.' || parts == 4) {
            return false;
        }
        ++p;
    }
}

// Counts the 16-bit groups and remembers whether a "::" has been seen; the total is judged at the
// end.
bool ipv6(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    int groups = 0;
    bool compressed = false;
    std::size_t p = 0;
    // A leading "::" is taken before the loop because each turn of the loop expects to start on a
    // group. On its own it is a complete address.
    if (s.substr(0, 2) == "::") {
        compressed = true;
        p = 2;
        if (p == s.size()) {
            return true;
        }
    } else if (s[0] == ':') {
        return false;
    }
    while (p < s.size()) {
        std::size_t start = p;
        while (p < s.size() && is_hex(s[p])) {
            ++p;
        }
        std::size_t len = p - start;
        if (p < s.size() && s[p] == '.') {
            // An IPv4 tail takes the room of two groups.
            if (!ipv4(s.substr(start))) {
                return false;
            }
            groups += 2;
            p = s.size();
            break;
        }
        if (len == 0 || len > 4) {
            return false;
        }
        ++groups;
        if (p == s.size()) {
            break;
        }
        if (s[p] != ':') {
            return false;
        }
        ++p;
        if (p < s.size() && s[p] == ':') {
            // A second "::" would leave it open how many zero groups each one stands for.
            if (compressed) {
                return false;
            }
            compressed = true;
            ++p;
            if (p == s.size()) {
                break;
            }
        } else if (p == s.size()) {
            return false;
        }
    }
    // The "::" has to stand for at least one group, so at most 7 may be written out:
    // 1:2:3:4:5:6:7:: passes. Without it there must be exactly 8.
    return compressed ? groups <= 7 : groups == 8;
}

bool hostname(std::string_view s) {
    if (s.empty() || s.size() > 253) {
        return false;
    }
    std::size_t p = 0;
    while (true) {
        std::size_t dot = s.find('.', p);
        std::string_view label =
            s.substr(p, dot == std::string_view::npos ? std::string_view::npos : dot - p);
        // The test for an empty label comes first because front() and back() need a character. It
        // also refuses doubled dots and a dot at either end, so "example.com." fails.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (char c : label) {
            if (!is_alpha(c) && !is_digit(c) && c != '-') {
                return false;
            }
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        p = dot + 1;
    }
}

bool email(std::string_view s) {
    // The last '@' splits the address, because a quoted local part may contain others, as in
    // "a@b"@example.org.
    auto at = s.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == s.size()) {
        return false;
    }
    std::string_view local = s.substr(0, at), domain = s.substr(at + 1);
    // A quoted local part is held to looser rules: spaces, '@', doubled dots and bytes from 0x80
    // up may appear between the quotes.
    if (local.size() >= 2 && local.front() == '"' && local.back() == '"') {
        for (std::size_t i = 1; i + 1 < local.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(local[i]);
            if (c == '\\') {
                ++i;
            } else if (c == '"' || c < 0x20) {
                return false;
            }
        }
    } else {
        // front() and back() are defined here because an '@' at index 0 was refused above. Outside
        // quotes, dots may only separate non-empty pieces.
        if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) {
            return false;
        }
        static const std::string_view specials = "!#$%&'*+-/=?^_`{|}~.";
        for (char c : local) {
            if (!is_alpha(c) && !is_digit(c) && specials.find(c) == std::string_view::npos) {
                return false;
            }
        }
    }
    // One character cannot be both brackets, so the domain has at least two here and size() - 2
    // does not wrap.
    if (domain.front() == '[' && domain.back() == ']') {
        std::string_view inner = domain.substr(1, domain.size() - 2);
        if (inner.substr(0, 5) == "IPv6:") {
            return ipv6(inner.substr(5));
        }
        return ipv4(inner);
    }
    return hostname(domain);
}

// Tests the 8-4-4-4-12 layout with hex digits of either case. The version and variant digits are
// not looked at.
bool uuid(std::string_view s) {
    if (s.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < 36; ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !is_hex(s[i])) {
            return false;
        }
    }
    return true;
}

// The empty text is valid and points to the whole document; otherwise it must start with a slash.
// A tilde needs 0 or 1 after it, so one at the very end fails.
bool json_pointer(std::string_view s) {
    if (!s.empty() && s[0] != '/') {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '~' && (i + 1 >= s.size() || (s[i + 1] != '0' && s[i + 1] != '1'))) {
            return false;
        }
    }
    return true;
}

// Takes a count of levels without leading zeros, an optional index adjustment, then '#' or a JSON
// pointer. For 1-1/foo the count is 1, the adjustment -1, and /foo goes to json_pointer.
bool relative_json_pointer(std::string_view s) {
    std::size_t p = 0;
    while (p < s.size() && is_digit(s[p])) {
        ++p;
    }
    if (p == 0 || (p > 1 && s[0] == '0')) {
        return false;
    }
    std::string_view rest = s.substr(p);
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        // an index adjustment: +n or -n
        std::size_t q = 1;
        while (q < rest.size() && is_digit(rest[q])) {
            ++q;
        }
        if (q == 1 || (q > 2 && rest[1] == '0')) {
            return false;
        }
        rest = rest.substr(q);
    }
    // rest may be empty, as for a bare 2, since json_pointer accepts the empty text.
    return rest == "#" || json_pointer(rest);
}

// URI and IRI text: the characters RFC 3986 allows, '%' followed by two hex digits; an IRI also takes
// any non-ASCII character.
bool uri_characters(std::string_view s, bool iri) {
    static const std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // In UTF-8 all bytes of a non-ASCII character have the top bit set, so this one test lets
        // whole characters through without decoding them.
        if (c >= 0x80) {
            if (!iri) {
                return false;
            }
            continue;
        }
        if (c == '%') {
            // Both hex digits must exist before they are read: a text ending in %4 fails on the
            // size test.
            if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        if (!is_alpha(static_cast<char>(c)) && !is_digit(static_cast<char>(c)) &&
            allowed.find(static_cast<char>(c)) == std::string_view::npos) {
            return false;
        }
    }
    // '#' may appear once; brackets only around an IP literal in the authority.
    auto hash = s.find('#');
    if (hash != std::string_view::npos && s.find('#', hash + 1) != std::string_view::npos) {
        return false;
    }
    return true;
}

// On success colon is the index where the scheme ends, and callers cut the text there.
bool has_scheme(std::string_view s, std::size_t& colon) {
    colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(s[0])) {
        return false;
    }
    // The first colon may belong to a path instead, as in a/b:c. The slash before it then fails
    // this test and the text is read as a relative reference.
    for (std::size_t i = 1; i < colon; ++i) {
        char c = s[i];
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// After "scheme:" (or at the start of a relative reference): the authority when "//" opens it, and
// square brackets nowhere but around an IP literal host.
bool authority_ok(std::string_view rest) {
    std::string_view after = rest;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        // The authority ends at the first '/', '?' or '#'; what follows is kept in after for the
        // bracket test at the end.
        std::size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        after = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        auto at = authority.find('@');
        if (at != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at);
            for (char c : userinfo) {
                if (c == '[' || c == ']' || c == '@') {
                    return false;
                }
            }
            authority = authority.substr(at + 1);
            // Only one '@' may appear in the authority; others would have to be percent-encoded.
            if (authority.find('@') != std::string_view::npos) {
                return false;
            }
        }
        std::string_view host = authority;
        // For //[::1]:80/x the literal is ::1, host shrinks to :80 and after is /x. After the
        // closing bracket only a port may follow.
        if (!host.empty() && host[0] == '[') {
            auto close = host.find(']');
            if (close == std::string_view::npos) {
                return false;
            }
            std::string_view literal = host.substr(1, close - 1);
            if (!literal.empty() && (literal[0] == 'v' || literal[0] == 'V')) {
                // IPvFuture: "v" HEXDIG+ "." (unreserved / sub-delims / ":")+
                auto dot = literal.find('.');
                // dot < 2 means that nothing stands between the v and the dot; the other test asks
                // for something after the dot.
                if (dot == std::string_view::npos || dot < 2 || dot + 1 == literal.size()) {
                    return false;
                }
            } else if (!ipv6(literal)) {
                return false;
            }
            host = host.substr(close + 1);
            if (!host.empty() && host[0] != ':') {
                return false;
            }
        } else {
            // The first colon starts the port, so an IPv6 address without brackets fails: in //::1
            // the name is empty and the port text :1 is not all digits.
            auto colon = host.find(':');
            std::string_view name = host.substr(0, colon);
            for (char c : name) {
                if (c == '[' || c == ']') {
                    return false;
                }
            }
            host = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
        }
        // The colon is skipped before the digits are tested; an empty port, as in //host:, passes.
        if (!host.empty()) {  // ":port"
            for (char c : host.substr(1)) {
                if (!is_digit(c)) {
                    return false;
                }
            }
        }
    }
    return after.find_first_of("[]") == std::string_view::npos;
}

bool uri(std::string_view s, bool iri) {
    std::size_t colon;
    // has_scheme has to run first, because it sets the colon that the last operand uses.
    return has_scheme(s, colon) && uri_characters(s, iri) && authority_ok(s.substr(colon + 1));
}

bool uri_reference(std::string_view s, bool iri) {
    if (!uri_characters(s, iri)) {
        return false;
    }
    std::size_t colon;
    if (has_scheme(s, colon)) {
        return authority_ok(s.substr(colon + 1));
    }
    // A relative reference: a colon in its first segment would read as a scheme.
    auto first_end = s.find_first_of("/?#");
    std::string_view first = s.substr(0, first_end);
    // 1a:b fails here, since its scheme would start with a digit, while ./1a:b passes because the
    // slash ends the first segment before the colon.
    if (first.find(':') != std::string_view::npos) {
        return false;
    }
    return authority_ok(s);
}

// RFC 6570: literals, and expressions "{" [operator] variable *("," variable) "}", each variable a
// name with an optional ":length" or "*" modifier.
bool uri_template(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '{') {
            std::size_t close = s.find('}', i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            std::string_view expression = s.substr(i + 1, close - i - 1);
            // One leading operator character is dropped; what remains must be a variable list, so
            // {+} fails for lack of a name.
            if (!expression.empty() &&
                std::string_view("+#./;?&").find(expression[0]) != std::string_view::npos) {
                expression.remove_prefix(1);
            }
            std::size_t start = 0;
            while (true) {
                std::size_t comma = expression.find(',', start);
                std::string_view variable =
                    expression.substr(start, comma == std::string_view::npos ? comma : comma - start);
                std::string_view name = variable.substr(0, variable.find_first_of(":*"));
                // An empty name covers {} as well as the gap left by a stray comma, as in {a,}.
                if (name.empty() || name.front() == '.' || name.back() == '.' ||
                    name.find("..") != std::string_view::npos) {
                    return false;
                }
                for (std::size_t k = 0; k < name.size(); ++k) {
                    char v = name[k];
                    if (v == '%') {
                        if (k + 2 >= name.size() || !is_hex(name[k + 1]) || !is_hex(name[k + 2])) {
                            return false;
                        }
                        k += 2;
                    } else if (!is_alpha(v) && !is_digit(v) && v != '_' && v != '.') {
                        return false;
                    }
                }
                // The name is a prefix of the variable, so the rest is its modifier. {var:30}
                // gives the name var and the modifier :30, whose length may run from 1 to 9999.
                std::string_view modifier = variable.substr(name.size());
                if (modifier == "*") {
                } else if (!modifier.empty()) {
                    std::string_view length = modifier.substr(1);
                    if (modifier[0] != ':' || length.empty() || length.size() > 4 || length[0] == '0') {
                        return false;
                    }
                    for (char d : length) {
                        if (!is_digit(d)) {
                            return false;
                        }
                    }
                }
                if (comma == std::string_view::npos) {
                    break;
                }
                start = comma + 1;
            }
            // The loop's own ++i then steps over the closing brace.
            i = close;
            continue;
        }
        if (c == '%') {
            if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        // A '}' met here has no opening brace. Bytes from 0x80 up pass as literals.
        if (c <= 0x20 || c == 0x7F ||
            std::string_view("\"<>\\^`|}").find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// ECMAScript does not know some syntax PCRE2 accepts: Python's named groups, comment groups, inline
// flag groups and the \a escape.
bool ecmascript_regex(std::string_view s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '\\') {
            if (s[i + 1] == 'a') {
                return false;
            }
            // The escaped character is skipped with its backslash, so the parenthesis in \(?i
            // opens no group and the a after an escaped backslash is an ordinary letter.
            ++i;
            continue;
        }
        if (s[i] == '(' && s[i + 1] == '?' && i + 2 < s.size()) {
            char k = s[i + 2];
            if (k == 'P' || k == '#' || k == 'i' || k == 'm' || k == 's' || k == 'x' || k == '-') {
                return false;
            }
        }
    }
    // The scan only turns away extra syntax; whether the pattern is well formed is left to the
    // compiler.
    return Regex::compile(s).ok();
}

}  // namespace

// Names are compared exactly, including case. A name that matches none of them gives Unknown,
// which a caller can tell from a failed check.
FormatCheck check_format(std::string_view format, std::string_view text) {
    auto result = [](bool ok) { return ok ? FormatCheck::Valid : FormatCheck::Invalid; };
    if (format == "date-time")
        return result(date_time(text));
    if (format == "date")
        return result(full_date(text));
    if (format == "time")
        return result(full_time(text));
    if (format == "duration")
        return result(duration(text));
    if (format == "email")
        return result(email(text));
    if (format == "hostname")
        return result(hostname(text));
    if (format == "ipv4")
        return result(ipv4(text));
    if (format == "ipv6")
        return result(ipv6(text));
    // URI and IRI formats share their checkers; the flag only decides whether bytes from 0x80 up
    // are accepted.
    if (format == "uri")
        return result(uri(text, false));
    if (format == "uri-reference")
        return result(uri_reference(text, false));
    if (format == "iri")
        return result(uri(text, true));
    if (format == "iri-reference")
        return result(uri_reference(text, true));
    if (format == "uri-template")
        return result(uri_template(text));
    if (format == "uuid")
        return result(uuid(text));
    if (format == "regex")
        return result(ecmascript_regex(text));
    if (format == "json-pointer")
        return result(json_pointer(text));
    if (format == "relative-json-pointer")
        return result(relative_json_pointer(text));
    return FormatCheck::Unknown;
}

}  // namespace morvane::schema
