// The JSON reader: RFC 8259 text (UTF-8) to a document value, or the first error with its
// description and its position counted in characters (a character above U+FFFF counts once).
#pragma once

#include "json/value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::json {

// Nesting deeper than this many arrays/objects is an ordinary reader error.
inline constexpr std::size_t kMaxDepth = 1000;

struct ParseError {
    std::string description;  // e.g. "Expecting value"
    std::size_t offset = 0;   // characters from the start, counted from 0
    std::size_t line = 1;     // 1 + number of line feeds before offset
    std::size_t column = 1;   // see the reader's rules
    // "{description}: line {line} column {column} (char {offset})"
    std::string message() const;
};

struct ParseResult {
    std::optional<Value> value;
    ParseError error;  // meaningful only when !value
    bool ok() const noexcept { return value.has_value(); }
};

// Reads the whole text as one JSON value. Never throws on bad input; running out of memory is
// an error like any other.
ParseResult parse(std::string_view utf8_text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). Files must pass this before they are parsed.
bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace morvane::json
