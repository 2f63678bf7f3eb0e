// TOML export through toml++. The value must be an object without nulls and without integers
// outside 64 bits: TOML has no null, and writing such an integer as a float would change it.
#pragma once

#include "formats/export_text.h"

namespace morvane::formats {

// Beautified: a blank line before every line that starts with something other than white space.
ExportResult export_toml(const json::Value& value, bool beautify);

}  // namespace morvane::formats
