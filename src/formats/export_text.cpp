/*
 * Front door of the text exports: picks the writer for a format, then checks what came back before
 * a caller sees it. Failures have their message made printable and successes have their text
 * tested as UTF-8, so both go through one exit rule whichever writer ran. A single table of names
 * serves the lookups in both directions.
 */
#include "formats/export_text.h"

#include "formats/export_common.h"
#include "formats/export_cson.h"
#include "formats/export_csv.h"
#include "formats/export_toml.h"
#include "formats/export_xml.h"
#include "formats/export_yaml.h"
#include "json/reader.h"
#include "json/writer.h"

namespace morvane::formats {

namespace {

// Not all options reach all writers: sort_keys goes to JSON, YAML and CSV, and beautify to all but
// CSV. For CSON, beautify means four spaces a level.
ExportResult export_any(const json::Value& value, ExportFormat format, const ExportOptions& options) {
    switch (format) {
        case ExportFormat::Json: {
            json::WriteOptions write;
            write.layout = options.beautify ? json::Layout::Beautified : json::Layout::SingleLine;
            write.sort_keys = options.sort_keys;
            return ExportResult::success(json::write(value, write));
        }
        case ExportFormat::Yaml:
            return export_yaml(value, options.beautify, options.sort_keys);
        case ExportFormat::Xml:
            return dict_to_xml(value, options.beautify);
        case ExportFormat::Csv:
            return export_csv(value, options.sort_keys);
        case ExportFormat::Cson:
            return export_cson(value, options.beautify ? 4 : 0);
        case ExportFormat::Toml:
            return export_toml(value, options.beautify);
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return ExportResult::failure("unknown export format");
}

}  // namespace

ExportResult export_text(const json::Value& value, ExportFormat format, const ExportOptions& options) {
    ExportResult result = export_any(value, format, options);
    // A failed result returns here, before the UTF-8 test, which concerns generated text only.
    if (!result.ok()) {
        // A message may quote a key or a text of the document.
        result.error = detail::without_lone_surrogates(result.error);
        return result;
    }
    // Every writer keeps its text UTF-8 (escaping, or refusing what its format cannot hold); this
    // is the last guard, so that no file is ever written that a reader of UTF-8 cannot read.
    if (!json::is_valid_utf8(result.text)) {
        // The new result carries no text, so the rejected bytes do not travel on with the error.
        return ExportResult::failure("the " + std::string(export_format_name(format)) +
                                     " text would not be valid UTF-8 (a lone surrogate?)");
    }
    return result;
}

namespace {

constexpr std::pair<ExportFormat, std::string_view> kNames[] = {
    {ExportFormat::Json, "json"}, {ExportFormat::Yaml, "yaml"}, {ExportFormat::Xml, "xml"},
    {ExportFormat::Csv, "csv"},   {ExportFormat::Cson, "cson"}, {ExportFormat::Toml, "toml"},
};

}  // namespace

// The view refers to a string literal and stays valid for the whole run; a format not in the table
// gives an empty view.
std::string_view export_format_name(ExportFormat format) {
    for (const auto& [f, name] : kNames) {
        if (f == format) {
            return name;
        }
    }
    return {};
}

// Matches exactly, so "json" is found while "JSON" or an empty name gives nullopt.
std::optional<ExportFormat> export_format_from_name(std::string_view name) {
    for (const auto& [f, n] : kNames) {
        if (n == name) {
            return f;
        }
    }
    return std::nullopt;
}

}  // namespace morvane::formats
