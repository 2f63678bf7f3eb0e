// Conversion between the text of a string value and UTF-16 code units, for callers that hold text
// as UTF-16 (the GUI's QString). A string value is UTF-8 in which an unpaired surrogate, read from
// a \uXXXX escape, is kept as the three-byte form of that one code unit; both directions keep such
// a surrogate as that one code unit, so a value survives the trip through UTF-16 unchanged.
#pragma once

#include <string>
#include <string_view>

namespace morvane::json {

// UTF-8 (with unpaired surrogates in their three-byte form) to UTF-16. A character above U+FFFF
// becomes its surrogate pair; a byte that starts no well-formed sequence becomes U+FFFD.
std::u16string to_utf16(std::string_view utf8);

// UTF-16 to the text of a string value: a high surrogate directly followed by a low surrogate is
// the one character the pair encodes; any other surrogate is kept as that code unit.
std::string from_utf16(std::u16string_view utf16);

}  // namespace morvane::json
