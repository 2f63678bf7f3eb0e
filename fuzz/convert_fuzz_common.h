// The property shared by the converter fuzzers: text that is not UTF-8 never reaches a converter
// (the file is checked first); every accepted text gives a value that the writer writes and the
// reader reads back as an equal value, and every refused one gives a description. A text of up to
// 64 KB is converted (or refused) within 1 s of processor time and 256 MB of memory allocated at
// once; run with -max_len=65536 to reach that size. The memory is counted through the sanitizer's
// allocation hooks, so it is checked only in a build with AddressSanitizer.
#pragma once

#include "formats/convert.h"
#include "json/reader.h"
#include "json/writer.h"

#include <sys/resource.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_FUZZ_COUNTS_MEMORY 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace morvane::fuzz {

inline constexpr std::size_t kBudgetInput = 64 * 1024;
inline constexpr double kBudgetSeconds = 1.0;  // of the thread's processor time
inline constexpr std::size_t kBudgetMemory = std::size_t{256} << 20;

// Processor time of the calling thread: what other programs on the machine do does not count.
inline double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

#ifdef MORVANE_FUZZ_COUNTS_MEMORY
// Bytes allocated and not freed since the count was reset, and the most of them at any moment.
inline std::atomic<long long> g_live{0};
inline std::atomic<long long> g_peak{0};
inline void on_malloc(const volatile void*, std::size_t size) {
    const long long now = g_live.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
inline void on_free(const volatile void* p) {
    g_live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
}
inline void count_memory() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    (void)installed;
    g_live = 0;
    g_peak = 0;
}
inline std::size_t peak_memory() {
    return static_cast<std::size_t>(std::max<long long>(g_peak.load(), 0));
}
#else
inline void count_memory() {}
inline std::size_t peak_memory() {
    return 0;
}
#endif

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

template <typename Converter>
int check_conversion(const std::uint8_t* data, std::size_t size, Converter convert) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!json::is_valid_utf8(text)) {
        return 0;
    }
    count_memory();
    const double started = cpu_seconds();
    formats::Converted result = convert(text);
    const double took = cpu_seconds() - started;
    if (size <= kBudgetInput) {
        if (took > kBudgetSeconds) {
            std::fprintf(stderr, "%zu bytes took %.2f s\n", size, took);
            fail("a text of up to 64 KB took more than 1 s");
        }
        if (peak_memory() > kBudgetMemory) {
            std::fprintf(stderr, "%zu bytes took %zu MB\n", size, peak_memory() >> 20);
            fail("a text of up to 64 KB took more than 256 MB");
        }
    }
    if (!result.ok()) {
        if (result.error.empty()) {
            fail("a refused text has no description");
        }
        if (!json::is_valid_utf8(result.error)) {
            fail("the description is not UTF-8");
        }
        return 0;
    }
    const std::string written = json::write(*result.value, {json::Layout::Beautified});
    json::ParseResult again = json::parse(written);
    if (!again.ok()) {
        std::fprintf(stderr, "%s\n", again.error.message().c_str());
        fail("the converted value's text does not read back");
    }
    if (*again.value != *result.value) {
        fail("the converted value's text reads back as another value");
    }
    return 0;
}

}  // namespace morvane::fuzz
