// Runs the built morvane-cli with arguments and standard input, in a temporary folder of its own.
#pragma once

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

namespace morvane::test {

// Lets a test run the built tool as a child process and inspect what it left behind. Each test
// gets its own folder; run() writes the input there, starts the tool with its three standard
// streams bound to files, waits, and returns their contents with the exit status.
struct CliOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

class CliRun : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane-cli-run-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name only
        // after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed clean-up from throwing.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    static std::string slurp(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    static void put(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = dir_ / name;
        put(path, bytes);
        return path;
    }

    CliOutcome run(const std::vector<std::string>& args, const std::string& stdin_bytes = "") {
        const auto in = dir_ / ".stdin";
        const auto out = dir_ / ".stdout";
        const auto err = dir_ / ".stderr";
        put(in, stdin_bytes);
        std::vector<std::string> storage = {MORVANE_BINARY_DIR "/morvane-cli"};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers refer into storage, which must not grow after this loop starts.
        for (auto& a : storage) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int fd_in = open(in.c_str(), O_RDONLY);
            int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd_in, 0);
            dup2(fd_out, 1);
            dup2(fd_err, 2);
            execv(argv[0], argv.data());
            // Reached only when execv fails; _exit ends the child without running the test
            // program's exit handlers.
            _exit(127);
        }
        CliOutcome outcome;
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // A child ended by a signal has no exit status and is reported as -1.
        outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        outcome.out = slurp(out);
        outcome.err = slurp(err);
        return outcome;
    }

    std::filesystem::path dir_;
};

}  // namespace morvane::test
