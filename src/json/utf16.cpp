/*
 * Converts string text in both directions with two independent, stateless functions that make a
 * single pass and append to a local buffer. Going to UTF-16, a sequence is sized by its lead byte,
 * decoded to a code point, checked, then written as one unit or a surrogate pair. Going back, a
 * pair is joined first and the code point then encoded in one to four bytes. Malformed input is
 * not an error in either direction.
 */
#include "json/utf16.h"

#include <cstdint>

namespace morvane::json {

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    // No sequence yields more units than it has bytes (four bytes give two units), so the buffer
    // does not grow again.
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            out.push_back(c);
            ++p;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t cp = 0;
        std::uint32_t minimum = 0;
        // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so length
        // stays 0 for them, as for stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1Fu;
            minimum = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0Fu;
            minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07u;
            minimum = 0x10000;
        }
        // The remaining length is checked first, which keeps the loop below from reading past the
        // end of a truncated sequence.
        bool ok = length != 0 && static_cast<std::size_t>(end - p) >= length;
        for (std::size_t i = 1; ok && i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (p[i] & 0x3Fu);
            }
        }
        // Three-byte forms of surrogates are accepted: they are the stored unpaired code units.
        if (!ok || cp < minimum || cp > 0x10FFFF) {
            // Only the first byte is given up, and decoding resumes at the next: E2 82 41 becomes
            // U+FFFD, U+FFFD, 'A'.
            out.push_back(u'\uFFFD');
            ++p;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper ten bits give D83D, the lower ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        p += length;
    }
    return out;
}

std::string from_utf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t cp = utf16[i];
        // A surrogate without its partner falls through to the three-byte branch: D800 becomes ED
        // A0 80.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(utf16[i + 1]) - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace morvane::json
