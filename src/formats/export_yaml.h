// YAML export through libyaml's emitter: block style (2-space mappings, a sequence under a key
// starting at the key's own indentation) or flow style, keys optionally sorted, non-ASCII text as
// itself. A string is written plain only where a YAML 1.1 reader (or a 1.2 one) reads the plain
// text back as the same string; "yes", "~", "1e3", "0x1F", "1:30", "" and the like are quoted.
#pragma once

#include "formats/export_text.h"

#include <string>
#include <string_view>

namespace morvane::formats {

ExportResult export_yaml(const json::Value& value, bool block_style, bool sort_keys);

// Whether the plain scalar `text` would read as something other than a string (a boolean, null,
// a number, a date, a merge key): such strings must be quoted.
bool yaml_plain_reads_as_other_type(std::string_view text);

namespace detail {
// The export through libyaml's emitter.
ExportResult export_yaml_through_library(const json::Value& value, bool block_style, bool sort_keys);
// The same text written directly (a mapping or a sequence at the top); false when it leaves the
// value to libyaml: a scalar at the top, text that is not valid UTF-8, characters above U+FFFF
// that the emitter would escape.
bool write_yaml_directly(const json::Value& value, bool block_style, bool sort_keys, std::string& out);
}  // namespace detail

}  // namespace morvane::formats
