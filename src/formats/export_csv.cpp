#include "formats/export_csv.h"

#include "formats/export_display.h"

#include <algorithm>
#include <cstring>

namespace morvane::formats {

namespace {

template <typename Visit>
void flatten_into(const json::Object& object, std::string& path, const Visit& visit) {
    const std::size_t base = path.size();
    for (const json::Member& member : object) {
        if (base != 0) {
            path.push_back('.');
        }
        path += member.key;
        if (member.value.is_object()) {
            flatten_into(member.value.as_object(), path, visit);
        } else {
            visit(std::string_view(path), member.value);
        }
        path.resize(base);
    }
}

void append_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\n\r") == std::string_view::npos) {
        out += field;
        return;
    }
    out.push_back('"');
    std::size_t start = 0;
    for (std::size_t quote = field.find('"'); quote != std::string_view::npos;
         quote = field.find('"', start)) {
        out.append(field, start, quote + 1 - start);
        out.push_back('"');
        start = quote + 1;
    }
    out.append(field, start, std::string_view::npos);
    out.push_back('"');
}

class CsvWriter {
public:
    explicit CsvWriter(std::string& out) : out_(out) {}
    void row(std::string_view key_path, const json::Value& value) {
        append_field(out_, key_path);
        out_.push_back(',');
        if (value.is_string()) {
            append_field(out_, value.as_string());
        } else {
            text_.clear();
            append_display_text(text_, value);
            append_field(out_, text_);
        }
        out_.push_back('\n');
    }

private:
    std::string& out_;
    std::string text_;
};

}  // namespace

void flatten_dict(const json::Value& object, const CsvRowVisitor& visit) {
    if (!object.is_object()) {
        return;
    }
    std::string path;
    flatten_into(object.as_object(), path, visit);
}

ExportResult export_csv(const json::Value& value, bool sort_keys) {
    if (!value.is_object()) {
        return ExportResult::failure("CSV export needs an object at the top of the document");
    }
    std::string out;
    out += "Key,Value\n";
    CsvWriter writer(out);
    std::string path;
    if (!sort_keys) {
        flatten_into(value.as_object(), path,
                     [&](std::string_view key_path, const json::Value& v) { writer.row(key_path, v); });
        return ExportResult::success(std::move(out));
    }
    struct Row {
        std::string key_path;
        const json::Value* value;
    };
    std::vector<Row> rows;
    flatten_into(value.as_object(), path, [&](std::string_view key_path, const json::Value& v) {
        rows.push_back({std::string(key_path), &v});
    });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.key_path < b.key_path; });
    for (const Row& row : rows) {
        writer.row(row.key_path, *row.value);
    }
    return ExportResult::success(std::move(out));
}

}  // namespace morvane::formats
