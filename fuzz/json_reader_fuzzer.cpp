// libFuzzer target for the JSON reader and writer: any input gives a value or an error with a
// sane position; an accepted input survives write-then-read in every layout and option; the text
// written for UTF-8 input is UTF-8 (unpaired surrogates included), and every string of its value
// survives the trip through UTF-16; parts taken out of a document outlive it.
#include "json/reader.h"
#include "json/utf16.h"
#include "json/writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using morvane::json::Layout;
using morvane::json::Value;
using morvane::json::WriteOptions;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

// Straightforward reference decoder for the UTF-8 check.
bool reference_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else {
            return false;
        }
        if (i + n > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        static const std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n;
    }
    return true;
}

// Every string and key of the value, without recursion.
void check_strings_through_utf16(const Value& root) {
    std::vector<const Value*> pending{&root};
    auto check_text = [](const std::string& s) {
        check(morvane::json::from_utf16(morvane::json::to_utf16(s)) == s, "string changes through UTF-16");
    };
    while (!pending.empty()) {
        const Value* v = pending.back();
        pending.pop_back();
        if (v->is_string()) {
            check_text(v->as_string());
        } else if (v->is_array()) {
            for (const Value& element : v->as_array()) {
                pending.push_back(&element);
            }
        } else if (v->is_object()) {
            for (const auto& member : v->as_object()) {
                check_text(member.key);
                pending.push_back(&member.value);
            }
        }
    }
}

// A copy of the document, and its first part moved out, stay intact once the document (edited
// in place, so that freeing it has to visit its parts) is gone.
void check_parts_outlive_document(Value document) {
    const WriteOptions compact{Layout::Compact, false, false};
    const std::string whole = morvane::json::write(document, compact);
    Value copy = document;
    Value part;
    std::string part_text;
    if (document.is_array() && !document.as_array().empty()) {
        part_text = morvane::json::write(document.as_array()[0], compact);
        part = std::move(document.as_array()[0]);
        document.as_array().push_back(Value("appended to the document"));
    } else if (document.is_object() && !document.as_object().empty()) {
        part_text = morvane::json::write(document.as_object()[0].value, compact);
        part = std::move(document.as_object().begin()->value);
        document.as_object().begin()->key = "renamed key";
        document.as_object().set("added member", Value(morvane::json::Array{Value("new")}));
    }
    document = Value();
    check(morvane::json::write(copy, compact) == whole, "copy of a document changed when it went");
    check(part_text.empty() || morvane::json::write(part, compact) == part_text,
          "part moved out of a document changed when it went");
}

std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool utf8 = morvane::json::is_valid_utf8(text);
    check(utf8 == reference_utf8(text), "is_valid_utf8 disagrees with the reference decoder");

    morvane::json::ParseResult result = morvane::json::parse(text);
    if (!result.ok()) {
        const auto& e = result.error;
        check(!e.description.empty(), "empty error description");
        check(e.offset <= count_chars(text), "error offset beyond the text");
        check(e.line >= 1 && e.column >= 1, "line or column below 1");
        check(e.column <= e.offset + 1, "column beyond the offset");
        check(e.message().find(e.description) == 0, "message does not start with the description");
        return 0;
    }
    const Value& value = *result.value;
    for (Layout layout : {Layout::Beautified, Layout::Compact, Layout::SingleLine}) {
        for (bool ascii : {false, true}) {
            if (ascii && !utf8) {
                continue;  // bytes that are no UTF-8 have no ASCII spelling
            }
            std::string written = morvane::json::write(value, WriteOptions{layout, ascii, false});
            morvane::json::ParseResult again = morvane::json::parse(written);
            check(!utf8 || reference_utf8(written), "text written for UTF-8 input is no UTF-8");
            check(again.ok(), "written text does not read back");
            if (utf8) {
                check(*again.value == value, "written text reads back as another value");
            } else {
                // Raw surrogate bytes (no UTF-8) are written as escapes, and an escaped high
                // surrogate next to one reads back as a pair: the value may change once, then
                // stays as it is.
                std::string second = morvane::json::write(*again.value, WriteOptions{layout, ascii, false});
                morvane::json::ParseResult third = morvane::json::parse(second);
                check(third.ok() && *third.value == *again.value, "text written twice is not stable");
            }
            if (ascii) {
                for (unsigned char c : written) {
                    check(c == '\n' || (c >= 0x20 && c < 0x7F), "ASCII-only output holds other bytes");
                }
            }
            if (layout == Layout::Compact) {
                for (unsigned char c : written) {
                    check(c != '\n', "compact output holds a line break");
                }
            }
            std::string sorted = morvane::json::write(value, WriteOptions{layout, ascii, true});
            morvane::json::ParseResult sorted_again = morvane::json::parse(sorted);
            check(!utf8 || reference_utf8(sorted), "sorted text written for UTF-8 input is no UTF-8");
            check(sorted_again.ok(), "sorted text does not read back");
            std::string sorted_twice =
                morvane::json::write(*sorted_again.value, WriteOptions{layout, ascii, true});
            if (!utf8) {
                // As above: stable from the second writing on.
                sorted = sorted_twice;
                morvane::json::ParseResult sorted_third = morvane::json::parse(sorted);
                check(sorted_third.ok(), "sorted text written twice does not read back");
                sorted_twice = morvane::json::write(*sorted_third.value, WriteOptions{layout, ascii, true});
            }
            check(sorted_twice == sorted, "sorted text is not stable");
        }
    }
    if (utf8) {
        check_strings_through_utf16(value);
    }
    if (!value.is_container()) {
        std::string shown = morvane::json::display_form(value);
        check(!shown.empty() || (value.is_string() && value.as_string().empty()), "empty display form");
    }
    check_parts_outlive_document(std::move(*result.value));
    return 0;
}
