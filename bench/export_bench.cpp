// Export of a generated 10 MB document (--mb=N for another size) to the six text formats, each
// timed beside our JSON writer on the same value in the same run, best of several repetitions.
// The target: every format within 3x the JSON writer.
//
// Values: the generated document as it is (JSON, YAML, CSON); for XML and CSV, the same records
// held in objects ("r0", "r1", ...) instead of lists, since those formats walk objects only and
// would otherwise print one list as a single text; for TOML, that object form with nulls and
// integers beyond 64 bits turned into strings, which TOML cannot hold.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "formats/export_text.h"
#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

using morvane::json::Value;
namespace formats = morvane::formats;

// Lists become objects keyed "r0", "r1", ...; with for_toml, nulls and big integers become strings.
Value as_objects(const Value& value, bool for_toml) {
    if (value.is_array()) {
        morvane::json::Object object;
        object.reserve(value.as_array().size());
        std::size_t i = 0;
        for (const Value& element : value.as_array()) {
            object.set("r" + std::to_string(i++), as_objects(element, for_toml));
        }
        return Value(std::move(object));
    }
    if (value.is_object()) {
        morvane::json::Object object;
        object.reserve(value.as_object().size());
        for (const auto& member : value.as_object()) {
            object.set(member.key, as_objects(member.value, for_toml));
        }
        return Value(std::move(object));
    }
    if (for_toml && value.is_null()) {
        return Value("null");
    }
    if (for_toml && value.is_integer() && !value.integer_fits_int64()) {
        return Value(value.integer_text());
    }
    return value;
}

double elapsed_ms(const std::function<std::size_t()>& run, std::size_t& sink) {
    const auto start = std::chrono::steady_clock::now();
    sink += run();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

// Best times of two jobs run in turns, so that both see the same load on a shared machine.
std::pair<double, double> best_of_interleaved(int repetitions, const std::function<std::size_t()>& a,
                                              const std::function<std::size_t()>& b) {
    double best_a = 1e300;
    double best_b = 1e300;
    std::size_t sink = 0;
    for (int i = 0; i < repetitions; ++i) {
        best_a = std::min(best_a, elapsed_ms(a, sink));
        best_b = std::min(best_b, elapsed_ms(b, sink));
    }
    if (sink == 0) {
        std::printf("(empty output)\n");
    }
    return {best_a, best_b};
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 10;
    int repetitions = 5;
    std::string only;  // --format=yaml: that format alone
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--mb=", 5) == 0) {
            mb = static_cast<std::size_t>(std::atoi(argv[i] + 5));
        } else if (std::strncmp(argv[i], "--repetitions=", 14) == 0) {
            repetitions = std::atoi(argv[i] + 14);
        } else if (std::strncmp(argv[i], "--format=", 9) == 0) {
            only = argv[i] + 9;
        }
    }
    const std::string text = morvane::bench::generate_document(mb * 1000 * 1000);
    auto parsed = morvane::json::parse(text);
    if (!parsed.ok()) {
        std::fprintf(stderr, "generated document does not read: %s\n", parsed.error.message().c_str());
        return 1;
    }
    const Value document = std::move(*parsed.value);
    const Value objects = as_objects(document, false);
    const Value toml_ready = as_objects(document, true);

    std::printf(
        "Export of a generated %.1f MB document, best of %d, next to the JSON writer on the same value\n",
        static_cast<double>(text.size()) / 1e6, repetitions);
    std::printf("%-6s %-12s %10s %10s %12s %8s  %s\n", "format", "options", "export ms", "json ms",
                "output MB", "ratio", "target <= 3x");
    bool all_within = true;
    const struct {
        formats::ExportFormat format;
        const Value* value;
    } cases[] = {
        {formats::ExportFormat::Json, &document}, {formats::ExportFormat::Yaml, &document},
        {formats::ExportFormat::Xml, &objects},   {formats::ExportFormat::Csv, &objects},
        {formats::ExportFormat::Cson, &document}, {formats::ExportFormat::Toml, &toml_ready},
    };
    for (const auto& c : cases) {
        if (!only.empty() && only != formats::export_format_name(c.format)) {
            continue;
        }
        for (bool beautify : {true, false}) {
            formats::ExportOptions options;
            options.beautify = beautify;
            std::size_t size = 0;
            std::string error;
            morvane::json::WriteOptions json_options;
            json_options.layout =
                beautify ? morvane::json::Layout::Beautified : morvane::json::Layout::SingleLine;
            const auto [ours, reference] = best_of_interleaved(
                repetitions,
                [&] {
                    formats::ExportResult r = formats::export_text(*c.value, c.format, options);
                    if (!r.ok()) {
                        error = r.error;
                    }
                    size = r.text.size();
                    return r.text.size() + 1;
                },
                [&] { return morvane::json::write(*c.value, json_options).size(); });
            const double ratio = ours / reference;
            const bool within = ratio <= 3.0 && error.empty();
            all_within = all_within && within;
            std::printf("%-6s %-12s %10.1f %10.1f %12.2f %7.2fx  %s\n",
                        std::string(formats::export_format_name(c.format)).c_str(),
                        beautify ? "beautify" : "no-beautify", ours, reference,
                        static_cast<double>(size) / 1e6, ratio,
                        !error.empty() ? ("failed: " + error).c_str()
                        : within       ? "yes"
                                       : "NO");
        }
    }
    return all_within ? 0 : 2;
}
