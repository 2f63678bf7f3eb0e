// The official JSON Schema Test Suite, every required test of drafts 4, 6, 7, 2019-09 and 2020-12,
// with the suite's remotes/ folder standing in for http://localhost:1234/. The optional tests
// (formats, big numbers, ECMAScript regular expressions, ...) are run and counted, not required.
#include "json/reader.h"
#include "schema/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace morvane;
using morvane::schema::Draft;

namespace {

// Root of the suite on disk, built from a path fixed at compile time. Both the test folders and
// the remotes folder are looked up beneath it.
const fs::path kSuite = fs::path(MORVANE_SHARED_DIR) / "conformance" / "json-schema-test-suite";

// Tally that run_file only ever adds to, so one object can gather a whole draft, or a fresh one
// can be used for each file. Each failed count has one entry in failures.
struct Outcome {
    int passed = 0;
    int failed = 0;
    std::vector<std::string> failures;
};

// A parse error is recorded with EXPECT, which does not end the test, so the caller carries on
// with a default Value.
json::Value read_json(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = json::parse(buffer.str());
    EXPECT_TRUE(parsed.ok()) << path << ": " << parsed.error.message();
    return parsed.ok() ? std::move(*parsed.value) : json::Value();
}

// Runs every test of one file; each failure is named "file: group: test".
void run_file(const fs::path& file, Draft draft, bool assert_formats, Outcome& outcome) {
    json::Value groups = read_json(file);
    schema::SchemaOptions options;
    options.default_draft = draft;
    options.assert_formats = assert_formats;
    // References under this prefix are read from the remotes folder, so no server has to run.
    options.resolve.emplace_back("http://localhost:1234/", (kSuite / "remotes").string());
    options.max_steps = 5'000'000;
    // Only the parent folder and the file name are kept: a file in optional/format is labelled
    // "format/..." without its draft.
    const std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
    for (const auto& group : groups.as_array()) {
        const auto& g = group.as_object();
        const std::string description = g.find("description")->as_string();
        std::string error;
        // Compiled once per group and shared by its tests. If this fails, every test of the group
        // counts as failed, even those that expect "invalid", because ok stays false.
        auto compiled =
            schema::Schema::compile(*g.find("schema"), "urn:morvane:conformance", options, &error);
        for (const auto& test : g.find("tests")->as_array()) {
            const auto& t = test.as_object();
            const std::string label =
                name + ": " + description + ": " + std::string(t.find("description")->as_string());
            const bool expected = t.find("valid")->as_bool();
            bool ok = false;
            std::string detail;
            if (!compiled) {
                detail = "schema did not compile: " + error;
            } else {
                std::vector<schema::ValidationError> errors;
                bool valid = compiled->validate(*t.find("data"), &errors);
                ok = valid == expected;
                // An invalid result always comes with at least one error to show.
                if (!valid && errors.empty()) {
                    ok = false;
                    detail = "invalid without an error";
                }
                // An invalid result with no errors has already filled detail, so errors.front() is
                // reached only when there is an entry to read.
                if (!ok && detail.empty()) {
                    detail = valid ? "valid, expected invalid"
                                   : "invalid (" + errors.front().message + " at \"" +
                                         errors.front().instance_location + "\")";
                }
            }
            if (ok) {
                ++outcome.passed;
            } else {
                ++outcome.failed;
                outcome.failures.push_back(label + " -- " + detail);
            }
        }
    }
}

// A missing folder gives an empty list rather than an exception. Both tests notice it: the
// required one asserts that the list is not empty, the optional one expects at least one pass.
std::vector<fs::path> json_files(const fs::path& dir, bool recursive) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) {
        return files;
    }
    if (recursive) {
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (e.is_regular_file() && e.path().extension() == ".json") {
                files.push_back(e.path());
            }
        }
    } else {
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.is_regular_file() && e.path().extension() == ".json") {
                files.push_back(e.path());
            }
        }
    }
    // Directory iteration has no specified order; sorting keeps the output the same from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

// folder is both the directory under tests/ and the source of the name shown for the parameter.
struct DraftCase {
    const char* folder;
    Draft draft;
};

const DraftCase kDrafts[] = {{"draft4", Draft::Draft4},
                             {"draft6", Draft::Draft6},
                             {"draft7", Draft::Draft7},
                             {"draft2019-09", Draft::Draft2019_09},
                             {"draft2020-12", Draft::Draft2020_12}};

class Conformance : public ::testing::TestWithParam<DraftCase> {};

TEST_P(Conformance, EveryRequiredTestPasses) {
    const fs::path dir = kSuite / "tests" / GetParam().folder;
    // Not recursive, so the optional subfolder stays out of the required run.
    auto files = json_files(dir, false);
    ASSERT_FALSE(files.empty()) << "no test files in " << dir;
    Outcome outcome;
    for (const auto& file : files) {
        run_file(file, GetParam().draft, false, outcome);
    }
    // ADD_FAILURE does not stop the test, so every failure is listed and the totals are still
    // printed.
    for (const auto& failure : outcome.failures) {
        ADD_FAILURE() << failure;
    }
    std::cout << GetParam().folder << " required: " << outcome.passed << " passed, " << outcome.failed
              << " failed\n";
    // A floor on the count, so that a truncated suite cannot pass merely by having no failures.
    EXPECT_GT(outcome.passed, 500);
}

// Optional tests: counted per file and printed; they are not required to pass.
TEST_P(Conformance, OptionalTestsAreCounted) {
    const fs::path dir = kSuite / "tests" / GetParam().folder / "optional";
    Outcome total;
    for (const auto& file : json_files(dir, true)) {
        Outcome outcome;
        // Formats are asserted only for files directly inside a folder named "format"; elsewhere
        // they stay annotations.
        bool formats = file.parent_path().filename() == "format";
        run_file(file, GetParam().draft, formats, outcome);
        std::cout << GetParam().folder << " optional " << (formats ? "format/" : "")
                  << file.filename().string() << ": " << outcome.passed << "/"
                  << (outcome.passed + outcome.failed) << "\n";
        // Setting the variable to anything, even an empty string, lists the failures.
        if (std::getenv("MORVANE_SHOW_OPTIONAL_FAILURES")) {
            for (const auto& f : outcome.failures) {
                std::cout << "    " << f << "\n";
            }
        }
        total.passed += outcome.passed;
        total.failed += outcome.failed;
    }
    std::cout << GetParam().folder << " optional total: " << total.passed << "/"
              << (total.passed + total.failed) << "\n";
    EXPECT_GT(total.passed, 0);
}

// GoogleTest does not allow a hyphen in a parameter name, so "draft2019-09" becomes "draft201909".
INSTANTIATE_TEST_SUITE_P(Drafts, Conformance, ::testing::ValuesIn(kDrafts), [](const auto& info) {
    std::string name = info.param.folder;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
});

}  // namespace
