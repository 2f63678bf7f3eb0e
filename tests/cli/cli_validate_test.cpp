// morvane-cli validate, run as the real executable on files in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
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

// Checks the validate command by running the built tool on small schemas and documents. The
// fixture's run() adds the command name itself and starts the child inside the temporary folder,
// so tests pass short relative names and can expect exactly those names in the output. Results for
// documents are expected on standard output with status 0 or 1; faults in the arguments or the
// schema give status 2, a message on standard error and no results.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class CliValidate : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morvane-cli-validate-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string file(const std::string& name, const std::string& bytes) {
        fs::path path = dir_ / name;
        // Names such as "schemas/common/id.json" need their folders first, as opening a file for
        // writing does not create them.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Runs the tool in the temporary folder, standard input from stdin_bytes.
    Outcome run(const std::vector<std::string>& args, const std::string& stdin_bytes = "") {
        const fs::path in = dir_ / ".stdin", out = dir_ / ".stdout", err = dir_ / ".stderr";
        std::ofstream(in, std::ios::binary) << stdin_bytes;
        std::vector<std::string> storage = {MORVANE_BINARY_DIR "/morvane-cli", "validate"};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // These pointers refer into storage, so nothing may be added to it from here on.
        for (auto& a : storage) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // Only the child changes folder, so the test program's own working folder stays as it
            // was. Status 126 tells this failure apart from 127, a failed execv.
            if (chdir(dir_.c_str()) != 0) {
                _exit(126);
            }
            dup2(open(in.c_str(), O_RDONLY), 0);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        Outcome o;
        // A child killed by a signal is reported as -1, which no test expects.
        o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        o.out = slurp(out);
        o.err = slurp(err);
        return o;
    }

    fs::path dir_;
};

const char* kPersonSchema = R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "type": "object",
    "required": ["name"],
    "properties": {
        "name": {"type": "string"},
        "age": {"type": "integer", "minimum": 0},
        "tags": {"type": "array", "items": {"type": "string"}}
    },
    "additionalProperties": false
})";

TEST_F(CliValidate, PrintsValidOrOneLinePerErrorAndExitsByTheWorst) {
    file("person.schema.json", kPersonSchema);
    file("good.json", R"({"name": "Ada", "age": 36})");
    // Four faults in one document: no name, a string for age, a member the schema does not list,
    // and a number at index 1 of tags.
    file("bad.json", R"({"age": "old", "colour": "red", "tags": ["a", 2]})");
    file("broken.json", R"({"name": )");

    Outcome all_good = run({"--schema", "person.schema.json", "good.json"});
    EXPECT_EQ(all_good.status, 0);
    EXPECT_EQ(all_good.out, "good.json: valid\n");
    EXPECT_EQ(all_good.err, "");

    Outcome mixed =
        run({"--schema", "person.schema.json", "good.json", "bad.json", "broken.json", "missing.json"});
    EXPECT_EQ(mixed.status, 1);
    // An error line holds the file, the path inside the document and the message. The missing
    // member belongs to the root, whose path is empty, hence the two colons in a row. The broken
    // file is nine characters long, so its missing value is reported at character 9, column 10.
    EXPECT_EQ(mixed.out,
              "good.json: valid\n"
              "bad.json: : missing required member \"name\"\n"
              "bad.json: /age: expected integer, found string\n"
              "bad.json: /colour: \"colour\" is not allowed here\n"
              "bad.json: /tags/1: expected string, found integer\n"
              "broken.json: Expecting value: line 1 column 10 (char 9)\n"
              "missing.json: cannot read the file (No such file or directory)\n");
}

TEST_F(CliValidate, ReadsStandardInput) {
    file("s.json", R"({"type": "array"})");
    // This covers the --schema=FILE spelling as well as standard input, which is labelled "-".
    Outcome o = run({"--schema=s.json", "-"}, "{}");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "-: : expected array, found object\n");
}

TEST_F(CliValidate, UsageAndSchemaFaultsExitWithTwo) {
    file("doc.json", "{}");
    file("not-json.json", "{\"type\": ");
    file("not-a-schema.json", R"({"type": "text", "minLength": -1})");
    file("bad-type.json", R"({"minLength": "three"})");
    file("remote.json", R"({"$ref": "https://example.com/other.json"})");
    file("bad-pattern.json", R"({"pattern": "(["})");
    struct UsageCase {
        std::vector<std::string> args;
        const char* in_stderr;
    };
    // Several rows name a schema that is absent or is not JSON but expect a complaint about the
    // arguments, so the arguments must be checked before the schema is opened. The later rows
    // reach the schema itself: unreadable, not JSON, an unknown type, a keyword value of the wrong
    // type, a remote reference and a broken pattern.
    const UsageCase cases[] = {
        {{"doc.json"}, "no schema given"},
        {{"--schema", "not-json.json"}, "no file given"},
        {{"--schema"}, "needs a value"},
        {{"--frobnicate", "--schema", "x", "doc.json"}, "unknown option"},
        {{"--schema", "not-json.json", "--resolve", "nodir", "doc.json"}, "PREFIX=DIR"},
        {{"--schema", "a.json", "--schema", "b.json", "doc.json"}, "only one --schema"},
        {{"--schema", "absent.json", "doc.json"}, "cannot read the schema"},
        {{"--schema", "not-json.json", "doc.json"}, "is not JSON"},
        {{"--schema", "not-a-schema.json", "doc.json"}, "unknown type \"text\""},
        {{"--schema", "bad-type.json", "doc.json"},
         "bad-type.json: /minLength: expected integer, found string"},
        {{"--schema", "remote.json", "doc.json"}, "local files only"},
        {{"--schema", "bad-pattern.json", "doc.json"}, "not a valid regular expression"},
    };
    for (const auto& c : cases) {
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2) << c.args[0] << " " << o.err;
        EXPECT_NE(o.err.find(c.in_stderr), std::string::npos) << o.err;
        // No document may be reported on when the schema or the arguments are at fault.
        EXPECT_EQ(o.out, "") << c.in_stderr;
    }
}

TEST_F(CliValidate, ResolveMapsAPrefixToAFolderAndRelativeFilesResolveBesideTheSchema) {
    // The first reference is relative and is looked up beside main.json, in schemas/common. The
    // second is absolute and needs a mapping to be found on disk.
    file("schemas/main.json", R"({
        "properties": {
            "id": {"$ref": "common/id.json"},
            "when": {"$ref": "https://schemas.example.com/time.json"}
        }
    })");
    file("schemas/common/id.json", R"({"type": "integer", "exclusiveMinimum": 0})");
    file("vendor/time.json", R"({"type": "string", "format": "date"})");
    // Both members are wrong: 0 is not above the exclusive minimum of 0, and there is no month 13.
    file("doc.json", R"({"id": 0, "when": "2024-13-01"})");

    // Without a mapping the absolute reference cannot be loaded. That is a fault of the schema, so
    // the status is 2, and the message names the reference.
    Outcome unmapped = run({"--schema", "schemas/main.json", "doc.json"});
    EXPECT_EQ(unmapped.status, 2);
    EXPECT_NE(unmapped.err.find("https://schemas.example.com/time.json"), std::string::npos) << unmapped.err;

    // The mapped prefix is replaced by the vendor folder, leaving time.json to be found there. The
    // bad date is not reported, because "format" is not enforced by default.
    Outcome mapped = run(
        {"--schema", "schemas/main.json", "--resolve", "https://schemas.example.com/=vendor", "doc.json"});
    EXPECT_EQ(mapped.status, 1);
    EXPECT_EQ(mapped.out, "doc.json: /id: 0 is not greater than 0\n");

    // The same run with --assert-formats also reports the date, after the error for id.
    Outcome formats = run({"--assert-formats", "--schema", "schemas/main.json", "--resolve",
                           "https://schemas.example.com/=vendor", "doc.json"});
    EXPECT_EQ(formats.status, 1);
    EXPECT_EQ(formats.out,
              "doc.json: /id: 0 is not greater than 0\n"
              "doc.json: /when: \"2024-13-01\" is not a valid date\n");
}

TEST_F(CliValidate, BigNumbersAreExact) {
    // The limit is one less than the value in c.json. As doubles the two would be equal, and so
    // would the values in a.json and b.json, so the expected lines need exact integer arithmetic.
    file("s.json", R"({"multipleOf": 7, "maximum": 999999999999999999999999999999})");
    file("a.json", "123456789012345678901234567890");
    file("b.json", "123456789012345678901234567891");
    file("c.json", "1000000000000000000000000000000");
    Outcome o = run({"--schema", "s.json", "a.json", "b.json", "c.json"});
    EXPECT_EQ(o.status, 1);
    // The first value is divisible by 7 and the second is one more. The third leaves remainder 1
    // and also passes the maximum, so one document gets two lines, one for each failed keyword.
    EXPECT_EQ(o.out,
              "a.json: valid\n"
              "b.json: : 123456789012345678901234567891 is not a multiple of 7\n"
              "c.json: : 1000000000000000000000000000000 is not a multiple of 7\n"
              "c.json: : 1000000000000000000000000000000 is greater than the maximum "
              "999999999999999999999999999999\n");
}

TEST_F(CliValidate, HelpListsTheOptions) {
    Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    // "Exit status" is not an option but a heading word that the help must also contain.
    for (const char* option : {"--schema", "--resolve", "--assert-formats", "Exit status"}) {
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
