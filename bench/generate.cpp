/*
 * Builds compact JSON text straight into one std::string: generate_document writes a header and
 * then appends whole records until the target size is reached. Each record mixes fixed fields with
 * random scalars, strings and a recursively nested value. A single Random is passed by reference
 * through the helpers, so the text depends on the exact order of draws: adding, removing or
 * reordering one draw changes everything generated after it. Nothing is escaped or validated on
 * the way out, so each helper must append well-formed JSON itself.
 */
#include "generate.h"

#include <charconv>
#include <cstdint>

namespace morvane::bench {

namespace {

// splitmix64: small, fast, and the same on every platform (unlike the standard distributions).
class Random {
public:
    // The added constant keeps seed 0 from starting at state 0.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}

    // The state advances by an odd constant, so it passes through all 2^64 values before
    // repeating; the shifts and multiplications only scramble the returned copy.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    // below(100) gives 0 to 99, so chance(20) holds for 0 to 19, chance(0) never and chance(100)
    // always.
    bool chance(unsigned percent) { return below(100) < percent; }
    // The top 53 bits, as many as a double's significand holds, scaled by 2^-53: the result is in
    // [0, 1) and never reaches 1.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state_;
};

// These words also become object keys, copied without escaping, so they must stay free of quotes,
// backslashes and control characters.
const char* const kWords[] = {
    "alpha", "bravo",  "charlie", "delta",  "echo",   "foxtrot", "golf",   "hotel",   "india",  "juliet",
    "kilo",  "lima",   "mike",    "north",  "oscar",  "papa",    "quebec", "romeo",   "sierra", "tango",
    "umbra", "victor", "whiskey", "xenon",  "yankee", "zulu",    "river",  "stone",   "meadow", "harbour",
    "crane", "ember",  "lantern", "marble", "orchid", "pepper",  "quartz", "saffron", "timber", "velvet",
};

// Non-ASCII words: accented Latin, Greek, Cyrillic, CJK, and characters above U+FFFF.
const char* const kForeignWords[] = {
    "caf\xC3\xA9",
    "na\xC3\xAFve",
    "Stra\xC3\x9F"
    "e",
    "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1",
    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
    "\xE4\xBD\xA0\xE5\xA5\xBD",
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
    "\xF0\x9F\x98\x80",
    "\xF0\x9F\x8C\x8D\xF0\x9F\x9A\x80",
    "\xF0\x9D\x84\x9E",
};

// N is deduced from the array, so the index stays in range when words are added or removed.
template <std::size_t N>
const char* pick(Random& r, const char* const (&words)[N]) {
    return words[r.below(N)];
}

// Writes the key as it stands and leaves the output ready for its value; the caller supplies the
// commas.
void append_key(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

// A string of about `words` words; now and then a non-ASCII word or an escape.
void append_text(std::string& out, Random& r, std::size_t words) {
    out += '"';
    for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) {
            out += ' ';
        }
        // One draw against cumulative limits: 12% non-ASCII words, 2% newlines, 1% for each of the
        // three other escapes and 83% plain words.
        unsigned roll = static_cast<unsigned>(r.below(100));
        if (roll < 12) {
            out += pick(r, kForeignWords);
        } else if (roll < 14) {
            out += "\\n";
        } else if (roll < 15) {
            out += "\\\"quoted\\\"";
        } else if (roll < 16) {
            out += "back\\\\slash";
        } else if (roll < 17) {
            out += "\\u00e9\\ud83d\\ude00";
        } else {
            out += pick(r, kWords);
        }
    }
    out += '"';
}

// to_chars writes no terminating zero, so r.ptr marks the end; 32 characters are ample for a
// 64-bit value and its sign.
void append_int(std::string& out, long long v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Up to 17 significant digits, as real-world data often carries; always a JSON fraction.
void append_double(std::string& out, double v) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    std::string text(buf, r.ptr);
    // A whole value such as 5 is printed as "5", which would read back as an integer, so it
    // becomes "5.0". Text with an exponent is left alone. v must be finite, since JSON has no form
    // for infinity or NaN.
    if (text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    out += text;
}

void append_big_integer(std::string& out, Random& r) {
    if (r.chance(50)) {
        out += '-';
    }
    // The first digit is 1 to 9 because JSON forbids leading zeros. With the 20 to 39 digits that
    // follow, the number has 21 to 40 digits, more than any 64-bit integer.
    out += static_cast<char>('1' + r.below(9));
    std::size_t digits = 20 + r.below(20);
    for (std::size_t i = 0; i < digits; ++i) {
        out += static_cast<char>('0' + r.below(10));
    }
}

void append_scalar(std::string& out, Random& r) {
    // Values 5 to 7 fall to the default, so three scalars in eight are strings.
    switch (r.below(8)) {
        case 0:
            out += "null";
            break;
        case 1:
            out += r.chance(50) ? "true" : "false";
            break;
        case 2:
            append_int(out, static_cast<long long>(r.below(2000000)) - 1000000);
            break;
        case 3:
            append_double(out, (r.unit() - 0.5) * 2e6);
            break;
        case 4:
            // Magnitudes this small are printed with an exponent, which exercises that number
            // syntax.
            append_double(out, r.unit() * 1e-6);
            break;
        default:
            append_text(out, r, 1 + r.below(4));
            break;
    }
}

// Nested objects and arrays, `depth` levels deep.
void append_nested(std::string& out, Random& r, int depth) {
    if (depth == 0) {
        append_scalar(out, r);
        return;
    }
    // At least one child, so no empty container comes from here.
    std::size_t count = 1 + r.below(4);
    if (r.chance(50)) {
        out += '{';
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                out += ',';
            }
            out += "\"";
            out += pick(r, kWords);
            // The index keeps keys unique within an object even when the same word is picked
            // twice, as in "echo0" and "echo2".
            append_int(out, static_cast<long long>(i));
            out += "\":";
            // Three children in ten become scalars at once, so depth is an upper limit and
            // branches end at different levels; this also curbs the growth of the tree.
            append_nested(out, r, r.chance(70) ? depth - 1 : 0);
        }
        out += '}';
    } else {
        out += '[';
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                out += ',';
            }
            append_nested(out, r, r.chance(70) ? depth - 1 : 0);
        }
        out += ']';
    }
}

void append_record(std::string& out, Random& r, std::uint64_t id) {
    out += '{';
    append_key(out, "id");
    append_int(out, static_cast<long long>(id));
    out += ',';
    append_key(out, "guid");
    out += '"';
    for (int half = 0; half < 2; ++half) {
        std::uint64_t bits = r.next();
        for (int i = 0; i < 16; ++i) {
            // Takes four bits at a time from the top: the shift runs from 60 down to 0, giving 16
            // digits per half and 32 in all.
            out += "0123456789abcdef"[(bits >> (60 - 4 * i)) & 0xF];
        }
    }
    out += '"';
    out += ',';
    append_key(out, "name");
    append_text(out, r, 2);
    out += ',';
    append_key(out, "active");
    out += r.chance(50) ? "true" : "false";
    out += ',';
    append_key(out, "score");
    append_double(out, r.unit() * 100.0);
    out += ',';
    append_key(out, "balance");
    append_double(out, (r.unit() - 0.3) * 1e5);
    out += ',';
    append_key(out, "count");
    append_int(out, static_cast<long long>(r.below(100000)));
    out += ',';
    append_key(out, "serial");
    if (r.chance(10)) {
        append_big_integer(out, r);
    } else {
        // Dropping two bits keeps the value below 2^62, so the cast to long long cannot turn
        // negative.
        append_int(out, static_cast<long long>(r.next() >> 2));
    }
    out += ',';
    append_key(out, "manager");
    out += "null";
    out += ',';
    append_key(out, "tags");
    out += '[';
    // Zero to five tags, so empty arrays occur too.
    std::size_t tags = r.below(6);
    for (std::size_t i = 0; i < tags; ++i) {
        if (i > 0) {
            out += ',';
        }
        append_text(out, r, 1);
    }
    out += ']';
    out += ',';
    append_key(out, "position");
    out += '[';
    append_double(out, (r.unit() - 0.5) * 180.0);
    out += ',';
    append_double(out, (r.unit() - 0.5) * 360.0);
    out += ']';
    out += ',';
    append_key(out, "about");
    // One record in five gets a long text of 80 to 279 words, the others 5 to 29.
    append_text(out, r, r.chance(20) ? 80 + r.below(200) : 5 + r.below(25));
    out += ',';
    append_key(out, "details");
    // The depth limit is 2 to 6.
    append_nested(out, r, 2 + static_cast<int>(r.below(5)));
    out += '}';
}

}  // namespace

std::string generate_document(std::size_t approx_bytes, unsigned seed) {
    Random r(seed);
    std::string out;
    // The margin leaves room for the last record to run past the target, usually without another
    // reallocation.
    out.reserve(approx_bytes + 8192);
    out += "{\"generator\":\"morvane bench\",\"seed\":";
    append_int(out, seed);
    out += ",\"records\":[";
    std::uint64_t id = 0;
    // The 2 stands for the closing "]}" still to come, so the finished text is never shorter than
    // approx_bytes. A record is never cut short, and the test on id gives at least one record even
    // for a target of 0.
    while (out.size() + 2 < approx_bytes || id == 0) {
        if (id > 0) {
            out += ',';
        }
        append_record(out, r, id++);
    }
    out += "]}";
    return out;
}

}  // namespace morvane::bench
