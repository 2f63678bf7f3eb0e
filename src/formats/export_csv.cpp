/*
 * Flattens nested objects into key paths and writes them as two-column CSV. A recursive walk hands
 * each path and value to a visitor: in document order the visitor writes rows at once, while
 * sorted output first collects them and writes after sorting. Both ways end in the same row
 * writer, whose first failure discards the text built so far and becomes the result.
 */
#include "formats/export_csv.h"

#include "formats/export_common.h"
#include "formats/export_display.h"

#include <algorithm>
#include <cstring>

namespace morvane::formats {

namespace {

template <typename Visit>
void flatten_into(const json::Object& object, std::string& path, const Visit& visit) {
    // One path buffer serves the whole recursion. Each member appends to it and the resize below
    // cuts it back, so {"a":{"b":1,"c":2}} yields a.b and then a.c. The view given to the visitor
    // is valid only during that call.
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

// Quoted fields double their inner quotes: a"b becomes "a""b". Line breaks stay as they are inside
// the quotes.
void append_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\n\r") == std::string_view::npos) {
        out += field;
        return;
    }
    out.push_back('"');
    std::size_t start = 0;
    for (std::size_t quote = field.find('"'); quote != std::string_view::npos;
         quote = field.find('"', start)) {
        // Copies up to and including the quote; the next line adds its twin.
        out.append(field, start, quote + 1 - start);
        out.push_back('"');
        start = quote + 1;
    }
    out.append(field, start, std::string_view::npos);
    out.push_back('"');
}

// CSV has no escapes: a lone surrogate (which UTF-8 cannot encode) makes the export fail, naming
// the row, rather than write bytes that are not UTF-8.
class CsvWriter {
public:
    explicit CsvWriter(std::string& out) : out_(out) {}
    bool row(std::string_view key_path, const json::Value& value) {
        if (const std::uint32_t surrogate = detail::lone_surrogate(key_path)) {
            return fail(surrogate, key_path, "key");
        }
        // A string is viewed in place, other values are rendered into the reused buffer. The view
        // is taken after rendering because appending may move the buffer's storage.
        std::string_view text;
        if (value.is_string()) {
            text = value.as_string();
        } else {
            text_.clear();
            append_display_text(text_, value);
            text = text_;
        }
        // Both checks come before any output, so a refused row leaves nothing behind. This one
        // also catches surrogates in strings inside a list, whose bytes the display text keeps.
        if (const std::uint32_t surrogate = detail::lone_surrogate(text)) {
            return fail(surrogate, key_path, "value");
        }
        append_field(out_, key_path);
        out_.push_back(',');
        append_field(out_, text);
        out_.push_back('\n');
        return true;
    }
    const std::string& error() const { return error_; }

private:
    bool fail(std::uint32_t surrogate, std::string_view key_path, const char* where) {
        // Keeps the first message if fail is called again.
        if (error_.empty()) {
            error_ = "CSV cannot hold the lone surrogate " + detail::code_point_name(surrogate) + " in the " +
                     where + " of \"" + detail::without_lone_surrogates(key_path) + "\"";
        }
        return false;
    }

    std::string& out_;
    std::string text_;
    std::string error_;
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
        bool ok = true;
        flatten_into(value.as_object(), path, [&](std::string_view key_path, const json::Value& v) {
            // The walk cannot be stopped, so after a failure the short circuit skips the remaining
            // rows.
            ok = ok && writer.row(key_path, v);
        });
        return ok ? ExportResult::success(std::move(out)) : ExportResult::failure(writer.error());
    }
    struct Row {
        std::string key_path;
        const json::Value* value;
    };
    std::vector<Row> rows;
    flatten_into(value.as_object(), path, [&](std::string_view key_path, const json::Value& v) {
        // The path is copied because the walk reuses its buffer; the value is only pointed to, as
        // the document outlives the rows.
        rows.push_back({std::string(key_path), &v});
    });
    // Different members can share a path: {"a.b":1,"a":{"b":2}} gives a.b twice. The stable sort
    // keeps those in document order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.key_path < b.key_path; });
    for (const Row& row : rows) {
        if (!writer.row(row.key_path, *row.value)) {
            return ExportResult::failure(writer.error());
        }
    }
    return ExportResult::success(std::move(out));
}

}  // namespace morvane::formats
