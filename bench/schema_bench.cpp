// JSON Schema validation of twitter.json and citm_catalog.json against the schemas in
// bench/schemas/, beside valijson (when installed) validating the same document against the same
// schema. Each library validates its own already-read document; reading is not timed.
//   cmake --build <dir> --target schema_bench && <dir>/bench/schema_bench
// Rows: Morvane/<doc>/first_error (stop at the first error, as a yes/no check),
// Morvane/<doc>/all_errors (collect every error, as the editor and the CLI do), and the same two for
// Valijson; Compile rows time turning the schema text into a validator.
#include "generate.h"
#include "json/reader.h"
#include "schema/schema.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#ifdef MORVANE_HAVE_VALIJSON
#include <rapidjson/document.h>
#include <valijson/adapters/rapidjson_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>
#endif

namespace {

// Reads in binary so that the byte count matches the file on disk. Failure to open ends the
// process here, so callers need no error path.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// One benchmark case as raw text. Each library parses `document` and `schema` into its own types,
// and `name` becomes the middle part of the row names, as in Morvane/twitter/compile.
struct Pair {
    std::string name;
    std::string document;
    std::string schema;
};

// A generated document of about 10 MB (the size the editor promises to stay responsive on), against
// its schema; the copy row times the snapshot the editor hands to its validation thread.
Pair generated() {
    // 10u << 20 is 10485760 bytes, the size asked of the generator. The name must stay equal to
    // the literals in register_morvane() and main(), which compare against it.
    return {"generated_10MB", morvane::bench::generate_document(10u << 20),
            read_file(std::string(MORVANE_BENCH_SOURCE_DIR) + "/schemas/generated.schema.json")};
}

// The name is also the file stem: "twitter" reads bench-data/twitter.json from the shared
// directory and schemas/twitter.schema.json from the bench sources.
Pair load(const std::string& name) {
    return {name, read_file(std::string(MORVANE_SHARED_DIR) + "/bench-data/" + name + ".json"),
            read_file(std::string(MORVANE_BENCH_SOURCE_DIR) + "/schemas/" + name + ".schema.json")};
}

morvane::json::Value parse_ours(const std::string& text) {
    auto parsed = morvane::json::parse(text);
    if (!parsed.ok()) {
        std::fprintf(stderr, "not JSON: %s\n", parsed.error.message().c_str());
        std::exit(1);
    }
    // Moves the tree out of the local parse result, since returning `*parsed.value` plainly would
    // copy it.
    return std::move(*parsed.value);
}

// Parses and compiles once, then registers the rows. The benchmarks run only after this function
// has returned and `pair` is gone, so the lambdas hold shared pointers and the byte count by
// value, never a reference to `pair`.
void register_morvane(const Pair& pair) {
    auto schema_json = std::make_shared<morvane::json::Value>(parse_ours(pair.schema));
    auto document = std::make_shared<morvane::json::Value>(parse_ours(pair.document));
    std::string error;
    std::shared_ptr<morvane::schema::Schema> schema =
        morvane::schema::Schema::compile(*schema_json, "urn:bench", {}, &error);
    // The null test comes first so that validate() is not called on a schema that failed to
    // compile. Requiring a valid document also means that first_error finds no error to stop at
    // and has to check the document to its end, like all_errors.
    if (!schema || !schema->validate(*document)) {
        std::fprintf(stderr, "%s: the schema does not compile or the document is invalid: %s\n",
                     pair.name.c_str(), error.c_str());
        std::exit(1);
    }
    // Throughput is counted in bytes of source text, although validation walks the parsed value: 3
    // iterations over 10485760 bytes report 31457280 bytes processed.
    const auto bytes = static_cast<std::int64_t>(pair.document.size());
    benchmark::RegisterBenchmark(("Morvane/" + pair.name + "/first_error").c_str(),
                                 [schema, document, bytes](benchmark::State& state) {
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(schema->validate(*document));
                                     }
                                     state.SetBytesProcessed(state.iterations() * bytes);
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Morvane/" + pair.name + "/all_errors").c_str(),
                                 [schema, document, bytes](benchmark::State& state) {
                                     for (auto _ : state) {
                                         // A new vector for each iteration keeps errors from
                                         // piling up across iterations; its construction and
                                         // destruction are part of the time.
                                         std::vector<morvane::schema::ValidationError> errors;
                                         benchmark::DoNotOptimize(schema->validate(*document, &errors));
                                     }
                                     state.SetBytesProcessed(state.iterations() * bytes);
                                 })
        ->Unit(benchmark::kMillisecond);
    // Starts from the parsed schema value, so reading the schema's JSON is not in the figure. The
    // compiled result is a temporary, so destroying it is timed too.
    benchmark::RegisterBenchmark(("Morvane/" + pair.name + "/compile").c_str(), [schema_json](
                                                                                    benchmark::State& state) {
        for (auto _ : state) {
            std::string e;
            benchmark::DoNotOptimize(morvane::schema::Schema::compile(*schema_json, "urn:bench", {}, &e));
        }
    })->Unit(benchmark::kMicrosecond);
    if (pair.name == "generated_10MB") {
        benchmark::RegisterBenchmark(("Morvane/" + pair.name + "/snapshot_copy").c_str(),
                                     [document](benchmark::State& state) {
                                         for (auto _ : state) {
                                             // The copy dies at the end of each iteration, so the
                                             // row covers both making and freeing it. Passing its
                                             // address to DoNotOptimize keeps the compiler from
                                             // dropping the unused copy.
                                             morvane::json::Value copy = *document;
                                             benchmark::DoNotOptimize(&copy);
                                         }
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

#ifdef MORVANE_HAVE_VALIJSON
// The same rows for the other library, with the same units and byte count so that the figures
// compare directly. The RapidJSON documents are shared with the lambdas because the adapters only
// wrap them.
void register_valijson(const Pair& pair) {
    auto schema_doc = std::make_shared<rapidjson::Document>();
    schema_doc->Parse(pair.schema.c_str());
    auto document = std::make_shared<rapidjson::Document>();
    document->Parse(pair.document.c_str());
    auto schema = std::make_shared<valijson::Schema>();
    valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
    valijson::adapters::RapidJsonAdapter schema_adapter(*schema_doc);
    parser.populateSchema(schema_adapter, *schema);
    auto validator = std::make_shared<valijson::Validator>();
    {
        valijson::adapters::RapidJsonAdapter target(*document);
        // Null results ask for a yes or no answer without collecting errors. As for Morvane, an
        // invalid document ends the run before any row is registered.
        if (!validator->validate(*schema, target, nullptr)) {
            std::fprintf(stderr, "%s: valijson finds the document invalid\n", pair.name.c_str());
            std::exit(1);
        }
    }
    const auto bytes = static_cast<std::int64_t>(pair.document.size());
    benchmark::RegisterBenchmark(
        ("Valijson/" + pair.name + "/first_error").c_str(),
        [schema, document, validator, bytes](benchmark::State& state) {
            // The adapter is built outside the loop, so only validation is timed; the validator is
            // reused across iterations.
            valijson::adapters::RapidJsonAdapter target(*document);
            for (auto _ : state) {
                benchmark::DoNotOptimize(validator->validate(*schema, target, nullptr));
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        ("Valijson/" + pair.name + "/all_errors").c_str(),
        [schema, document, validator, bytes](benchmark::State& state) {
            valijson::adapters::RapidJsonAdapter target(*document);
            for (auto _ : state) {
                // Made anew each time, as the error vector in the Morvane row is, so that both
                // libraries pay for their own collector.
                valijson::ValidationResults results;
                benchmark::DoNotOptimize(validator->validate(*schema, target, &results));
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Valijson/" + pair.name + "/compile").c_str(),
                                 [schema_doc](benchmark::State& state) {
                                     // Parser, adapter and schema are all built inside the loop,
                                     // from a schema document that is already parsed.
                                     for (auto _ : state) {
                                         valijson::Schema s;
                                         valijson::SchemaParser p(valijson::SchemaParser::kDraft7);
                                         valijson::adapters::RapidJsonAdapter a(*schema_doc);
                                         p.populateSchema(a, s);
                                         benchmark::DoNotOptimize(&s);
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Registration does the reading, parsing and trial validation for all three documents up
    // front, even when a command-line filter later selects only a few rows.
    for (const char* name : {"twitter", "citm_catalog", "generated_10MB"}) {
        // `name` is a plain char pointer, so it is wrapped in std::string to compare the text and
        // not the addresses.
        Pair pair = std::string(name) == "generated_10MB" ? generated() : load(name);
        register_morvane(pair);
#ifdef MORVANE_HAVE_VALIJSON
        register_valijson(pair);
#else
        std::fprintf(stderr, "valijson is not installed: no reference rows\n");
#endif
    }
    // Initialize takes the library's own flags, such as the filter, out of argv, so it has to come
    // before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
