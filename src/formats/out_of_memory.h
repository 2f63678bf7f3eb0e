// Running out of memory while a document is built is a failure of that conversion like any other:
// the caller gets a description, and the program (with the user's other work) goes on.
#pragma once

#include "formats/convert.h"

#include <new>
#include <stdexcept>

namespace morvane::formats {

inline constexpr const char* kOutOfMemory = "there is not enough memory to convert the text";

template <typename Build>
Converted converted_within_memory(Build&& build) {
    try {
        return build();
    } catch (const std::bad_alloc&) {
        return Converted::failure(kOutOfMemory);
    } catch (const std::length_error&) {
        return Converted::failure(kOutOfMemory);
    }
}

}  // namespace morvane::formats
