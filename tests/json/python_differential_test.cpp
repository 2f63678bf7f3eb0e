// Differential test against CPython's json module, which reports the same error messages as this
// reader apart from the trailing-comma messages that it predates. Thousands of truncated and
// mutated texts are read by both; messages must agree to the character, and accepted texts must
// give the same single-line ASCII-only text. Skipped when python3 is not installed.
#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using morvane::json::Array;
using morvane::json::Layout;
using morvane::json::Value;

// Each case gets one answer line, which lets the test pair answers with cases by position.
// JSONDecodeError is a subclass of ValueError, so its clause has to come first: the other way
// round, a syntax error would be written as "X" and drop out of the comparison. json.dumps escapes
// line feeds, so neither a message nor a value can spread over two lines.
const char* const kScript = R"PY(
import json, sys
cases = json.load(open(sys.argv[1], encoding="utf-8"))
with open(sys.argv[2], "w", encoding="ascii") as out:
    for text in cases:
        try:
            value = json.loads(text)
        except json.JSONDecodeError as e:
            out.write("E " + json.dumps(str(e)) + "\n")
        except (RecursionError, ValueError) as e:
            out.write("X\n")
        else:
            out.write("V " + json.dumps(value, ensure_ascii=True) + "\n")
)PY";

const char* const kSeeds[] = {
    R"({"name": "Zo\u00eb \"q\" \\ \/ \ud83d\ude00 \ud800 tab\t", "n": [0, -0, 12, -3.5e-3, 1E+2, 0.1, 12345678901234567890123],
 "nested": {"a": [true, false, null, [], {}], "a": {"x": NaN, "y": -Infinity, "z": Infinity}}, "": ""})",
    "[\n  1,\n  {\"k\": \"v\"},\n  \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\n]\n",
    "  {\"a\" : [ 1 , 2 ] , \"b\" : { } }  ",
    R"(["\u00e9\u20AC", "\uD834\uDD1E", "\u0000\u001f", "a\/b", 1e400, -1e-400, 5e-324])",
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Edits work on bytes. A seed of n bytes gives n + 1 prefixes, 17n replacements and n deletions,
// so the 34-byte third seed gives 35 + 578 + 34 = 647 cases. The full seed is among the prefixes.
std::vector<std::string> make_cases() {
    std::vector<std::string> cases;
    const char replacements[] = {'"',  ',',  ']',  '}', '[', '{', ':', 'x', ' ',
                                 '\\', '\n', '\t', '0', '-', '.', 'e', 'u'};
    for (const char* seed_text : kSeeds) {
        const std::string seed = seed_text;
        for (std::size_t n = 0; n <= seed.size(); ++n) {
            cases.push_back(seed.substr(0, n));
        }
        for (std::size_t i = 0; i < seed.size(); ++i) {
            for (char r : replacements) {
                std::string mutated = seed;
                mutated[i] = r;
                cases.push_back(mutated);
            }
            cases.push_back(seed.substr(0, i) + seed.substr(i + 1));
        }
    }
    std::vector<std::string> usable;
    for (auto& c : cases) {
        // A cut or replacement inside a multi-byte character leaves broken UTF-8, which the script
        // could not load as text, so such cases are dropped.
        if (morvane::json::is_valid_utf8(c)) {
            usable.push_back(std::move(c));
        }
    }
    return usable;
}

TEST(PythonDifferential, MessagesAndValuesAgreeWithCPython) {
    ASSERT_EQ(std::system("python3 -c 'import json' >/dev/null 2>&1"), 0)
        << "scripts/setup installs the reference readers";
    std::string pattern = (fs::temp_directory_path() / "morvane-json-diff-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern, so the path must be built from it
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const std::vector<std::string> cases = make_cases();
    {
        Array list;
        for (const auto& c : cases) {
            list.push_back(Value(c));
        }
        // The stream is a temporary: it closes at the end of the statement, so the file is
        // complete before the script opens it.
        std::ofstream(dir / "cases.json", std::ios::binary)
            << morvane::json::write(Value(std::move(list)), {Layout::Compact, true});
        std::ofstream(dir / "oracle.py") << kScript;
    }
    const std::string command = "python3 '" + (dir / "oracle.py").string() + "' '" +
                                (dir / "cases.json").string() + "' '" + (dir / "answers.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::istringstream answers(slurp(dir / "answers.txt"));
    fs::remove_all(dir);

    std::size_t compared = 0;
    std::size_t accepted = 0;
    for (const auto& text : cases) {
        std::string answer;
        // Take the answer before any continue, or later cases would be compared with the wrong
        // line.
        ASSERT_TRUE(std::getline(answers, answer));
        if (answer == "X") {
            continue;  // CPython's own limits (recursion, digit count)
        }
        auto result = morvane::json::parse(text);
        if (!result.ok() && result.error.description.rfind("Illegal trailing comma", 0) == 0) {
            continue;  // CPython predates these messages
        }
        ++compared;
        if (answer.rfind("V ", 0) == 0) {
            ASSERT_TRUE(result.ok()) << testing::PrintToString(text) << " -> " << result.error.message();
            // SingleLine has to match the default separators of json.dumps: [1,2] is expected back
            // as "V [1, 2]".
            EXPECT_EQ("V " + morvane::json::write(*result.value, {Layout::SingleLine, true}), answer)
                << testing::PrintToString(text);
            ++accepted;
        } else {
            ASSERT_FALSE(result.ok()) << testing::PrintToString(text);
            // Past the "E " prefix the answer is a JSON string, so this reader decodes it. The
            // message includes line, column and character offset, which must agree too.
            const auto expected = morvane::json::parse(answer.substr(2));
            ASSERT_TRUE(expected.ok());
            EXPECT_EQ(result.error.message(), expected.value->as_string()) << testing::PrintToString(text);
        }
    }
    // These floors stop the test from passing when nearly all cases were skipped or refused.
    EXPECT_GT(compared, 3000u);
    EXPECT_GT(accepted, 300u);
}

}  // namespace
