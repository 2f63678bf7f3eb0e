// Conversion of XML, YAML and CSV files into a document value, and writing the converted value as
// a JSON file. Qt Core only: the editor, the command-line tool and the tests share these.
#pragma once

#include "json/value.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace morvane::formats {

// A converted document, or the description of the first failure (no prefix, no final period).
struct Converted {
    std::optional<json::Value> value;
    std::string error;  // UTF-8; meaningful only when !value
    bool ok() const noexcept { return value.has_value(); }

    static Converted success(json::Value v) { return Converted{std::move(v), {}}; }
    static Converted failure(std::string description) {
        return Converted{std::nullopt, std::move(description)};
    }
};

// The extension that picks the converter: the file name's part from its last "." on, in lower
// case (".xml", ".yaml", ...); empty when the name has no ".".
QString conversion_extension(const QString& path);

// True for the extensions that convert_to_json handles: ".xml", ".yml", ".yaml" and ".csv".
bool is_convertible_extension(const QString& extension);

// Reads the whole file (strictly UTF-8, a byte-order mark left in place) and converts it by the
// extension, given in lower case with its dot. Any other extension gives null.
Converted convert_to_json(const QString& path, const QString& extension);
// The same, with the extension taken from the path.
Converted convert_to_json(const QString& path);

// The converters on the text itself (UTF-8 bytes; they check nothing about the encoding beyond
// what their reader needs). Every value they return has a JSON form: the writer writes it and the
// reader reads the text back as an equal value (nesting stays within json::kMaxDepth).
Converted xml_to_json(std::string_view text);
Converted yaml_to_json(std::string_view text);
Converted csv_to_json(std::string_view text);

// The path proposed for the converted document: the source path with its extension (the part
// from the last "." of the file name on) replaced by ".json", or ".json" appended when there is none.
QString json_path_for(const QString& source_path);

// Writes the value as beautified JSON text (UTF-8, no byte-order mark, no final line break) to
// the path through QSaveFile: the text is made in full first, and the target is replaced only when
// everything was written. Returns the failure's description, or nothing on success.
std::optional<std::string> write_json_file(const QString& path, const json::Value& value);

}  // namespace morvane::formats
