// Reading and writing JSON with morvane::json next to RapidJSON, in the same run, on twitter.json,
// citm_catalog.json and a generated document (50 MB unless --generated-mb=N says otherwise).
//
// Reading: morvane::json::parse against a RapidJSON DOM parse with kParseFullPrecisionFlag (both
// build and free a whole document per iteration). Writing: the beautified layout against RapidJSON's
// PrettyWriter with a 4-space indent, and the compact layout against RapidJSON's Writer. Memory:
// bytes held by a parsed document and the peak while parsing, counted at the allocator (glibc's
// usable size of every block) for both libraries; for morvane::json also the 32-byte blocks of its
// value pool in use (its 64 KB slabs, taken with aligned operator new, are not counted themselves)
// and the chunks of its document arenas (taken with malloc, some reused from earlier documents, so
// counted by the arenas themselves).
//
// RapidJSON is built with its SSE2 scanning enabled, as morvane::json scans strings with SSE2.
#define RAPIDJSON_SSE2
#define RAPIDJSON_HAS_STDSTRING 1
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "generate.h"
#include "json/arena.h"
#include "json/block_pool.h"
#include "json/reader.h"
#include "json/writer.h"

// ---------------------------------------------------------------------------------------------
// Allocation counting, switched on only while memory is measured.

namespace {

bool g_counting = false;
long long g_current = 0;
long long g_peak = 0;

void note_alloc(void* p) {
    if (g_counting && p) {
        g_current += static_cast<long long>(malloc_usable_size(p));
        if (g_current > g_peak) {
            g_peak = g_current;
        }
    }
}

void note_free(void* p) {
    if (g_counting && p) {
        g_current -= static_cast<long long>(malloc_usable_size(p));
    }
}

void* counted_malloc(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p) {
        throw std::bad_alloc();
    }
    note_alloc(p);
    return p;
}

void counted_free(void* p) noexcept {
    note_free(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
    return counted_malloc(n);
}
void* operator new[](std::size_t n) {
    return counted_malloc(n);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}

namespace {

// RapidJSON's allocator interface over the same counting.
struct CountingAllocator {
    static const bool kNeedFree = true;
    void* Malloc(std::size_t size) {
        if (size == 0) {
            return nullptr;
        }
        void* p = std::malloc(size);
        note_alloc(p);
        return p;
    }
    void* Realloc(void* original, std::size_t, std::size_t new_size) {
        if (new_size == 0) {
            Free(original);
            return nullptr;
        }
        note_free(original);
        void* p = std::realloc(original, new_size);
        note_alloc(p);
        return p;
    }
    static void Free(void* p) {
        note_free(p);
        std::free(p);
    }
};

using CountingDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<CountingAllocator>,
                               CountingAllocator>;

constexpr unsigned kRapidFlags = rapidjson::kParseFullPrecisionFlag;

struct Document {
    std::string name;
    std::string text;
    morvane::json::Value value;  // parsed once, for the writers
    rapidjson::Document rapid;
    std::size_t pretty_size = 0;
    std::size_t compact_size = 0;
};

std::vector<Document*> g_documents;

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

void add_document(const std::string& name, std::string text) {
    auto* doc = new Document;
    doc->name = name;
    doc->text = std::move(text);
    auto parsed = morvane::json::parse(doc->text);
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), parsed.error.message().c_str());
        std::exit(1);
    }
    doc->value = std::move(*parsed.value);
    doc->rapid.Parse<kRapidFlags>(doc->text.data(), doc->text.size());
    if (doc->rapid.HasParseError()) {
        std::fprintf(stderr, "%s: RapidJSON cannot read it\n", name.c_str());
        std::exit(1);
    }
    doc->pretty_size = morvane::json::write(doc->value).size();
    doc->compact_size = morvane::json::write(doc->value, {morvane::json::Layout::Compact}).size();
    g_documents.push_back(doc);
}

void read_morvane(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        auto result = morvane::json::parse(doc->text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->text.size()));
}

void read_rapidjson(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse<kRapidFlags>(doc->text.data(), doc->text.size());
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->text.size()));
}

// Both writers are measured against the size of morvane's output for the layout, so the ratio of
// the MB/s figures is the ratio of the times.
void pretty_morvane(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        std::string text = morvane::json::write(doc->value);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->pretty_size));
}

void pretty_rapidjson(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 4);
        doc->rapid.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->pretty_size));
}

void compact_morvane(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        std::string text = morvane::json::write(doc->value, {morvane::json::Layout::Compact});
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->compact_size));
}

void compact_rapidjson(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc->rapid.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->compact_size));
}

struct Memory {
    long long held = 0;  // bytes held by the parsed document
    long long peak = 0;  // most bytes held at any moment of the parse
};

Memory measure_morvane(const Document& doc) {
    using morvane::json::detail::blocks_in_use_on_this_thread;
    using morvane::json::detail::bytes_held_by_arenas;
    using morvane::json::detail::kBlockSize;
    Memory m;
    const long long blocks_before = blocks_in_use_on_this_thread();
    const long long arenas_before = bytes_held_by_arenas();
    g_current = g_peak = 0;
    g_counting = true;
    {
        auto result = morvane::json::parse(doc.text);
        // The pool and the arena only grow during a parse.
        const long long own =
            (blocks_in_use_on_this_thread() - blocks_before) * static_cast<long long>(kBlockSize) +
            (bytes_held_by_arenas() - arenas_before);
        m.held = g_current + own;
        m.peak = g_peak + own;
    }
    g_counting = false;
    return m;
}

Memory measure_rapidjson(const Document& doc) {
    Memory m;
    g_current = g_peak = 0;
    g_counting = true;
    {
        CountingDocument d;
        d.Parse<kRapidFlags>(doc.text.data(), doc.text.size());
        m.held = g_current;
        m.peak = g_peak;
    }
    g_counting = false;
    return m;
}

// Keeps bytes_per_second of every run by name, for the summary.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
                rates[run.run_name.function_name] = it->second.value / 1e6;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;  // MB/s (10^6 bytes)
};

double rate(const CollectingReporter& r, const std::string& name) {
    auto it = r.rates.find(name);
    return it == r.rates.end() ? 0.0 : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::size_t generated_mb = 50;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--generated-mb=", 15) == 0) {
            generated_mb = static_cast<std::size_t>(std::strtoul(argv[i] + 15, nullptr, 10));
        }
    }
    const std::string data = std::string(MORVANE_SHARED_DIR) + "/bench-data/";
    add_document("twitter.json", read_file(data + "twitter.json"));
    add_document("citm_catalog.json", read_file(data + "citm_catalog.json"));
    add_document("generated-" + std::to_string(generated_mb) + "MB",
                 morvane::bench::generate_document(generated_mb * 1000 * 1000, 1));

    // At least a second per figure, and several runs of a large document: its first run is
    // dominated by the first touch of fresh memory.
    for (const Document* doc : g_documents) {
        const double min_time = doc->text.size() > 10 * 1000 * 1000 ? 5.0 : 1.0;
        const std::pair<const char*, void (*)(benchmark::State&, const Document*)> runs[] = {
            {"read/morvane/", read_morvane},       {"read/rapidjson/", read_rapidjson},
            {"pretty/morvane/", pretty_morvane},   {"pretty/rapidjson/", pretty_rapidjson},
            {"compact/morvane/", compact_morvane}, {"compact/rapidjson/", compact_rapidjson},
        };
        for (const auto& [prefix, function] : runs) {
            benchmark::RegisterBenchmark((prefix + doc->name).c_str(), function, doc)
                ->MinTime(min_time)
                ->UseRealTime();
        }
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf(
        "\nMB/s (10^6 bytes per second; ratio = morvane / RapidJSON, >= 1.0 means morvane is faster)\n");
    std::printf("%-22s %10s | %27s | %27s | %27s\n", "document", "size MB", "read  morvane  rapid  ratio",
                "pretty morvane rapid ratio", "compact morvane rapid ratio");
    for (const Document* doc : g_documents) {
        std::printf("%-22s %10.2f |", doc->name.c_str(), static_cast<double>(doc->text.size()) / 1e6);
        for (const char* kind : {"read", "pretty", "compact"}) {
            double ours = rate(reporter, std::string(kind) + "/morvane/" + doc->name);
            double theirs = rate(reporter, std::string(kind) + "/rapidjson/" + doc->name);
            if (ours > 0 && theirs > 0) {
                std::printf(" %8.0f %8.0f %7.2fx |", ours, theirs, ours / theirs);
            } else {
                std::printf(" %27s |", "(not run)");
            }
        }
        std::printf("\n");
    }

    std::printf(
        "\nMemory of a parsed document (MB held after parsing / MB peak while parsing; ratio = morvane / "
        "RapidJSON, target <= 2.0)\n");
    std::printf("%-22s | %34s | %34s\n", "document", "held   morvane  rapid  ratio",
                "peak   morvane  rapid  ratio");
    for (const Document* doc : g_documents) {
        Memory ours = measure_morvane(*doc);
        Memory theirs = measure_rapidjson(*doc);
        std::printf("%-22s | %15.2f %8.2f %7.2fx | %15.2f %8.2f %7.2fx\n", doc->name.c_str(),
                    static_cast<double>(ours.held) / 1e6, static_cast<double>(theirs.held) / 1e6,
                    static_cast<double>(ours.held) / static_cast<double>(theirs.held),
                    static_cast<double>(ours.peak) / 1e6, static_cast<double>(theirs.peak) / 1e6,
                    static_cast<double>(ours.peak) / static_cast<double>(theirs.peak));
    }
    benchmark::Shutdown();
    return 0;
}
