// The JSON writer and the display form of scalars shared by the trees, the writer and the diagram.
#pragma once

#include "json/value.h"

#include <cstddef>
#include <string>

namespace morvane::json {

enum class Layout {
    Beautified,  // one item per line, 4 spaces per level, ": " after keys
    Compact,     // no whitespace at all
    SingleLine,  // ", " between items, ": " after keys
};

struct WriteOptions {
    Layout layout = Layout::Beautified;
    bool ascii_only = false;
    bool sort_keys = false;
};

// The text of a value, without a final line break. Never fails.
std::string write(const Value& value, const WriteOptions& options = {});
void write_to(std::string& out, const Value& value, const WriteOptions& options = {});

// Appends the text of `value` as it stands nested `depth` levels deep inside a whole write in the
// same layout: every line after the first is indented as the whole document would indent it there
// (Beautified), the first line not at all (it follows a key or an indentation the caller wrote).
// Depth 0 is the text of write_to().
void write_at_depth(std::string& out, const Value& value, std::size_t depth,
                    const WriteOptions& options = {});
// Appends a member of an object nested `depth` levels deep: the key, the colon as the layout
// writes it, and the value as write_at_depth() writes it.
void write_member_at_depth(std::string& out, const std::string& key, const Value& value, std::size_t depth,
                           const WriteOptions& options = {});
// Appends what stands between two members or elements of a container whose entries are `depth`
// levels deep: the comma, and the line break and indentation or the space the layout puts there.
void append_entry_separator(std::string& out, std::size_t depth, Layout layout);

// Shortest round-trip decimal of a finite double: plain notation with at least one fraction digit
// when the leading digit's power of ten is in [-4, 15], else "d[.ddd]e+XX". Non-finite values are
// appended as NaN / Infinity / -Infinity (the JSON text form).
void append_double(std::string& out, double d);

// Display form of a scalar for the trees and the diagram: strings as they are (no quotes), "null",
// "true"/"false", integers in decimal, doubles as append_double but "nan", "inf", "-inf" for the
// non-finite values. Containers give an empty string.
std::string display_form(const Value& scalar);
std::string display_double(double d);

}  // namespace morvane::json
