// Text exports of a document: JSON, YAML, XML, CSV, CSON and TOML, as the export dialog previews
// and writes them and as `morvane-cli export` prints them. Pure code: no widgets.
#pragma once

#include "json/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvane::formats {

enum class ExportFormat { Json, Yaml, Xml, Csv, Cson, Toml };

struct ExportOptions {
    bool beautify = true;
    bool sort_keys = false;
};

// The generated text, or the description of why the value cannot be written in that format.
struct ExportResult {
    std::string text;
    std::string error;
    bool failed = false;
    bool ok() const noexcept { return !failed; }

    static ExportResult success(std::string text) { return {std::move(text), {}, false}; }
    static ExportResult failure(std::string error) { return {{}, std::move(error), true}; }
};

ExportResult export_text(const json::Value& value, ExportFormat format, const ExportOptions& options);

// "json", "yaml", "xml", "csv", "cson", "toml".
std::string_view export_format_name(ExportFormat format);
std::optional<ExportFormat> export_format_from_name(std::string_view name);

}  // namespace morvane::formats
