#include "formats/export_text.h"

#include "formats/export_cson.h"
#include "formats/export_csv.h"
#include "formats/export_toml.h"
#include "formats/export_xml.h"
#include "formats/export_yaml.h"
#include "json/writer.h"

namespace morvane::formats {

ExportResult export_text(const json::Value& value, ExportFormat format, const ExportOptions& options) {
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
    return ExportResult::failure("unknown export format");
}

namespace {

constexpr std::pair<ExportFormat, std::string_view> kNames[] = {
    {ExportFormat::Json, "json"}, {ExportFormat::Yaml, "yaml"}, {ExportFormat::Xml, "xml"},
    {ExportFormat::Csv, "csv"},   {ExportFormat::Cson, "cson"}, {ExportFormat::Toml, "toml"},
};

}  // namespace

std::string_view export_format_name(ExportFormat format) {
    for (const auto& [f, name] : kNames) {
        if (f == format) {
            return name;
        }
    }
    return {};
}

std::optional<ExportFormat> export_format_from_name(std::string_view name) {
    for (const auto& [f, n] : kNames) {
        if (n == name) {
            return f;
        }
    }
    return std::nullopt;
}

}  // namespace morvane::formats
