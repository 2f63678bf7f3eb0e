// morvane-cli: the command-line companion of the editor, for scripts and CI pipelines.
#include "cli/commands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return morvane::cli::run(args);
}
