// Hostile inputs to the converters, each converted in a child process of its own so that its peak
// memory is measured alone and a failure (an abort on exhausted memory) cannot take the benchmark
// down. Each line prints the time and the child's peak resident memory next to the figure measured
// on this machine before these inputs were bounded:
//   YAML  &a0 [&a1 [ ... &a989 ["<1 MB>"] ... ]]   (1 MB)     before: 9.8 s, 1.06 GB
//   YAML  the same nest around 4 MB                  (4 MB)     before: aborted (std::bad_alloc)
//   YAML  800 hexadecimal integers of 10,000 characters (8 MB)  before: 25 s
//   CSV   a header of 100,000 names, 200 short rows  (0.7 MB)   before: 2.1 GB
// Children run under a 6 GiB address-space limit (--limit-mb=N changes it).
#include "formats/convert.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

std::string anchor_nest(std::size_t payload) {
    std::string s;
    for (int i = 0; i < 990; ++i) {
        s += "&a" + std::to_string(i) + " [";
    }
    s += "\"" + std::string(payload, 'x') + "\"" + std::string(990, ']') + "\n";
    return s;
}

std::string long_hex_integers() {
    std::string s = "[";
    for (int i = 0; i < 800; ++i) {
        s += std::string(i ? "," : "") + "0x" + std::string(9'998, '7');  // 10,000 characters
    }
    return s + "]\n";
}

std::string wide_csv_header() {
    std::string s;
    for (int i = 0; i < 100'000; ++i) {
        s += (i ? "," : "") + std::string("n") + std::to_string(i);
    }
    for (int r = 0; r < 200; ++r) {
        s += "\n1,2";
    }
    return s + "\n";
}

void measure(const char* name, const char* before, const std::string& text,
             morvane::formats::Converted (*convert)(std::string_view), long limit_mb) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(limit_mb) << 20;
        ::setrlimit(RLIMIT_AS, &limit);
        const auto result = convert(text);
        std::printf("    result: %s\n", result.ok() ? "converted" : result.error.substr(0, 100).c_str());
        std::fflush(stdout);
        ::_exit(result.ok() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const char* outcome = WIFSIGNALED(status)        ? "CRASHED (signal)"
                          : WEXITSTATUS(status) == 0 ? "converted"
                                                     : "refused";
    std::printf("%-48s %7.2f s  %7.1f MB peak  %-17s before: %s\n", name, seconds,
                static_cast<double>(usage.ru_maxrss) / 1024.0, outcome, before);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    long limit_mb = 6 * 1024;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--limit-mb=", 11) == 0) {
            limit_mb = std::atol(argv[i] + 11);
        }
    }
    using namespace morvane::formats;
    measure("YAML nest of 990 anchors around 1 MB", "9.8 s, 1.06 GB", anchor_nest(1 << 20), yaml_to_json,
            limit_mb);
    measure("YAML nest of 990 anchors around 4 MB", "aborted (bad_alloc)", anchor_nest(4 << 20), yaml_to_json,
            limit_mb);
    measure("YAML 800 hex integers of 10,000 characters", "25 s", long_hex_integers(), yaml_to_json,
            limit_mb);
    measure("CSV header of 100,000 names, 200 short rows", "2.1 GB", wide_csv_header(), csv_to_json,
            limit_mb);
    return 0;
}
