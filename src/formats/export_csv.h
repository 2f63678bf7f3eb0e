// CSV export: one row per scalar (or list) reached through nested objects, keyed by its path.
#pragma once

#include "formats/export_text.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::formats {

// Walks the rows of an object in document order: a nested object is walked in turn (an empty one
// gives no row), any other value gives one row of its key path (keys joined by ".") and the value
// (its text is the display text); lists are not walked.
using CsvRowVisitor = std::function<void(std::string_view key_path, const json::Value& value)>;
void flatten_dict(const json::Value& object, const CsvRowVisitor& visit);

// The header "Key,Value" and the rows (ordered by key path when sort_keys), each ending in a line
// feed; a field is quoted only when it holds a comma, a double quote or a line break.
ExportResult export_csv(const json::Value& value, bool sort_keys);

}  // namespace morvane::formats
