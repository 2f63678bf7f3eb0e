// morvane-cli export: the built tool prints exactly the text of the export conversions (the text
// the Export dialog previews and writes) for every format and option.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/external_readers.h"
#include "formats/export_text.h"
#include "json/reader.h"

namespace {

namespace fs = std::filesystem;
using morvane::formats::ExportFormat;

// What one run of the tool left behind. A status of -1 means that it did not end by a normal exit.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class CliExport : public testing::Test {
protected:
    // mkdtemp writes the final name over the X letters in place, so it needs a string of its own
    // to change. Each test gets a new directory, and dir_ is set only once that exists.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morvane-cli-export-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a failed clean-up cannot turn a passed
        // test into a failed one.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path file(const std::string& name, const std::string& bytes) {
        morvane::test::write_file(dir_ / name, bytes);
        return dir_ / name;
    }

    // Runs the tool through the shell, with each argument quoted so that spaces and quotes reach
    // it unchanged. The three streams go through fixed file names in the test's directory, which
    // the next run overwrites, so the results are read into the Outcome before returning.
    Outcome run(const std::vector<std::string>& args, const std::string& stdin_bytes = "") {
        std::string command = morvane::test::shell_quote(MORVANE_BINARY_DIR "/morvane-cli");
        for (const std::string& arg : args) {
            command += " " + morvane::test::shell_quote(arg);
        }
        // Standard input is a file even when no bytes are given: the tool then meets the end of
        // input at once and cannot wait for a terminal.
        const fs::path in = file(".stdin", stdin_bytes);
        command += " <" + morvane::test::shell_quote(in.string()) + " >" +
                   morvane::test::shell_quote((dir_ / ".out").string()) + " 2>" +
                   morvane::test::shell_quote((dir_ / ".err").string());
        const int status = std::system(command.c_str());
        Outcome o;
        // system gives a wait status, not the exit code. A shell that cannot find the tool still
        // exits normally, with 127, so that case shows as a wrong status and not as -1.
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = morvane::test::read_file(dir_ / ".out");
        o.err = morvane::test::read_file(dir_ / ".err");
        return o;
    }

    fs::path dir_;
};

TEST_F(CliExport, PrintsTheConversionTextForEveryFormatAndOption) {
    const std::string doc =
        R"({"b": {"y": [1, 2.5, "yes"], "x": "a<b"}, "a": "caf\u00e9 \u00a0 \"q\"", "c": true,
                                "d": {"e": {}}, "n": -0.0, "list": [{"k": "v"}, []]})";
    const fs::path path = file("doc.json", doc);
    const morvane::json::Value value = *morvane::json::parse(doc).value;
    for (ExportFormat format : {ExportFormat::Json, ExportFormat::Yaml, ExportFormat::Xml, ExportFormat::Csv,
                                ExportFormat::Cson, ExportFormat::Toml}) {
        // Six formats with two settings of two options make 24 runs. Only a departure from the
        // defaults adds an argument, so the runs with beautify on and sort off also test the
        // defaults.
        for (bool beautify : {true, false}) {
            for (bool sort : {false, true}) {
                std::vector<std::string> args = {"export", "--to",
                                                 std::string(morvane::formats::export_format_name(format))};
                if (!beautify) {
                    args.push_back("--no-beautify");
                }
                if (sort) {
                    args.push_back("--sort-keys");
                }
                args.push_back(path.string());
                const Outcome o = run(args);
                const auto expected = morvane::formats::export_text(value, format, {beautify, sort});
                ASSERT_TRUE(expected.ok()) << expected.error;
                EXPECT_EQ(o.status, 0) << testing::PrintToString(args) << o.err;
                EXPECT_EQ(o.out, expected.text) << testing::PrintToString(args);
                EXPECT_EQ(o.err, "");
            }
        }
    }
    // Standard input, the --to=FORMAT spelling, options after the file.
    const Outcome piped = run({"export", "-", "--to=yaml", "--sort-keys"}, "{\"b\": 1, \"a\": \"on\"}");
    EXPECT_EQ(piped.status, 0);
    // The string "on" is quoted because older YAML readers take the bare word for true; a stands
    // before b because of --sort-keys.
    EXPECT_EQ(piped.out, "a: 'on'\nb: 1\n");
    const Outcome csv = run({"export", "--to", "csv", "-"}, "{\"b\": 1, \"a\": [1, 2]}");
    // Without sorting b stays first, and the array becomes a single cell, quoted because it
    // contains a comma.
    EXPECT_EQ(csv.out, "Key,Value\nb,1\na,\"[1, 2]\"\n");
}

TEST_F(CliExport, FailuresNameTheFileOnStandardError) {
    const struct {
        std::string format;
        std::string doc;
        std::string description;
    } cases[] = {
        {"xml", "[1, 2]", "XML export needs an object at the top of the document"},
        {"csv", "\"text\"", "CSV export needs an object at the top of the document"},
        {"toml", "[]", "TOML export needs an object at the top of the document"},
        {"toml", "{\"a\": {\"b\": null}}", "TOML has no null value: \"a.b\" is null"},
        {"toml", "{\"n\": 18446744073709551616}",
         "TOML integers are limited to 64 bits: \"n\" is 18446744073709551616"},
        {"xml", "{\"1st\": 1}", "the key \"1st\" is not a valid XML element name"},
        {"json", "{\"a\": 1,}", "Illegal trailing comma before end of object: line 1 column 8 (char 7)"},
    };
    // Each document fails for one reason. The TOML number is 2 to the power 64, one more than 64
    // bits can hold, and in the JSON row the comma is the eighth character, hence column 8 but
    // char 7.
    for (const auto& c : cases) {
        const fs::path path = file("bad.json", c.doc);
        const Outcome o = run({"export", "--to", c.format, path.string()});
        EXPECT_EQ(o.status, 1) << c.doc;
        // A failed export prints nothing at all to standard output, so a redirected result is not
        // left half written.
        EXPECT_EQ(o.out, "") << c.doc;
        EXPECT_EQ(o.err, path.string() + ": " + c.description + "\n");
    }
    const Outcome piped = run({"export", "--to", "toml", "-"}, "[1]");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "-: TOML export needs an object at the top of the document\n");
    const Outcome missing = run({"export", "--to", "json", (dir_ / "missing.json").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              (dir_ / "missing.json").string() + ": cannot read the file (No such file or directory)\n");
    // On one line the XML is written even with a name that is not an XML name.
    const Outcome raw =
        run({"export", "--to", "xml", "--no-beautify", file("k.json", "{\"1st\": 1}").string()});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(raw.out, "<root><1st>1</1st></root>");
}

TEST_F(CliExport, UsageErrorsAndHelp) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"export", "doc.json"},
             {"export", "--to", "ini", "doc.json"},
             {"export", "--to"},
             {"export", "--to", "json"},
             {"export", "--to", "json", "a.json", "b.json"},
             {"export", "--to", "json", "--pretty", "a.json"},
         }) {
        const Outcome o = run(args);
        // Status 2 is for a wrong command line, 1 for a file or document that fails. The files
        // named here are never created, so 2 also shows that the arguments are judged before a
        // file is read.
        EXPECT_EQ(o.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("morvane-cli export --help"), std::string::npos) << o.err;
    }
    const Outcome help = run({"export", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--to", "json|yaml|xml|csv|cson|toml", "--no-beautify", "--sort-keys"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    EXPECT_NE(run({"--help"}).out.find("export --to FORMAT FILE"), std::string::npos);
}

}  // namespace
