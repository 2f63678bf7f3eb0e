// morvane-cli validate: documents against a JSON Schema, references read from local files only.
#include "cli/commands.h"

#include "json/reader.h"
#include "schema/schema.h"

#include <cstdio>
#include <string_view>

namespace morvane::cli {
namespace {

// Collects the options and file names, loads one schema, checks it against its metaschema and then
// validates the files in the order given. Everything about the arguments and the schema is settled
// before the first document is read, and a fault there ends the command with the usage status.
// Faults in a document are results instead: they go to standard output, turn the status to failure
// and let the loop go on to the next file.
constexpr const char* kValidateHelp =
    "Usage: morvane-cli validate --schema SCHEMA [--resolve PREFIX=DIR]... [--assert-formats] FILE...\n"
    "\n"
    "Validates each JSON document against the JSON Schema in the file SCHEMA (drafts 4, 6, 7,\n"
    "2019-09 and 2020-12, chosen by the schema's \"$schema\"; 2020-12 when it names none) and\n"
    "prints on standard output, per document:\n"
    "  FILE: valid                the document conforms to the schema\n"
    "  FILE: POINTER: MESSAGE     one line per error; POINTER is the JSON Pointer of the value\n"
    "                             (empty for the whole document)\n"
    "  FILE: REASON               the document cannot be read or is not JSON\n"
    "A FILE of \"-\" is standard input.\n"
    "\n"
    "References to other schema files are read from local files only: relative to SCHEMA, or\n"
    "through --resolve. Nothing is fetched from the network.\n"
    "\n"
    "Exit status: 0 when every document is valid, 1 when any is invalid or cannot be read,\n"
    "2 for a usage error or a schema that cannot be read or is not a valid schema.\n"
    "\n"
    "Options:\n"
    "  --schema SCHEMA        the schema file\n"
    "  --resolve PREFIX=DIR   read references whose URI starts with PREFIX from the folder DIR,\n"
    "                         e.g. --resolve https://example.com/schemas/=./schemas (repeatable)\n"
    "  --assert-formats       make \"format\" fail on strings that are not of the named format\n"
    "                         (date-time, date, time, email, hostname, ipv4, ipv6, uri,\n"
    "                         uri-reference, uuid, regex, json-pointer, ...)\n"
    "  -h, --help             show this help\n"
    "  --                     treat every following argument as a file name\n";

// Returns false on a short write or a failed flush. Flushing each time also makes a document's
// result visible before the next one is read.
bool write_text(std::FILE* stream, std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        return false;
    }
    return std::fflush(stream) == 0;
}

int usage(const std::string& message) {
    write_text(stderr,
               "morvane-cli: validate: " + message + "\nRun 'morvane-cli validate --help' for usage.\n");
    return kExitUsage;
}

// Messages are single lines: a line break in a member name or value is shown escaped.
std::string one_line(std::string_view text) {
    std::string out;
    for (char c : text) {
        // A message holding "a", a line break and "b" comes out as a\nb on one line, so a script
        // can count on one error per line.
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

int run_validate(const std::vector<std::string>& args) {
    std::string schema_path;
    bool have_schema = false;
    schema::SchemaOptions options;
    std::vector<std::string> files;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Whatever gets past this test starts with a dash and has at least one more character.
        // Options and file names may be mixed, since the loop does not stop at the first file.
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            return write_text(stdout, kValidateHelp) ? kExitOk : kExitFailure;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--assert-formats") {
            options.assert_formats = true;
            continue;
        }
        // The flags without a value are dealt with above, so only --schema and --resolve are
        // accepted from here.
        std::string name = arg, value;
        bool inline_value = false;
        // Splits at the first equals sign: "--resolve=P=D" gives the name "--resolve" and the
        // value "P=D", whose own sign is split further down. The rfind from position 0 is a test
        // for the leading "--".
        if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            // Tells an empty value from a missing one: "--schema=" must not swallow the next
            // argument, and its empty path is refused after the loop.
            inline_value = true;
        }
        if (name != "--schema" && name != "--resolve") {
            return usage("unknown option '" + arg + "'");
        }
        if (!inline_value) {
            if (i + 1 >= args.size()) {
                return usage("'" + name + "' needs a value");
            }
            // Steps the loop past the value, which is taken as it stands even when it begins with
            // a dash.
            value = args[++i];
        }
        if (name == "--schema") {
            if (have_schema) {
                return usage("only one --schema may be given");
            }
            schema_path = value;
            have_schema = true;
        } else {
            auto eq = value.find('=');
            // Both sides must be non-empty. The first equals sign divides them, so "a=b=c" means
            // the prefix "a" and the folder "b=c"; a prefix cannot contain the sign.
            if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
                return usage("--resolve takes PREFIX=DIR, got '" + value + "'");
            }
            options.resolve.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        }
    }
    if (!have_schema || schema_path.empty()) {
        return usage("no schema given (--schema SCHEMA)");
    }
    if (files.empty()) {
        return usage("no file given");
    }

    std::string error;
    // Options are passed in at loading, so the argument loop has to be finished by now. A null
    // result means failure, with the reason in `error`.
    std::unique_ptr<schema::Schema> compiled = schema::Schema::load_file(schema_path, options, &error);
    if (!compiled) {
        write_text(stderr, "morvane-cli: validate: " + one_line(error) + "\n");
        return kExitUsage;
    }
    std::vector<schema::ValidationError> schema_errors;
    // Here the schema is itself the instance being checked, so the locations in these errors point
    // into the schema file.
    if (!compiled->check_against_metaschema(&schema_errors)) {
        std::string text = "morvane-cli: validate: " + schema_path + " is not a valid " +
                           schema::draft_name(compiled->draft()) + " schema:\n";
        for (const auto& e : schema_errors) {
            text += schema_path + ": " + e.instance_location + ": " + one_line(e.message) + "\n";
        }
        write_text(stderr, text);
        return kExitUsage;
    }

    // Only ever moves from ok to failure, so one bad document decides the exit status even if
    // later ones are valid.
    int status = kExitOk;
    for (const std::string& file : files) {
        std::string text;
        InputText input = read_json_input(file);
        if (!input.bytes) {
            text = file + ": " + input.reason + "\n";
            status = kExitFailure;
        } else if (json::ParseResult parsed = json::parse(*input.bytes); !parsed.ok()) {
            text = file + ": " + parsed.error.message() + "\n";
            status = kExitFailure;
        } else {
            std::vector<schema::ValidationError> errors;
            // `parsed` was declared in the condition above and is still in scope in this branch,
            // where it is known to hold a value.
            if (compiled->validate(*parsed.value, &errors)) {
                text = file + ": valid\n";
            } else {
                status = kExitFailure;
                for (const auto& e : errors) {
                    // The location is escaped too, as it can contain member names with line
                    // breaks. An error at "/b" in a.json prints "a.json: /b: " and the message;
                    // for the whole document the middle part is empty.
                    text += file + ": " + one_line(e.instance_location) + ": " + one_line(e.message) + "\n";
                }
            }
        }
        // When standard output no longer takes text, the remaining files are not validated, as
        // their results could not be shown.
        if (!write_text(stdout, text)) {
            return kExitFailure;
        }
    }
    return status;
}

}  // namespace morvane::cli
