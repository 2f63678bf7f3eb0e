// Display texts of values for the XML and CSV exports: the text a value shows when it stands as
// the text of an element or a CSV field. Strings are their own characters, true/false/null read
// "True", "False", "None", numbers their decimal forms, and a list reads "[1, 'a', None]" with its
// strings quoted.
#pragma once

#include "json/value.h"

#include <string>

namespace morvane::formats {

// Appends the display text of any value.
void append_display_text(std::string& out, const json::Value& value);
std::string display_text(const json::Value& value);

// Appends the display text of a value as it appears inside a list: strings in single quotes
// (double quotes when the string holds a single quote and no double quote), with a backslash
// before a backslash and before the wrapping quote, control characters as backslash escapes.
void append_quoted_display_text(std::string& out, const json::Value& value);

}  // namespace morvane::formats
