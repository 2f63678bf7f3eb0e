// Helpers shared by the text exports.
#pragma once

#include "json/value.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::formats::detail {

// The members of an object in document order, or ordered by key (UTF-8 byte order, which is code
// point order) when sorted; members with equal keys cannot occur.
inline std::vector<const json::Member*> members_in_order(const json::Object& object, bool sorted) {
    std::vector<const json::Member*> members;
    members.reserve(object.size());
    for (const json::Member& member : object) {
        members.push_back(&member);
    }
    if (sorted) {
        std::sort(members.begin(), members.end(),
                  [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
    }
    return members;
}

// The reader keeps a lone surrogate escape (\ud800) as the three bytes that encode the code unit.
// Returns that code unit when the text holds one, else 0.
inline std::uint32_t lone_surrogate(std::string_view text) {
    for (std::size_t i = text.find('\xED'); i != std::string_view::npos; i = text.find('\xED', i + 1)) {
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
            return 0xD000u | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        }
    }
    return 0;
}

// The text with each lone surrogate replaced by U+FFFD: for messages that name a key or a text.
inline std::string without_lone_surrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\xED' && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
            out += "\xEF\xBF\xBD";
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// "U+D800"
inline std::string code_point_name(std::uint32_t cp) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name = "U+";
    int digits = cp > 0xFFFF ? (cp > 0xFFFFF ? 6 : 5) : 4;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        name.push_back(kHex[(cp >> shift) & 0xF]);
    }
    return name;
}

}  // namespace morvane::formats::detail
