/*
 * Takes the command name off the arguments and hands the rest to one run_ function, which returns
 * the process exit status. check, format, export and convert each go through their whole argument
 * list before opening a file, so a usage error or a help request leaves the input untouched.
 * Documents come in through read_json_input, except in convert, which passes the path to the
 * formats code. The output text is built whole in memory before it is printed, so a document that
 * fails leaves standard output empty; check differs, printing good and bad results alike there,
 * one line per file.
 */
#include "cli/commands.h"

#include "formats/convert.h"
#include "formats/export_text.h"
#include "json/reader.h"
#include "json/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace morvane::cli {

namespace {

// The command names are written here by hand and again as comparisons in run(); a command added,
// renamed or dropped in one place has to be changed in the other.
constexpr const char* kToolHelp =
    "Usage: morvane-cli <command> [options] [arguments]\n"
    "\n"
    "The command-line companion of the Morvane JSON editor.\n"
    "\n"
    "Commands:\n"
    "  check FILE...      report for each file whether it is well-formed JSON\n"
    "  format [FILE | -]  write a JSON document again, beautified, compact or on one line\n"
    "  export --to FORMAT FILE\n"
    "                     convert a JSON document to JSON, YAML, XML, CSV, CSON or TOML text\n"
    "  diagram FILE OUT   draw the document's diagram as a PNG, JPEG or SVG picture\n"
    "  convert FILE       convert an XML, YAML or CSV file to JSON\n"
    "  repair [FILE | -]  turn almost-JSON (comments, trailing commas, ...) into JSON\n"
    "  query EXPR [FILE | -]\n"
    "                     the values a JSONPath query selects in a document\n"
    "  validate --schema SCHEMA FILE...\n"
    "                     validate JSON documents against a JSON Schema\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help\n"
    "\n"
    "Run 'morvane-cli <command> --help' for the options of a command.\n";

constexpr const char* kCheckHelp =
    "Usage: morvane-cli check FILE...\n"
    "\n"
    "Reads each file as JSON, in order, and prints one line per file on standard output:\n"
    "  FILE: OK            the file reads as a JSON document\n"
    "  FILE: MESSAGE       the reader's error, e.g. \"Expecting value: line 1 column 1 (char 0)\"\n"
    "  FILE: REASON        the file cannot be read or is not UTF-8 text\n"
    "A FILE of \"-\" is standard input.\n"
    "\n"
    "Exit status: 0 when every file reads, 1 when any does not, 2 for a usage error.\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help\n"
    "  --                 treat every following argument as a file name\n";

// The default layout named here is not set by run_format: it leaves the layout in
// json::WriteOptions alone unless an option changes it. Another default there would make this text
// wrong.
constexpr const char* kFormatHelp =
    "Usage: morvane-cli format [--compact | --single-line] [--sort-keys] [--ascii] [FILE | -]\n"
    "\n"
    "Reads a JSON document from FILE (standard input when FILE is absent or \"-\") and writes it\n"
    "to standard output, beautified with four spaces of indentation unless told otherwise. The\n"
    "output ends without a line break. When the document does not read, the error goes to standard\n"
    "error, nothing is written to standard output and the exit status is 1.\n"
    "\n"
    "Options:\n"
    "  --compact          no whitespace at all\n"
    "  --single-line      one line, with \", \" between items and \": \" after keys\n"
    "  --sort-keys        order the members of every object by key\n"
    "  --ascii            escape every character outside printable ASCII as \\uXXXX\n"
    "  -h, --help         show this help\n"
    "  --                 treat the following argument as the file name\n";

constexpr const char* kConvertHelp =
    "Usage: morvane-cli convert FILE\n"
    "\n"
    "Converts one XML (.xml), YAML (.yml, .yaml) or CSV (.csv) file, chosen by its extension in\n"
    "any letter case, to a JSON document, exactly as the editor converts it when opening the file,\n"
    "and writes the document beautified with four spaces of indentation to standard output. The\n"
    "output ends without a line break. When the file cannot be read or converted, \"FILE: REASON\"\n"
    "goes to standard error, nothing is written to standard output and the exit status is 1.\n"
    "\n"
    "  XML   {root name: element}; attributes as \"@name\", text beside children as \"#text\",\n"
    "        repeated child names as arrays, every leaf a string, an empty element null\n"
    "  YAML  one document, YAML 1.1 scalar types; time stamps and byte data are refused\n"
    "  CSV   the delimiter (, ; tab |) and quoting are detected; an array of one object per\n"
    "        row, keyed by the header row\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help\n"
    "  --                 treat the following argument as the file name\n";

// The list of formats appears here and in run_export's message for a missing --to, while the names
// accepted are decided by formats::export_format_from_name. All three have to agree.
constexpr const char* kExportHelp =
    "Usage: morvane-cli export --to json|yaml|xml|csv|cson|toml [--no-beautify] [--sort-keys] FILE\n"
    "\n"
    "Reads the JSON document FILE (standard input for \"-\") and prints it in the chosen format,\n"
    "exactly the text that the editor's Export dialog writes with the same choices. When the\n"
    "document does not read or cannot be written in that format (XML, CSV and TOML need an object\n"
    "at the top; TOML has no null and no integers beyond 64 bits), \"FILE: reason\" goes to\n"
    "standard error, nothing to standard output, and the exit status is 1.\n"
    "\n"
    "Options:\n"
    "  --to FORMAT        json, yaml, xml, csv, cson or toml (required; also --to=FORMAT)\n"
    "  --no-beautify      JSON on one line, YAML in flow style, XML on one line without a\n"
    "                     declaration, CSON compact, TOML without blank lines\n"
    "  --sort-keys        order object members by key (JSON, YAML) or rows by key path (CSV)\n"
    "  -h, --help         show this help\n"
    "  --                 treat the following argument as the file name\n";

// True only when stream has taken the whole text and flushed it. stdio buffers its output, so a
// full disk or a closed pipe may show only at the flush; without that step a command could return
// kExitOk for output that never arrived. On failure errno is left for the caller to report.
bool write_all(std::FILE* stream, std::string_view text) {
    // An empty string_view may hold a null pointer, so fwrite is skipped for it; the flush still
    // happens.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        return false;
    }
    return std::fflush(stream) == 0;
}

// Reports the error and returns the exit status, so that a caller can do both in one return
// statement. command is null when no known command was named, and the hint then leads to the
// general help. A failed write is ignored, as the status already tells of the error.
int usage_error(const std::string& message, const char* command) {
    std::string text = "morvane-cli: " + message + "\n";
    text += command ? std::string("Run 'morvane-cli ") + command + " --help' for usage.\n"
                    : std::string("Run 'morvane-cli --help' for usage.\n");
    write_all(stderr, text);
    return kExitUsage;
}

bool is_help(const std::string& arg) {
    return arg == "-h" || arg == "--help";
}

// Takes the error number as an argument, not from errno, so that a caller can save it before a
// later call changes it. ENOENT, for example, gives "cannot read the file (No such file or
// directory)" in the C locale.
std::string system_reason(int error) {
    return std::string("cannot read the file (") + std::strerror(error) + ")";
}

// Reads everything from an open descriptor; false with errno set on failure.
bool read_descriptor(int fd, std::string& out) {
    // What fstat tells is only a help. If it fails, reading goes on, and read() reports whatever
    // is really wrong with the descriptor.
    struct stat info;
    if (fstat(fd, &info) == 0) {
        // open() with O_RDONLY succeeds on a directory, so it has to be caught here. fstat has
        // succeeded and set no error, so errno is filled in by hand for the caller's message.
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // Reserving the size spares repeated growth on big files. It is no limit: a pipe has no
        // size to give and a file can grow while it is read, so the loop below goes on until the
        // end of the input.
        if (S_ISREG(info.st_mode) && info.st_size > 0) {
            out.reserve(static_cast<std::size_t>(info.st_size));
        }
    }
    char buffer[1 << 16];
    for (;;) {
        // Fewer bytes than asked for are normal, for example from a pipe; only a return of 0 means
        // the end. The buffer holds 65536 bytes, so a regular file of 100000 bytes typically takes
        // two reads with data and a third that returns 0.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal came before any byte was transferred. Nothing is lost, and the same read is
            // tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

// On return either bytes holds a value or reason says why not. Callers must test the optional
// itself and not whether the text is empty, since an empty string in it still counts as input.
InputText read_json_input(const std::string& path) {
    InputText input;
    std::string bytes;
    if (path == "-") {
        if (!read_descriptor(STDIN_FILENO, bytes)) {
            input.reason = system_reason(errno);
            return input;
        }
    } else {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            input.reason = system_reason(errno);
            return input;
        }
        bool ok = read_descriptor(fd, bytes);
        // close() may overwrite errno, so the value is saved first. After a successful read it
        // means nothing and is not used.
        int error = errno;
        ::close(fd);
        if (!ok) {
            input.reason = system_reason(error);
            return input;
        }
    }
    // The check is made once here, before the parser sees the text, so that every caller gives the
    // same reason for a wrong encoding.
    if (!json::is_valid_utf8(bytes)) {
        input.reason = "not valid UTF-8 text";
        return input;
    }
    input.bytes = std::move(bytes);
    return input;
}

// Goes on after a bad file, and a later good one does not set the status back: with good, bad and
// good files it prints three lines and returns 1.
int run_check(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool options_done = false;
    for (const std::string& arg : args) {
        // Arguments count from left to right. "check a.json --help" prints the help and reads
        // nothing, but "check --bad --help" stops at the unknown option with status 2.
        if (!options_done && is_help(arg)) {
            return write_all(stdout, kCheckHelp) ? kExitOk : kExitFailure;
        }
        // From here on each argument is a file name, even "--help" or a second "--", which makes
        // names with a leading dash usable.
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has length 1, so it does not get here and is kept as a file name, meaning
            // standard input.
            return usage_error("check: unknown option '" + arg + "'", "check");
        } else {
            files.push_back(arg);
        }
    }
    // Standard input is not a default here as it is in format; it has to be named with "-".
    if (files.empty()) {
        return usage_error("check: no file given", "check");
    }
    int status = kExitOk;
    for (const std::string& file : files) {
        InputText input = read_json_input(file);
        std::string line = file + ": ";
        if (!input.bytes) {
            line += input.reason;
            status = kExitFailure;
        } else {
            json::ParseResult result = json::parse(*input.bytes);
            if (result.ok()) {
                line += "OK";
            } else {
                line += result.error.message();
                status = kExitFailure;
            }
        }
        line += '\n';
        // Each line is flushed as soon as its file is done, so results show while later files are
        // still being read. If output fails, the remaining files are not read.
        if (!write_all(stdout, line)) {
            return kExitFailure;
        }
    }
    return status;
}

// Without a file name it reads standard input, so it can stand in a pipeline.
int run_format(const std::vector<std::string>& args) {
    json::WriteOptions options;
    bool layout_given = false;
    std::optional<std::string> file;
    bool options_done = false;
    for (const std::string& arg : args) {
        if (!options_done && is_help(arg)) {
            return write_all(stdout, kFormatHelp) ? kExitOk : kExitFailure;
        }
        if (!options_done && (arg == "--compact" || arg == "--single-line")) {
            json::Layout layout = arg == "--compact" ? json::Layout::Compact : json::Layout::SingleLine;
            // layout_given tells a layout the user chose from the default in options. Repeating
            // the same option is accepted, while "--compact --single-line" is refused in either
            // order.
            if (layout_given && options.layout != layout) {
                return usage_error("format: --compact and --single-line exclude each other", "format");
            }
            options.layout = layout;
            layout_given = true;
        } else if (!options_done && arg == "--sort-keys") {
            options.sort_keys = true;
        } else if (!options_done && arg == "--ascii") {
            options.ascii_only = true;
        } else if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage_error("format: unknown option '" + arg + "'", "format");
        } else if (file) {
            return usage_error("format: only one file can be formatted at a time", "format");
        } else {
            file = arg;
        }
    }
    // The default becomes the path itself, so error messages name the input "-" whether or not it
    // was typed.
    const std::string path = file.value_or("-");
    InputText input = read_json_input(path);
    if (!input.bytes) {
        write_all(stderr, "morvane-cli: " + path + ": " + input.reason + "\n");
        return kExitFailure;
    }
    json::ParseResult result = json::parse(*input.bytes);
    if (!result.ok()) {
        write_all(stderr, "morvane-cli: " + path + ": " + result.error.message() + "\n");
        return kExitFailure;
    }
    input.bytes.reset();  // the text is no longer needed; keep the peak lower on big files
    std::string text = json::write(*result.value, options);
    if (!write_all(stdout, text)) {
        // strerror(errno) is evaluated while the message is built, before writing that message can
        // change errno.
        write_all(stderr,
                  std::string("morvane-cli: cannot write the output (") + std::strerror(errno) + ")\n");
        return kExitFailure;
    }
    return kExitOk;
}

// --to is required but may stand before or after the file, so its absence can only be noticed once
// the loop has ended. The file is required too.
int run_export(const std::vector<std::string>& args) {
    std::optional<formats::ExportFormat> format;
    formats::ExportOptions options;
    std::optional<std::string> file;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options_done && is_help(arg)) {
            return write_all(stdout, kExportHelp) ? kExitOk : kExitFailure;
        }
        // rfind with start position 0 can match only at the beginning, which makes it a prefix
        // test: "--to=yaml" matches, while "--total" falls through to the unknown options.
        if (!options_done && (arg == "--to" || arg.rfind("--to=", 0) == 0)) {
            std::string name;
            if (arg == "--to") {
                if (i + 1 >= args.size()) {
                    return usage_error("export: --to needs a format", "export");
                }
                // Moving i on consumes the format name, so the loop does not take it for the file.
                // The next argument is used whatever it looks like, even with a leading dash.
                name = args[++i];
            } else {
                // "--to=" has five characters, so "--to=yaml" leaves "yaml" and a bare "--to="
                // leaves an empty name.
                name = arg.substr(5);
            }
            // Each --to is checked as it is met, and the last one given wins.
            format = formats::export_format_from_name(name);
            if (!format) {
                return usage_error("export: unknown format '" + name + "'", "export");
            }
        } else if (!options_done && arg == "--no-beautify") {
            options.beautify = false;
        } else if (!options_done && arg == "--sort-keys") {
            options.sort_keys = true;
        } else if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage_error("export: unknown option '" + arg + "'", "export");
        } else if (file) {
            return usage_error("export: only one file can be exported at a time", "export");
        } else {
            file = arg;
        }
    }
    if (!format) {
        return usage_error("export: no format given (--to json|yaml|xml|csv|cson|toml)", "export");
    }
    if (!file) {
        return usage_error("export: no file given (\"-\" reads standard input)", "export");
    }
    InputText input = read_json_input(*file);
    if (!input.bytes) {
        write_all(stderr, *file + ": " + input.reason + "\n");
        return kExitFailure;
    }
    json::ParseResult parsed = json::parse(*input.bytes);
    if (!parsed.ok()) {
        write_all(stderr, *file + ": " + parsed.error.message() + "\n");
        return kExitFailure;
    }
    input.bytes.reset();
    // A document that reads well can still be refused here, for example one whose top level does
    // not suit the format. The text is printed only after the whole export has succeeded.
    formats::ExportResult result = formats::export_text(*parsed.value, *format, options);
    if (!result.ok()) {
        write_all(stderr, *file + ": " + result.error + "\n");
        return kExitFailure;
    }
    if (!write_all(stdout, result.text)) {
        write_all(stderr,
                  std::string("morvane-cli: cannot write the output (") + std::strerror(errno) + ")\n");
        return kExitFailure;
    }
    return kExitOk;
}

// "-" gets no special treatment here: the format is chosen by the extension, so it is judged like
// any other file name.
int run_convert(const std::vector<std::string>& args) {
    std::optional<std::string> file;
    bool options_done = false;
    for (const std::string& arg : args) {
        if (!options_done && is_help(arg)) {
            return write_all(stdout, kConvertHelp) ? kExitOk : kExitFailure;
        }
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage_error("convert: unknown option '" + arg + "'", "convert");
        } else if (file) {
            return usage_error("convert: only one file can be converted at a time", "convert");
        } else {
            file = arg;
        }
    }
    if (!file) {
        return usage_error("convert: no file given", "convert");
    }
    // The argument is decoded with the locale's encoding for Qt, while messages print the original
    // bytes, so the name appears as it was typed.
    const QString path = QString::fromLocal8Bit(file->c_str());
    const QString extension = formats::conversion_extension(path);
    // An unsuitable extension returns 1, not the usage status 2: the command line was well formed,
    // but the file cannot be converted.
    if (!formats::is_convertible_extension(extension)) {
        write_all(
            stderr,
            *file + ": not an XML, YAML or CSV file (the extension is not .xml, .yml, .yaml or .csv)\n");
        return kExitFailure;
    }
    formats::Converted result = formats::convert_to_json(path, extension);
    if (!result.ok()) {
        write_all(stderr, *file + ": " + result.error + "\n");
        return kExitFailure;
    }
    // Only the layout is given; sorting and ASCII escaping keep their defaults.
    const std::string text = json::write(*result.value, {json::Layout::Beautified});
    if (!write_all(stdout, text)) {
        write_all(stderr,
                  std::string("morvane-cli: cannot write the output (") + std::strerror(errno) + ")\n");
        return kExitFailure;
    }
    return kExitOk;
}

// With no arguments the help goes to standard error with status 2, so a script that forgot the
// command sees a failure; asked for, it goes to standard output with status 0.
int run(const std::vector<std::string>& args) {
    if (args.empty()) {
        write_all(stderr, kToolHelp);
        return kExitUsage;
    }
    const std::string& command = args.front();
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Only the first argument is looked at, so "format --help" passes this test and is answered by
    // run_format.
    if (is_help(command) || command == "help") {
        return write_all(stdout, kToolHelp) ? kExitOk : kExitFailure;
    }
    if (command == "check") {
        return run_check(rest);
    }
    if (command == "format") {
        return run_format(rest);
    }
    if (command == "export") {
        return run_export(rest);
    }
    if (command == "diagram") {
        return run_diagram(rest);
    }
    if (command == "convert") {
        return run_convert(rest);
    }
    if (command == "repair") {
        return run_repair(rest);
    }
    if (command == "query") {
        return run_query(rest);
    }
    if (command == "validate") {
        return run_validate(rest);
    }
    // Names are compared exactly, so "Check" ends here too. There is no command whose help could
    // be suggested, hence the null.
    return usage_error("unknown command '" + command + "'", nullptr);
}

}  // namespace morvane::cli
