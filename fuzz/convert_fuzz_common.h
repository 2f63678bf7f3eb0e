// The property shared by the converter fuzzers: text that is not UTF-8 never reaches a converter
// (the file is checked first); every accepted text gives a value that the writer writes and the
// reader reads back as an equal value, and every refused one gives a description.
#pragma once

#include "formats/convert.h"
#include "json/reader.h"
#include "json/writer.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace morvane::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

template <typename Converter>
int check_conversion(const std::uint8_t* data, std::size_t size, Converter convert) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!json::is_valid_utf8(text)) {
        return 0;
    }
    formats::Converted result = convert(text);
    if (!result.ok()) {
        if (result.error.empty()) {
            fail("a refused text has no description");
        }
        if (!json::is_valid_utf8(result.error)) {
            fail("the description is not UTF-8");
        }
        return 0;
    }
    const std::string written = json::write(*result.value, {json::Layout::Beautified});
    json::ParseResult again = json::parse(written);
    if (!again.ok()) {
        std::fprintf(stderr, "%s\n", again.error.message().c_str());
        fail("the converted value's text does not read back");
    }
    if (*again.value != *result.value) {
        fail("the converted value's text reads back as another value");
    }
    return 0;
}

}  // namespace morvane::fuzz
