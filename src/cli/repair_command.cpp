// morvane-cli repair: almost-JSON (comments, trailing commas, single quotes, truncated text, ...)
// written out as JSON, with the list of repairs on request.
#include "cli/commands.h"

#include "json/reader.h"
#include "json/repair.h"
#include "json/writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace morvane::cli {

namespace {

// Reads almost-JSON, repairs it to JSON text, parses that text and writes the parsed value in the
// chosen layout. What reaches standard output is therefore the writer's rendering of the value,
// not the repaired text itself. Each stage checks the one before it and returns with a message on
// standard error if it failed, so no document is written after a failed repair or parse. The list
// of repairs also goes to standard error, which keeps standard output fit for a pipe.
constexpr const char* kRepairHelp =
    "Usage: morvane-cli repair [--compact] [--verbose] [FILE | -]\n"
    "\n"
    "Reads almost-JSON from FILE (standard input when FILE is absent or \"-\") and writes the JSON\n"
    "document it stands for to standard output, beautified with four spaces of indentation. The\n"
    "output ends without a line break. Repaired: comments (//, /* */, #), trailing and missing\n"
    "commas, single-quoted and unquoted keys and strings, Python and JavaScript literals (True,\n"
    "False, None, undefined, NaN, Infinity), special quote characters, control characters in\n"
    "strings, a truncated document, JSONP wrappers and Markdown code fences, several documents in\n"
    "a row (written as one array) and a document given as one escaped string. Valid JSON is\n"
    "written unchanged in value.\n"
    "\n"
    "Exit status: 0 when a document is written, 1 when the file cannot be read or the text is\n"
    "beyond repair (the reason goes to standard error), 2 for a usage error.\n"
    "\n"
    "Options:\n"
    "  --compact          no whitespace at all\n"
    "  --verbose          list the repairs, one per line with its line number, on standard error\n"
    "  -h, --help         show this help\n"
    "  --                 treat the following argument as the file name\n";

// The flush is part of the result: buffered bytes may fail to reach the file only then, and the
// caller's exit status depends on knowing it.
bool emit(std::FILE* stream, std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        return false;
    }
    return std::fflush(stream) == 0;
}

// Returns the exit status, so that a caller can report and leave in one return statement.
int usage(const std::string& message) {
    emit(stderr, "morvane-cli: repair: " + message + "\nRun 'morvane-cli repair --help' for usage.\n");
    return kExitUsage;
}

}  // namespace

int run_repair(const std::vector<std::string>& args) {
    json::WriteOptions options;
    bool verbose = false;
    // Unset means no file was named. An empty argument still counts as one, so a second operand
    // after it is refused.
    std::optional<std::string> file;
    bool options_done = false;
    for (const std::string& arg : args) {
        if (!options_done && (arg == "-h" || arg == "--help")) {
            // Help ends the command at once: arguments after it are not looked at, while a bad
            // option before it has already been reported.
            return emit(stdout, kRepairHelp) ? kExitOk : kExitFailure;
        }
        if (!options_done && arg == "--compact") {
            options.layout = json::Layout::Compact;
        } else if (!options_done && arg == "--verbose") {
            verbose = true;
        } else if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option '" + arg + "'");
        } else if (file) {
            return usage("only one file can be repaired at a time");
        } else {
            file = arg;
        }
    }
    const std::string path = file.value_or("-");
    InputText input = read_json_input(path);
    if (!input.bytes) {
        emit(stderr, "morvane-cli: " + path + ": " + input.reason + "\n");
        return kExitFailure;
    }
    json::RepairResult repaired = json::repair(*input.bytes);
    // Only the repair result is needed from here on; dropping the input keeps the two texts from
    // sitting in memory beside the parsed document.
    input.bytes.reset();
    if (!repaired.ok()) {
        emit(stderr, "morvane-cli: " + path + ": beyond repair: " + repaired.error + " (line " +
                         std::to_string(repaired.error_line) + ")\n");
        return kExitFailure;
    }
    // Parsing serves two ends: it checks the repaired text, and it gives the value that the writer
    // lays out according to --compact.
    json::ParseResult parsed = json::parse(*repaired.text);
    if (!parsed.ok()) {
        // The repair promises JSON; should it ever fail to, say so instead of writing garbage.
        emit(stderr,
             "morvane-cli: " + path + ": the repair did not give JSON: " + parsed.error.message() + "\n");
        return kExitFailure;
    }
    // Frees the text alone; the list of repairs in the same result is still read below.
    repaired.text.reset();
    if (verbose) {
        std::string report;
        for (const json::RepairNote& note : repaired.repairs) {
            report += json::describe(note);
            report += '\n';
        }
        // An empty list gets a line of its own, so --verbose prints something even when there was
        // nothing to do.
        if (repaired.repairs.empty()) {
            report = "nothing to repair: the text is JSON\n";
        }
        emit(stderr, report);
    }
    // The report is already out by now, so a failure here returns status 1 with the repairs
    // listed.
    if (!emit(stdout, json::write(*parsed.value, options))) {
        emit(stderr, std::string("morvane-cli: cannot write the output (") + std::strerror(errno) + ")\n");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace morvane::cli
