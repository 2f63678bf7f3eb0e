// CSON export (CoffeeScript object notation). Indented: the members of a top-level object one per
// line without braces, a nested object as its key, a colon and its members indented below, lists
// as "[" then one element per line then "]", objects inside lists in braces. Compact: one line,
// "{a:1,b:[1,2]}". Strings in single quotes with backslash escapes (non-ASCII as itself), keys
// bare where they are plain identifiers, NaN and the infinities as 0/0, 1/0 and -1/0.
#pragma once

#include "formats/export_text.h"

namespace morvane::formats {

// indent: spaces per level, 0 for the compact form.
ExportResult export_cson(const json::Value& value, int indent);

}  // namespace morvane::formats
