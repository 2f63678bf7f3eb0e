// morvane-cli query: the nodes of a document that a JSONPath query selects, as a JSON array or as
// their normalized paths.
#include "cli/commands.h"

#include "json/reader.h"
#include "json/writer.h"
#include "query/jsonpath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace morvane::cli {

namespace {

// Sorts the arguments into flags and at most two operands, the query and an optional file, then
// runs the query over the parsed document and prints what it selects. The steps go in a fixed
// order: options, query, document, selection, output. The first one that fails puts its message on
// standard error and decides the exit status. The output is built as one string and written at the
// end, so standard output stays empty when an earlier step fails.
constexpr const char* kQueryHelp =
    "Usage: morvane-cli query [--compact | --paths] EXPR [FILE | -]\n"
    "\n"
    "Runs the JSONPath query EXPR (RFC 9535) over the JSON document in FILE (standard input when\n"
    "FILE is absent or \"-\") and prints the values it selects, in order, as a JSON array,\n"
    "beautified with four spaces of indentation. The output ends without a line break. An empty\n"
    "result is the empty array.\n"
    "\n"
    "Exit status: 0 when the query ran (whatever it found), 1 when the document does not read,\n"
    "2 for an invalid query (its fault and position go to standard error) or a usage error.\n"
    "\n"
    "Options:\n"
    "  --compact          the array without any whitespace\n"
    "  --paths            instead of the values, the normalized path of each, one per line\n"
    "  -h, --help         show this help\n"
    "  --                 treat every following argument as the query and the file name\n";

// True only when every byte was taken and the flush succeeded. The stream may buffer, so a full
// disk can show up only at the flush; without it a lost write could still end in exit status 0.
bool emit(std::FILE* stream, std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        return false;
    }
    return std::fflush(stream) == 0;
}

int usage(const std::string& message) {
    emit(stderr, "morvane-cli: query: " + message + "\nRun 'morvane-cli query --help' for usage.\n");
    return kExitUsage;
}

// The values as one JSON array, laid out as the writer lays out an array.
std::string array_text(const std::vector<query::Match>& matches, bool compact) {
    std::string out;
    // Without this case the beautified layout would give the two brackets with two line breaks
    // between them.
    if (matches.empty()) {
        return "[]";
    }
    out += compact ? "[" : "[\n";
    std::string item;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (i > 0) {
            out += compact ? "," : ",\n";
        }
        item.clear();
        json::write_to(item, *matches[i].value, {compact ? json::Layout::Compact : json::Layout::Beautified});
        if (compact) {
            out += item;
            continue;
        }
        // One level deeper: every line of the item moves in by four spaces (a line break in the
        // written text is always layout; strings keep theirs escaped).
        out += "    ";
        // `from` is the start of the line not yet copied. For the item "[\n    1\n]" the breaks
        // are at 1 and 7: the loop copies "[\n" and "    1\n", adds four spaces after each, and
        // leaves `from` at 8 for the closing bracket, which the append after the loop copies.
        std::size_t from = 0;
        for (std::size_t nl = item.find('\n'); nl != std::string::npos; nl = item.find('\n', from)) {
            out.append(item, from, nl + 1 - from);
            out += "    ";
            from = nl + 1;
        }
        out.append(item, from, std::string::npos);
    }
    out += compact ? "]" : "\n]";
    return out;
}

}  // namespace

int run_query(const std::vector<std::string>& args) {
    bool compact = false;
    bool paths = false;
    std::vector<std::string> operands;
    bool options_done = false;
    for (const std::string& arg : args) {
        if (!options_done && (arg == "-h" || arg == "--help")) {
            return emit(stdout, kQueryHelp) ? kExitOk : kExitFailure;
        }
        if (!options_done && arg == "--compact") {
            compact = true;
        } else if (!options_done && arg == "--paths") {
            paths = true;
        } else if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option '" + arg + "'");
        } else {
            // A lone "-" lands here because the option test wants more than one character; after
            // "--" so does everything else, which lets a file name begin with a dash.
            operands.push_back(arg);
        }
    }
    if (compact && paths) {
        return usage("--compact and --paths exclude each other");
    }
    if (operands.empty()) {
        return usage("no query given");
    }
    if (operands.size() > 2) {
        return usage("one query and at most one file");
    }
    const std::string& expression = operands[0];
    // Parsed before any input is read, so an invalid query ends with status 2 without waiting for
    // standard input.
    auto parsed_query = query::JsonPath::parse(expression);
    if (const auto* error = std::get_if<query::QueryError>(&parsed_query)) {
        // The query with a caret under the fault, counted in characters.
        std::string caret(error->position, ' ');
        // The query and the caret line share an indent of two spaces. A position of 3 puts three
        // more spaces before the caret, which then stands under the fourth character.
        emit(stderr, "morvane-cli: query: invalid query: " + error->message() + "\n  " + expression + "\n  " +
                         caret + "^\n");
        return kExitUsage;
    }
    const std::string path = operands.size() > 1 ? operands[1] : "-";
    InputText input = read_json_input(path);
    if (!input.bytes) {
        emit(stderr, "morvane-cli: " + path + ": " + input.reason + "\n");
        return kExitFailure;
    }
    json::ParseResult document = json::parse(*input.bytes);
    if (!document.ok()) {
        emit(stderr, "morvane-cli: " + path + ": " + document.error.message() + "\n");
        return kExitFailure;
    }
    // The raw text is freed before the selection, which can build large results. The document is
    // still used below, so it must not depend on these bytes.
    input.bytes.reset();
    const std::vector<query::Match> matches = std::get<query::JsonPath>(parsed_query).select(*document.value);
    std::string out;
    if (paths) {
        for (const query::Match& m : matches) {
            out += query::normalized_path(m.path);
            out += '\n';
        }
    } else {
        out = array_text(matches, compact);
    }
    // The message takes errno while its text is built, before the second emit can change it.
    if (!emit(stdout, out)) {
        emit(stderr, std::string("morvane-cli: cannot write the output (") + std::strerror(errno) + ")\n");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace morvane::cli
