// The JSONPath Compliance Test Suite (RFC 9535): every case is one test. A valid query must give
// the listed nodelist (values and normalized paths, in order; one of the listed orders where the
// RFC leaves the order open); an invalid one must be refused.
#include "json/reader.h"
#include "json/writer.h"
#include "query/jsonpath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::query {
namespace {

struct CtsCase {
    std::string name;
    std::string selector;
    bool invalid = false;
    json::Value document;
    std::vector<std::vector<std::string>> results;  // each a nodelist of compact JSON texts
    std::vector<std::vector<std::string>> paths;    // matching results, normalized paths
};

// Turns the suite's JSON into test cases. A file that cannot be opened gives an empty text, which
// does not parse, so the result is an empty list and not a crash; the IsThere test reports that.
std::vector<CtsCase> load_cases() {
    std::ifstream in(MORVANE_SHARED_DIR "/conformance/jsonpath-compliance/cts.json", std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    json::ParseResult parsed = json::parse(buffer.str());
    std::vector<CtsCase> cases;
    if (!parsed.ok()) {
        return cases;
    }
    const json::Value* tests = parsed.value->as_object().find("tests");
    if (!tests) {
        return cases;
    }
    // Both expected and actual values are written in the same compact layout, so comparing
    // nodelists becomes comparing strings, and spacing in the suite file plays no part.
    auto texts = [](const json::Value& list) {
        std::vector<std::string> out;
        for (const json::Value& v : list.as_array()) {
            out.push_back(json::write(v, {json::Layout::Compact}));
        }
        return out;
    };
    auto strings = [](const json::Value& list) {
        std::vector<std::string> out;
        for (const json::Value& v : list.as_array()) {
            out.push_back(v.as_string());
        }
        return out;
    };
    for (const json::Value& t : tests->as_array()) {
        const json::Object& o = t.as_object();
        CtsCase c;
        c.name = o.find("name")->as_string();
        c.selector = o.find("selector")->as_string();
        // The key is optional, and a case without it keeps the default and counts as valid.
        if (const json::Value* invalid = o.find("invalid_selector")) {
            c.invalid = invalid->as_bool();
        }
        if (const json::Value* doc = o.find("document")) {
            c.document = *doc;
        }
        // A case with one allowed outcome is stored as a list with a single entry, so the test
        // handles it in the same way as one with several.
        if (const json::Value* r = o.find("result")) {
            c.results.push_back(texts(*r));
            c.paths.push_back(strings(*o.find("result_paths")));
        }
        // Here each entry is one permitted order. Values and paths are added in file order, so
        // results[i] and paths[i] describe the same order.
        if (const json::Value* rs = o.find("results")) {
            for (const json::Value& r : rs->as_array()) {
                c.results.push_back(texts(r));
            }
            for (const json::Value& p : o.find("results_paths")->as_array()) {
                c.paths.push_back(strings(p));
            }
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// The file is read on the first call only, and the references handed out stay valid for the rest
// of the run.
const std::vector<CtsCase>& all_cases() {
    static const std::vector<CtsCase> cases = load_cases();
    return cases;
}

class Compliance : public testing::TestWithParam<std::size_t> {};

// An empty list would produce no parameterized cases and so no failures; this test makes a missing
// suite visible.
TEST(ComplianceSuite, IsThere) {
    EXPECT_GE(all_cases().size(), 700u) << "cts.json is missing or unreadable";
}

TEST_P(Compliance, Case) {
    // The parameter is an index into the shared list, so no case is copied.
    const CtsCase& c = all_cases()[GetParam()];
    SCOPED_TRACE(c.name + ": " + c.selector);
    auto parsed = JsonPath::parse(c.selector);
    if (c.invalid) {
        // An invalid query has no expected nodes, so the test ends once the parser has refused it.
        EXPECT_TRUE(std::holds_alternative<QueryError>(parsed)) << "an invalid query was accepted";
        return;
    }
    // The message after << is evaluated only when the check fails, and then the variant does hold
    // the QueryError.
    ASSERT_TRUE(std::holds_alternative<JsonPath>(parsed)) << std::get<QueryError>(parsed).message();
    std::vector<Match> matches = std::get<JsonPath>(parsed).select(c.document);
    std::vector<std::string> values, paths;
    for (const Match& m : matches) {
        values.push_back(json::write(*m.value, {json::Layout::Compact}));
        paths.push_back(normalized_path(m.path));
    }
    bool found = false;
    for (std::size_t i = 0; i < c.results.size() && !found; ++i) {
        // Values and paths must match the same alternative. Taking the values of one order and the
        // paths of another would hide a wrong pairing.
        found = values == c.results[i] && paths == c.paths[i];
    }
    if (!found) {
        std::string got;
        for (std::size_t i = 0; i < values.size(); ++i) {
            got += paths[i] + " = " + values[i] + "\n";
        }
        std::string want;
        // Only the first permitted order is printed, even where several would have been accepted.
        for (std::size_t i = 0; i < c.results[0].size(); ++i) {
            want += c.paths[0][i] + " = " + c.results[0][i] + "\n";
        }
        ADD_FAILURE() << "got:\n" << got << "expected:\n" << want;
    }
}

std::string case_name(const testing::TestParamInfo<std::size_t>& info) {
    // The index keeps names unique when two titles become the same after the replacement below.
    // Case 7 titled "a, b" becomes "7_a__b".
    std::string name = std::to_string(info.param) + "_";
    for (char c : all_cases()[info.param].name) {
        // GoogleTest accepts only letters, digits and underscores in these names. The explicit
        // ranges keep the result independent of the locale.
        name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    }
    return name;
}

// The upper end of Range is exclusive, so the last index used is size() - 1.
INSTANTIATE_TEST_SUITE_P(Cts, Compliance, testing::Range<std::size_t>(0, all_cases().size()), case_name);

}  // namespace
}  // namespace morvane::query
