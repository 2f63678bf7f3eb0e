// Shared by the two YAML writers (the direct one and the libyaml one): the stand-ins for characters
// above U+FFFF and the text of a float.
#pragma once

#include "json/value.h"
#include "json/writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvane::formats::detail {

// libyaml escapes every character above U+FFFF ("\U0001F600") although YAML allows it as it is.
// Such characters are handed to the emitter as stand-ins from the private use area U+E000 to
// U+EFFF, which it writes as they are, and put back into the text afterwards. This is done only
// when the document holds no character of that area itself and at most 4096 different ones above
// U+FFFF; otherwise the escapes stay (they read back as the same text).
class AstralStandIns {
public:
    explicit AstralStandIns(const json::Value& root) {
        bool astral = false;
        bool usable = true;
        scan(root, 0, astral, usable);
        active_ = astral && usable && originals_.size() <= 4096;
    }

    bool active() const { return active_; }

    // A generous guess at the size of the text, taken while scanning: reserving it spares the
    // output from growing (and being copied) step by step; pages never written cost nothing.
    std::size_t size_estimate() const { return estimate_ + estimate_ / 4 + 4096; }

    // The string with stand-ins, or nullptr when it needs none.
    const std::string* substitute(const std::string& s) {
        if (!active_) {
            return nullptr;
        }
        std::size_t i = 0;
        while (i < s.size() && static_cast<unsigned char>(s[i]) < 0xF0) {
            ++i;
        }
        if (i == s.size()) {
            return nullptr;
        }
        scratch_.assign(s, 0, i);
        while (i < s.size()) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0xF0 && i + 3 < s.size()) {
                const std::uint32_t stand_in = 0xE000 + index_of(decode4(s, i));
                scratch_.push_back(static_cast<char>(0xE0 | (stand_in >> 12)));
                scratch_.push_back(static_cast<char>(0x80 | ((stand_in >> 6) & 0x3F)));
                scratch_.push_back(static_cast<char>(0x80 | (stand_in & 0x3F)));
                i += 4;
            } else {
                scratch_.push_back(s[i]);
                ++i;
            }
        }
        return &scratch_;
    }

    // Appends `size` bytes of the emitter's text to `out` with the original characters in place
    // of the stand-ins. Returns how many bytes it took: fewer than `size` when the text ends within
    // a stand-in, whose start then comes again with the next piece.
    std::size_t restore_into(std::string& out, const char* text, std::size_t size) const {
        std::size_t i = 0;
        while (i < size) {
            const void* found = std::memchr(text + i, 0xEE, size - i);
            const std::size_t at =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
            out.append(text + i, at - i);
            if (at == size) {
                return size;
            }
            if (at + 2 >= size) {
                return at;
            }
            const std::uint32_t index = ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
                                        (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
            out.append(originals_[index]);
            i = at + 3;
        }
        return size;
    }

private:
    static std::uint32_t decode4(const std::string& s, std::size_t i) {
        return ((static_cast<unsigned char>(s[i]) & 0x07u) << 18) |
               ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
               ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
               (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
    }

    std::uint32_t index_of(std::uint32_t cp) const {
        const auto found = codes_.find(cp);
        return found == codes_.end() ? 0 : found->second;  // scan() saw every character
    }

    void note(const std::string& s, bool& astral, bool& usable) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b == 0xEE) {
                usable = false;
            } else if (b >= 0xF0 && i + 3 < s.size() && codes_.size() <= 4096) {
                astral = true;
                const std::uint32_t cp = decode4(s, i);
                if (codes_.emplace(cp, static_cast<std::uint32_t>(originals_.size())).second) {
                    originals_.push_back(s.substr(i, 4));
                }
                i += 3;
            }
        }
    }

    void scan(const json::Value& value, std::size_t depth, bool& astral, bool& usable) {
        // Every node starts a line in block style, indented by up to two columns a level; a
        // scalar's text may grow by quoting and escapes.
        estimate_ += 2 * depth + 4;
        if (value.is_string()) {
            estimate_ += value.as_string().size() + value.as_string().size() / 8 + 2;
            note(value.as_string(), astral, usable);
        } else if (value.is_array()) {
            for (const json::Value& element : value.as_array()) {
                scan(element, depth + 1, astral, usable);
            }
        } else if (value.is_object()) {
            for (const json::Member& member : value.as_object()) {
                estimate_ += member.key.size() + member.key.size() / 8 + 4;
                note(member.key, astral, usable);
                scan(member.value, depth + 1, astral, usable);
            }
        } else {
            estimate_ += 24;
        }
    }

    bool active_ = false;
    std::size_t estimate_ = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> codes_;  // character -> its stand-in's index
    std::vector<std::string> originals_;
    std::string scratch_;
};

// A float that every YAML 1.1 reader takes for one: a '.' before any exponent, the special
// values as .nan, .inf and -.inf. The text goes into `text`.
inline std::string_view yaml_float_text(double d, std::string& text) {
    if (d != d) {
        return ".nan";
    }
    if (d == __builtin_huge_val()) {
        return ".inf";
    }
    if (d == -__builtin_huge_val()) {
        return "-.inf";
    }
    text.clear();
    json::append_double(text, d);
    const std::size_t e = text.find('e');
    if (e != std::string::npos && text.find('.') == std::string::npos) {
        text.insert(e, ".0");
    }
    return text;
}

}  // namespace morvane::formats::detail
