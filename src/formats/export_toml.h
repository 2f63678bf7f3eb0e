// TOML export in the layout of toml++'s formatter (written directly, toml++ itself for the rare
// values only it writes exactly). The value must be an object without nulls and without integers
// outside 64 bits: TOML has no null, and writing such an integer as a float would change it.
#pragma once

#include "formats/export_text.h"

#include <string>

namespace morvane::formats {

// Beautified: a blank line before every line that starts with something other than white space.
ExportResult export_toml(const json::Value& value, bool beautify);

namespace detail {
// The same export through a toml++ table and its formatter.
ExportResult export_toml_through_library(const json::Value& value, bool beautify);
// The text of the object in toml++'s layout, written directly, before any blank lines are added.
// False when it gives up: a value TOML cannot hold, or one whose text only toml++ itself gets
// exactly right (the smallest 64-bit integer, a non-finite number, text that is not UTF-8).
bool write_toml_directly(const json::Object& object, std::string& out);
}  // namespace detail

}  // namespace morvane::formats
