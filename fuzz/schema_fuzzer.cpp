// libFuzzer target for the schema compiler and the validator. The input is a schema and a document
// separated by a NUL byte (without one, the text is both). Whatever the input, compiling gives a
// schema or a message; validating ends within its budget with the same answer whether the errors are
// collected or not, every invalid answer comes with an error, a valid one with none, and every error
// points at a value that exists in the document. Nothing is read from disk.
#include "json/reader.h"
#include "schema/schema.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using morvane::json::Value;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Follows a JSON Pointer; null when it leads nowhere.
const Value* follow(const Value& root, std::string_view pointer) {
    const Value* at = &root;
    std::size_t pos = 0;
    while (pos < pointer.size()) {
        if (pointer[pos] != '/') {
            return nullptr;
        }
        std::size_t next = pointer.find('/', pos + 1);
        if (next == std::string_view::npos) {
            next = pointer.size();
        }
        std::string token;
        for (std::size_t i = pos + 1; i < next; ++i) {
            if (pointer[i] == '~' && i + 1 < next) {
                token.push_back(pointer[i + 1] == '0' ? '~' : '/');
                ++i;
            } else {
                token.push_back(pointer[i]);
            }
        }
        if (at->is_object()) {
            at = at->as_object().find(token);
        } else if (at->is_array()) {
            std::size_t index = 0;
            for (char c : token) {
                if (c < '0' || c > '9') {
                    return nullptr;
                }
                index = index * 10 + static_cast<std::size_t>(c - '0');
            }
            at = index < at->as_array().size() ? &at->as_array()[index] : nullptr;
        } else {
            return nullptr;
        }
        if (!at) {
            return nullptr;
        }
        pos = next;
    }
    return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\0');
    std::string_view schema_text = input.substr(0, split);
    std::string_view document_text = split == std::string_view::npos ? schema_text : input.substr(split + 1);
    if (!morvane::json::is_valid_utf8(schema_text) || !morvane::json::is_valid_utf8(document_text)) {
        return 0;
    }
    auto schema_json = morvane::json::parse(schema_text);
    auto document = morvane::json::parse(document_text);
    if (!schema_json.ok() || !document.ok()) {
        return 0;
    }
    morvane::schema::SchemaOptions options;
    options.read_files = false;
    options.max_steps = 20'000;
    options.max_documents = 30;
    options.assert_formats = size % 2 == 0;
    options.resolve.emplace_back("http://localhost:1234/", "/nonexistent-morvane-fuzz");
    std::string error;
    auto compiled = morvane::schema::Schema::compile(*schema_json.value, "urn:fuzz:schema", options, &error);
    if (!compiled) {
        check(!error.empty(), "a schema that does not compile comes with a message");
        return 0;
    }
    std::vector<morvane::schema::ValidationError> errors;
    bool valid = compiled->validate(*document.value, &errors);
    bool quick = compiled->validate(*document.value);
    check(valid == quick, "collecting errors does not change the answer");
    check(valid == errors.empty(), "an invalid document has errors, a valid one none");
    for (const auto& e : errors) {
        check(follow(*document.value, e.instance_location) != nullptr, "errors point into the document");
        check(!e.message.empty() && !e.schema_location.empty(), "errors say what and where");
    }
    if (size % 3 == 0) {
        std::vector<morvane::schema::ValidationError> meta_errors;
        bool conforms = compiled->check_against_metaschema(&meta_errors);
        check(conforms == meta_errors.empty(), "the meta-schema check explains a failure");
    }
    return 0;
}
