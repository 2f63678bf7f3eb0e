// Commands of morvane-cli. Each command takes its own arguments (after the command name), writes
// to standard output and standard error, and returns the process exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The whole tool: args are the process arguments without the program name.
int run(const std::vector<std::string>& args);

int run_check(const std::vector<std::string>& args);
int run_format(const std::vector<std::string>& args);
int run_export(const std::vector<std::string>& args);
// The diagram picture of a document (needs a build with the GUI; reports otherwise).
int run_diagram(const std::vector<std::string>& args);
int run_convert(const std::vector<std::string>& args);
// Almost-JSON written out as JSON.
int run_repair(const std::vector<std::string>& args);
// The nodes of a document that a JSONPath query selects.
int run_query(const std::vector<std::string>& args);
// Validation of documents against a JSON Schema.
int run_validate(const std::vector<std::string>& args);

// Contents of a file ("-" is standard input), or the reason it cannot be used as JSON text.
struct InputText {
    std::optional<std::string> bytes;
    std::string reason;  // set when !bytes
};
// Reads the file and checks that it is UTF-8 text.
InputText read_json_input(const std::string& path);

}  // namespace morvane::cli
