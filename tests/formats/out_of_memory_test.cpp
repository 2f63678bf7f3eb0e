// Running out of memory while a document is built: each converter and the JSON reader report it as
// an ordinary failure. Each case runs in a child process whose address space is capped a little
// above what it has, with an input that needs far more.
#include "formats/convert.h"
#include "json/reader.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Caps the address space at what the process uses now plus `extra` bytes.
void cap_memory(std::size_t extra) {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!f || std::fscanf(f, "%lu", &pages) != 1) {
        std::_Exit(3);
    }
    std::fclose(f);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = pages * 4096 + extra;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        std::_Exit(4);
    }
}

// Exit code 0: refused with the out-of-memory description; 1: converted; 2: refused otherwise.
[[noreturn]] void run_capped(const std::string& text,
                             const std::function<std::string(const std::string&)>& convert) {
    cap_memory(48u << 20);
    const std::string error = convert(text);
    if (error == "converted") {
        std::_Exit(1);
    }
    std::fprintf(stderr, "%s\n", error.c_str());
    std::_Exit(error.find("memory") != std::string::npos ? 0 : 2);
}

std::string converted(const morvane::formats::Converted& result) {
    return result.ok() ? "converted" : result.error;
}

TEST(OutOfMemory, EachConverterAndTheReaderReportItAsAFailure) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizer's own reservations do not fit an address-space cap";
    }
    GTEST_FLAG_SET(death_test_style, "fast");  // the child forks with the texts already made
    // Texts of a few MB whose documents need some hundreds of MB.
    std::string yaml;
    std::string csv = "a,b,c,d,e,f,g,h\n";
    std::string xml = "<r>";
    std::string json = "[";
    for (int i = 0; i < 1'500'000; ++i) {
        yaml += "- [1]\n";
        csv += "1,2,3,4,5,6,7,8\n";
        xml += "<i>1</i>";
        json += i ? ",[1]" : "[1]";
    }
    xml += "</r>";
    json += "]";

    EXPECT_EXIT(
        run_capped(yaml, [](const std::string& t) { return converted(morvane::formats::yaml_to_json(t)); }),
        ::testing::ExitedWithCode(0), "not enough memory");
    EXPECT_EXIT(
        run_capped(csv, [](const std::string& t) { return converted(morvane::formats::csv_to_json(t)); }),
        ::testing::ExitedWithCode(0), "not enough memory");
    EXPECT_EXIT(
        run_capped(xml, [](const std::string& t) { return converted(morvane::formats::xml_to_json(t)); }),
        ::testing::ExitedWithCode(0), "not enough memory");
    EXPECT_EXIT(run_capped(json,
                           [](const std::string& t) {
                               const auto result = morvane::json::parse(t);
                               return result.ok() ? std::string("converted") : result.error.description;
                           }),
                ::testing::ExitedWithCode(0), "Not enough memory");
}

}  // namespace
