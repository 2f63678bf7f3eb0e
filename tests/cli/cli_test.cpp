// Runs the real morvane-cli executable with files in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks the check, format and convert commands by running the built tool and comparing its output
// byte by byte where possible. A test writes its inputs into the fixture's temporary folder, then
// run() starts a child process whose standard streams are files in that folder, waits for it and
// returns an Outcome. The stream files are overwritten by the next run, so each Outcome carries
// its own copy of the text. The expected statuses are 0 for success, 1 for a document that fails
// and 2 for a usage error.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps the bytes exactly as the tool wrote them. A file that cannot be opened yields
// an empty string rather than an error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class Cli : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morvane-cli-test-XXXXXX").string();
        // mkdtemp fills in the X characters inside pattern itself and creates the folder, so dir_
        // may be set only afterwards. A failure here ends SetUp and the test body is not run.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error_code, remove_all reports failure without throwing, so clean-up cannot fail
        // a test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path file(const std::string& name, const std::string& bytes) {
        fs::path path = dir_ / name;
        put(path, bytes);
        return path;
    }

    // Runs the tool with these arguments, standard input from stdin_bytes.
    Outcome run(const std::vector<std::string>& args, const std::string& stdin_bytes = "") {
        const fs::path in = dir_ / ".stdin";
        const fs::path out = dir_ / ".stdout";
        const fs::path err = dir_ / ".stderr";
        // The input file is written even when stdin_bytes is empty, so a tool that reads standard
        // input meets end of file instead of waiting on a terminal.
        put(in, stdin_bytes);
        std::vector<std::string> argv_storage = {MORVANE_BINARY_DIR "/morvane-cli"};
        argv_storage.insert(argv_storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv borrows the characters of argv_storage, so that vector must be complete before this
        // loop and outlive the fork. execv also needs the null pointer added at the end.
        for (auto& a : argv_storage) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int fd_in = open(in.c_str(), O_RDONLY);
            // O_TRUNC clears what an earlier run in the same test left, so outputs do not mix.
            int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd_in, 0);
            dup2(fd_out, 1);
            dup2(fd_err, 2);
            execv(argv[0], argv.data());
            // execv returns only on failure. _exit then stops the child before it can go on
            // running tests, and the parent sees status 127.
            _exit(127);
        }
        Outcome outcome;
        int wstatus = 0;
        // The output files are complete only once the child has ended, so the wait must come
        // before they are read.
        waitpid(pid, &wstatus, 0);
        // Death by a signal becomes -1, which no expected status matches, so a crash fails the
        // test.
        outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        outcome.out = slurp(out);
        outcome.err = slurp(err);
        return outcome;
    }

    fs::path dir_;
};

TEST_F(Cli, CheckReportsEachFileInOrder) {
    fs::path good = file("good.json", "{\"a\": [1, 2]}");
    fs::path bad = file("bad.json", "{\n  \"a\": 1,\n}");
    fs::path latin1 = file("latin1.json", "[\"caf\xE9\"]");
    fs::path bom = file("bom.json", "\xEF\xBB\xBF{}");
    fs::path missing = dir_ / "missing.json";
    // The bad files stand between good ones, and one good file is named twice: a failure must not
    // stop the later files, and a repeated name gets its own line again.
    Outcome o = run({"check", good.string(), bad.string(), latin1.string(), missing.string(), bom.string(),
                     good.string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, good.string() + ": OK\n" + bad.string() +
                         ": Illegal trailing comma before end of object: line 2 column 9 (char 10)\n" +
                         latin1.string() + ": not valid UTF-8 text\n" + missing.string() +
                         ": cannot read the file (No such file or directory)\n" + bom.string() +
                         ": Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)\n" +
                         good.string() + ": OK\n");
    // For check, the faults it finds are its result, so they go to standard output and standard
    // error stays empty.
    EXPECT_EQ(o.err, "");
}

TEST_F(Cli, CheckExitStatus) {
    // A bare number or string is a whole JSON document, with no object or array around it.
    fs::path a = file("a.json", "1");
    fs::path b = file("b.json", "\"\\u00e9\"");
    Outcome ok = run({"check", a.string(), b.string()});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, a.string() + ": OK\n" + b.string() + ": OK\n");

    Outcome directory = run({"check", dir_.string()});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.out, dir_.string() + ": cannot read the file (Is a directory)\n");

    // The limit is 1000 levels, so the bracket at character 1000, the 1001st, is the one refused,
    // long before the end of the input.
    Outcome deep = run({"check", file("deep.json", std::string(100000, '[')).string()});
    EXPECT_EQ(deep.status, 1);
    EXPECT_NE(deep.out.find("Maximum nesting depth of 1000 exceeded: line 1 column 1001 (char 1000)"),
              std::string::npos);

    // Standard input is labelled "-" in the report. The missing comma is noticed at the 2,
    // character 3 and column 4.
    Outcome piped = run({"check", "-"}, "[1 2]");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "-: Expecting ',' delimiter: line 1 column 4 (char 3)\n");
}

TEST_F(Cli, UsageErrors) {
    // The rows cover a missing or unknown command, missing files, unknown options, layouts that
    // exclude each other and too many files. No named file exists, yet the status is 2 and not 1,
    // so the arguments are judged before any file is read.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {},
             {"frobnicate"},
             {"check"},
             {"check", "--bogus", "x.json"},
             {"format", "--compact", "--single-line"},
             {"format", "--indent=2"},
             {"format", "a.json", "b.json"},
             {"convert"},
             {"convert", "a.xml", "b.xml"},
             {"convert", "--pretty", "a.xml"},
         }) {
        Outcome o = run(args);
        EXPECT_EQ(o.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(o.out, "") << testing::PrintToString(args);
        EXPECT_FALSE(o.err.empty()) << testing::PrintToString(args);
    }
}

TEST_F(Cli, HelpForToolAndCommands) {
    Outcome tool = run({"--help"});
    EXPECT_EQ(tool.status, 0);
    EXPECT_NE(tool.out.find("check FILE..."), std::string::npos);
    EXPECT_NE(tool.out.find("format"), std::string::npos);
    Outcome check = run({"check", "--help"});
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(
        check.out.find("Exit status: 0 when every file reads, 1 when any does not, 2 for a usage error."),
        std::string::npos);
    Outcome format = run({"format", "-h"});
    EXPECT_EQ(format.status, 0);
    // Only the option names are looked for, so the wording of the help can change freely.
    for (const char* option : {"--compact", "--single-line", "--sort-keys", "--ascii"}) {
        EXPECT_NE(format.out.find(option), std::string::npos) << option;
    }
    EXPECT_NE(tool.out.find("convert FILE"), std::string::npos);
    Outcome convert = run({"convert", "--help"});
    EXPECT_EQ(convert.status, 0);
    EXPECT_NE(convert.out.find("Usage: morvane-cli convert FILE"), std::string::npos);
}

TEST_F(Cli, FormatLayoutsAndOptions) {
    // The key "b" appears twice. The last value wins but keeps the place of the first, so "b"
    // still prints before "a" unless the keys are sorted. The large integer exceeds the signed
    // 64-bit range and must come out digit for digit.
    const std::string doc =
        "{\"b\": [1, 1.50, {}], \"a\": \"\xC3\xA9\\u0001\", \"b\": [true, 12345678901234567890]}";
    fs::path path = file("doc.json", doc);
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"format", path.string()},
         "{\n    \"b\": [\n        true,\n        12345678901234567890\n    ],\n    \"a\": "
         "\"\xC3\xA9\\u0001\"\n}"},
        {{"format", "--compact", path.string()},
         "{\"b\":[true,12345678901234567890],\"a\":\"\xC3\xA9\\u0001\"}"},
        {{"format", path.string(), "--single-line"},
         "{\"b\": [true, 12345678901234567890], \"a\": \"\xC3\xA9\\u0001\"}"},
        {{"format", "--compact", "--sort-keys", "--ascii", path.string()},
         "{\"a\":\"\\u00e9\\u0001\",\"b\":[true,12345678901234567890]}"},
        {{"format", "--single-line", "--", path.string()},
         "{\"b\": [true, 12345678901234567890], \"a\": \"\xC3\xA9\\u0001\"}"},
    };
    for (const auto& c : cases) {
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.expected) << testing::PrintToString(c.args);
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(Cli, FormatReadsStandardInput) {
    // 1e400 is too large for a double and prints as Infinity, -0 is read as an integer and loses
    // its sign, and 1E5 is a floating-point number and prints as 100000.0. The surrounding white
    // space is dropped.
    Outcome implicit = run({"format", "--compact"}, " [ 1e400 , -0 , 1E5 ] \n");
    EXPECT_EQ(implicit.status, 0);
    EXPECT_EQ(implicit.out, "[Infinity,0,100000.0]");
    Outcome dash = run({"format", "-"}, "{}");
    EXPECT_EQ(dash.status, 0);
    EXPECT_EQ(dash.out, "{}");
}

TEST_F(Cli, FormatErrorsGoToStandardErrorOnly) {
    // The colon is missed at the 1, character 5 and column 6. Unlike check, format keeps standard
    // output for the document, so the message goes to standard error.
    Outcome bad = run({"format"}, "{\"a\" 1}");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("Expecting ':' delimiter: line 1 column 6 (char 5)"), std::string::npos);

    Outcome binary = run({"format", file("bin.json", "\"\xFF\"").string()});
    EXPECT_EQ(binary.status, 1);
    EXPECT_EQ(binary.out, "");
    EXPECT_NE(binary.err.find("not valid UTF-8 text"), std::string::npos);

    Outcome missing = run({"format", (dir_ / "nope.json").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos);
}

TEST_F(Cli, FormatOutputReadsBackToTheSameDocument) {
    const fs::path twitter = fs::path(MORVANE_SHARED_DIR) / "bench-data" / "twitter.json";
    Outcome first = run({"format", "--sort-keys", twitter.string()});
    // Stops the test here, since the later steps would otherwise format the output of a failed
    // run.
    ASSERT_EQ(first.status, 0) << first.err;
    fs::path formatted = file("formatted.json", first.out);
    Outcome second = run({"format", "--sort-keys", formatted.string()});
    EXPECT_EQ(second.status, 0);
    // Formatting is stable: a second pass over its own output changes nothing.
    EXPECT_EQ(second.out, first.out);
    // The printed document has no closing line break.
    EXPECT_NE(first.out.back(), '\n');
}

TEST_F(Cli, ConvertPrintsTheBeautifiedDocument) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;
    };
    // XML: repeated elements become an array, an empty element becomes null and text stays a
    // string. YAML: yes becomes true, the key 1 becomes a string and an empty file is null. CSV:
    // the semicolon is detected, 31 stays a string and a header without rows gives an empty array.
    // The mixed-case extensions show that case does not matter when the format is chosen.
    const std::vector<Case> cases = {
        {"a.xml", "<a><b>1</b><b>2</b><c/></a>",
         "{\n    \"a\": {\n        \"b\": [\n            \"1\",\n            \"2\"\n        ],\n"
         "        \"c\": null\n    }\n}"},
        {"b.YAML", "x: yes\n1: caf\xC3\xA9\n", "{\n    \"x\": true,\n    \"1\": \"caf\xC3\xA9\"\n}"},
        {"c.yml", "", "null"},
        {"d.csv", "name;age\nAnn;31\n",
         "[\n    {\n        \"name\": \"Ann\",\n        \"age\": \"31\"\n    }\n]"},
        {"e.Csv", "h\n", "[]"},
    };
    for (const auto& c : cases) {
        fs::path path = file(c.name, c.bytes);
        Outcome o = run({"convert", path.string()});
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
        EXPECT_EQ(o.out, c.expected) << c.name;
        EXPECT_EQ(o.err, "") << c.name;
    }
    // The output is what format writes for the same document.
    fs::path converted =
        file("converted.json", run({"convert", file("f.yaml", "a: [1, {b: .5}]").string()}).out);
    Outcome again = run({"format", converted.string()});
    EXPECT_EQ(again.status, 0);
    // The file holds convert's output unchanged, so equality means that both commands use the same
    // layout.
    EXPECT_EQ(again.out, slurp(converted));
}

TEST_F(Cli, ConvertFailuresNameTheFile) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;
    };
    // Each reason is a fragment, not the whole message. The time stamp starts at column 4, after
    // "d: ". The last row holds valid JSON and still fails, because convert accepts only the three
    // formats it names.
    const std::vector<Case> cases = {
        {"date.yaml", "d: 2001-12-14\n", "the time stamp '2001-12-14' has no JSON form at line 1, column 4"},
        {"two.yaml", "a\n---\nb\n", "the stream holds more than one document"},
        {"bad.xml", "<a><b></a>", "line 1"},
        {"entity.xml", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "declares entities"},
        {"latin1.csv", "a,b\n\xE9,1\n", "the file is not valid UTF-8 text"},
        {"open.csv", "a,b\n\"x,1\n", "the quoted field that starts on line 2 is never closed"},
        {"empty.csv", "", "could not determine the delimiter"},
        {"data.json", "{}", "not an XML, YAML or CSV file"},
    };
    for (const auto& c : cases) {
        fs::path path = file(c.name, c.bytes);
        Outcome o = run({"convert", path.string()});
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_EQ(o.out, "") << c.name;
        // rfind with start position 0 can match only at the very beginning, so this checks that
        // the message starts with the path.
        EXPECT_EQ(o.err.rfind(path.string() + ": ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
        EXPECT_EQ(o.err.back(), '\n');
    }
    Outcome missing = run({"convert", (dir_ / "missing.xml").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

}  // namespace
