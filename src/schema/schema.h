// JSON Schema validation over the document value: drafts 4, 6, 7, 2019-09 and 2020-12, chosen by the
// schema's "$schema" (2020-12 when it has none). Numbers are compared exactly (integers of any length
// included), members keep their order, and references to other schema files are read from local files
// only: relative to the schema's own file, or through a mapping of a URI prefix to a folder. Nothing
// is fetched from the network.
//
// A compiled schema is read-only: several threads may validate with it at once.
#pragma once

#include "json/value.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvane::schema {

enum class Draft { Draft4, Draft6, Draft7, Draft2019_09, Draft2020_12 };
const char* draft_name(Draft draft);  // "draft-04", ..., "2020-12"

struct ValidationError {
    std::string instance_location;  // JSON Pointer into the document ("" for the whole document)
    std::string schema_location;    // the schema file's URI, '#', the JSON Pointer of the keyword
    std::string message;            // e.g. "expected integer, found string"
};

struct SchemaOptions {
    // The draft of a schema that names none in "$schema".
    Draft default_draft = Draft::Draft2020_12;
    // `format` asserts the common formats instead of being an annotation only.
    bool assert_formats = false;
    // References under a URI prefix are read from a folder: {"http://localhost:1234/", "/srv/remotes"}.
    std::vector<std::pair<std::string, std::string>> resolve;
    // Consulted only when no prefix of `resolve` matches. load_file() adds the folder of a schema that
    // names itself with a web address: {"https://example.com/schemas/", <the schema file's folder>}.
    std::vector<std::pair<std::string, std::string>> fallback_resolve;
    // "file:" references (and relative ones in a schema read from a file) are read from disk.
    bool read_files = true;
    // Budgets: steps of one validation, errors kept, schema documents read, bytes of one file.
    std::uint64_t max_steps = 200'000'000;
    std::size_t max_errors = 10'000;
    std::size_t max_documents = 500;
    std::uint64_t max_file_bytes = 64ull << 20;
};

class Schema {
public:
    // Compiles a schema. `uri` is where it came from (a file's "file://" URI, or any absolute URI);
    // relative references resolve against it unless the schema names its own "$id". Returns null
    // with a message in *error for a schema that cannot be used: a reference that does not resolve,
    // a pattern that does not compile, an unsupported draft or vocabulary.
    static std::unique_ptr<Schema> compile(const json::Value& schema, const std::string& uri,
                                           const SchemaOptions& options, std::string* error);
    // Reads and compiles a schema file.
    static std::unique_ptr<Schema> load_file(const std::string& path, const SchemaOptions& options,
                                             std::string* error);
    ~Schema();

    Draft draft() const;
    // True when the document is valid; the errors (if asked for) are appended in document order of
    // evaluation. A validation that exceeds its step budget, or meets a reference loop, is invalid
    // with an error saying so.
    // `stop`, when given, is looked at now and then: once it is true the validation ends early,
    // invalid, with an error saying it was stopped.
    bool validate(const json::Value& instance, std::vector<ValidationError>* errors = nullptr,
                  const std::atomic<bool>* stop = nullptr) const;
    // Checks the schema itself against the meta-schema its "$schema" names (or its draft's).
    // True when it conforms.
    bool check_against_metaschema(std::vector<ValidationError>* errors) const;

    struct Impl;

private:
    explicit Schema(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace morvane::schema
