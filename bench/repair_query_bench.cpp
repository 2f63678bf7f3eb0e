// Repair and query figures, each next to its reference measured in the same run:
// - repairing a 10 MB document into a document value, against reading a valid document of the
//   same size (target: at most 3x), in this process and as `morvane-cli repair` against
//   `morvane-cli check`; once broken everywhere (unquoted keys, single-quoted strings, Python
//   literals, trailing commas, comments) and once here and there (a comment before each record);
// - `morvane-cli query` over a generated 100 MB document, against `morvane-cli check` on the same
//   file, both run as processes with their output thrown away (target: at most 1.5x), and the
//   query alone in this process over a 10 MB document (the query bar's budget is 200 ms).
// Options: --repair-mb=N (10), --query-mb=N (100); 0 skips those figures, --runs=N (5).
// Times are wall-clock, the best of the runs, the things compared taking turns run after run (the
// work in this process apart from the runs of the tool, whose forks would tax it).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "generate.h"
#include "json/reader.h"
#include "json/repair.h"
#include "json/writer.h"
#include "query/jsonpath.h"

namespace {

using morvane::json::Value;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best wall-clock time of each piece of work, the pieces taking turns run after run, so that
// a busy spell of a shared machine does not fall on one of them only.
std::vector<double> best_in_turns(int runs, const std::vector<std::function<void()>>& works) {
    std::vector<double> best(works.size(), 1e300);
    for (int i = 0; i < runs; ++i) {
        for (std::size_t w = 0; w < works.size(); ++w) {
            const double start = now();
            works[w]();
            best[w] = std::min(best[w], now() - start);
        }
    }
    return best;
}

// The document in the loose dialect people write by hand: keys without quotes, strings in single
// quotes, True/False/None, a trailing comma in every container, a comment before every record.
void write_loose(std::string& out, const Value& v, int depth) {
    switch (v.kind()) {
        case Value::Kind::Null:
            out += "None";
            return;
        case Value::Kind::Bool:
            out += v.as_bool() ? "True" : "False";
            return;
        case Value::Kind::String: {
            std::string quoted = morvane::json::write(v, {morvane::json::Layout::Compact});
            out += '\'';
            for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
                if (quoted[i] == '\'') {
                    out += "\\'";
                } else {
                    out += quoted[i];
                }
            }
            out += '\'';
            return;
        }
        case Value::Kind::Array:
            out += '[';
            for (const Value& item : v.as_array()) {
                if (depth == 1) {
                    out += "\n// record\n";
                }
                write_loose(out, item, depth + 1);
                out += ',';
            }
            out += ']';
            return;
        case Value::Kind::Object:
            out += '{';
            for (const morvane::json::Member& m : v.as_object()) {
                bool plain = !m.key.empty();
                for (char c : m.key) {
                    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_');
                }
                if (plain) {
                    out += m.key;
                } else {
                    out += morvane::json::write(Value(m.key), {morvane::json::Layout::Compact});
                }
                out += ": ";
                write_loose(out, m.value, depth + 1);
                out += ',';
            }
            out += '}';
            return;
        default:
            morvane::json::write_to(out, v, {morvane::json::Layout::Compact});
    }
}

int run_tool(const std::vector<std::string>& args) {
    std::vector<std::string> storage = {MORVANE_CLI};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t option(int argc, char** argv, const char* name, std::size_t fallback) {
    const std::size_t len = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, len) == 0 && argv[i][len] == '=') {
            return static_cast<std::size_t>(std::atol(argv[i] + len + 1));
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t repair_mb = option(argc, argv, "--repair-mb", 10);
    const std::size_t query_mb = option(argc, argv, "--query-mb", 100);
    const int runs = static_cast<int>(option(argc, argv, "--runs", 5));

    // Repair.
    if (repair_mb > 0) {
        const Value doc = *morvane::json::parse(morvane::bench::generate_document(repair_mb << 20, 7)).value;
        // Broken everywhere: every key, string and literal and every container needs a repair.
        std::string loose;
        write_loose(loose, doc, 0);
        // Broken here and there, as a file edited by hand: a comment before each record and a
        // trailing comma after the last one.
        // (Beautified text is about 2.5 times the compact one: a smaller document gives the same size.)
        const Value doc2 =
            *morvane::json::parse(morvane::bench::generate_document((repair_mb << 20) * 2 / 5, 7)).value;
        std::string edited = morvane::json::write(doc2, {morvane::json::Layout::Beautified});
        {
            std::string out;
            out.reserve(edited.size() + edited.size() / 8);
            std::size_t from = 0;
            for (std::size_t at = edited.find("\n        {\n", 0); at != std::string::npos;
                 at = edited.find("\n        {\n", from)) {
                out.append(edited, from, at - from);
                out += "\n        // a record";
                from = at;
                out.append(edited, from, 1);
                from += 1;
            }
            out.append(edited, from, std::string::npos);
            const std::size_t last = out.rfind("\n        }") + 10;
            edited = out.substr(0, last) + "," + out.substr(last);
        }
        const auto dir = std::filesystem::temp_directory_path();
        const auto put = [&](const char* name, const std::string& text) {
            const auto path = dir / name;
            std::ofstream(path, std::ios::binary) << text;
            return path.string();
        };
        struct Broken {
            const char* what;
            const Value* doc;
            std::string text;
            std::string file;
            std::string valid_file;
        };
        std::vector<Broken> cases = {
            {"broken everywhere", &doc, loose, put("morvane-repair-loose.json", loose), {}},
            {"edited by hand", &doc2, edited, put("morvane-repair-edited.json", edited), {}}};
        for (Broken& c : cases) {
            morvane::json::RepairResult check = morvane::json::repair(c.text);
            if (!check.ok() || *morvane::json::parse(*check.text).value != *c.doc) {
                std::fprintf(stderr, "%s: the repaired document differs from the one the text stands for\n",
                             c.what);
                return 1;
            }
            // A valid text of the same size.
            const std::string valid = morvane::bench::generate_document(c.text.size(), 7);
            c.valid_file =
                put(c.what[0] == 'b' ? "morvane-repair-valid-1.json" : "morvane-repair-valid-2.json", valid);
            // The work in this process takes turns on its own, apart from the runs of the tool: a
            // fork marks every page of this process copy-on-write, and whichever piece of work runs
            // next would pay a fault for each page of the heap it writes.
            const std::vector<double> in_process =
                best_in_turns(runs, {[&] {
                                         if (!morvane::json::parse(valid).ok()) {
                                             std::abort();
                                         }
                                     },
                                     [&] {
                                         auto repaired = morvane::json::repair(c.text);
                                         if (!morvane::json::parse(*repaired.text).ok()) {
                                             std::abort();
                                         }
                                     },
                                     [&] {
                                         if (!morvane::json::repair(c.text).ok()) {
                                             std::abort();
                                         }
                                     }});
            const std::vector<double> tool =
                best_in_turns(runs, {[&] {
                                         if (run_tool({"check", c.valid_file}) != 0) {
                                             std::abort();
                                         }
                                     },
                                     [&] {
                                         if (run_tool({"repair", "--compact", c.file}) != 0) {
                                             std::abort();
                                         }
                                     },
                                     [&] {
                                         if (run_tool({"format", "--compact", c.valid_file}) != 0) {
                                             std::abort();
                                         }
                                     }});
            const std::vector<double> t = {in_process[0], in_process[1], tool[0], tool[1], tool[2]};
            std::printf("repair, %s: %.1f MB, %zu repairs\n", c.what, c.text.size() / 1048576.0,
                        check.repairs.size());
            std::printf(
                "  in process: repair into a document %8.1f ms, reading a valid one %8.1f ms: %.2fx (target "
                "<= 3x)\n",
                t[1] * 1e3, t[0] * 1e3, t[1] / t[0]);
            std::printf("              of which the repair into text %8.1f ms\n", in_process[2] * 1e3);
            std::printf(
                "  morvane-cli repair --compact       %8.1f ms, check on a valid one %8.1f ms: %.2fx (target "
                "<= 3x)\n",
                t[3] * 1e3, t[2] * 1e3, t[3] / t[2]);
            std::printf(
                "                                                format --compact of it %8.1f ms: %.2fx\n\n",
                t[4] * 1e3, t[3] / t[4]);
        }
        for (const Broken& c : cases) {
            std::filesystem::remove(c.file);
            std::filesystem::remove(c.valid_file);
        }
    }

    // Query.
    if (query_mb > 0) {
        const std::string text = morvane::bench::generate_document(query_mb << 20, 11);
        const auto path = std::filesystem::temp_directory_path() / "morvane-query-bench.json";
        {
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        const std::vector<std::string> queries = {
            "$.records[?@.score > 99].id",
            "$..tags[0]",
            "$.records[?match(@.guid, '0.*') && @.active == true].name",
        };
        std::vector<std::function<void()>> works;
        works.push_back([&] {
            if (run_tool({"check", path.string()}) != 0) {
                std::abort();
            }
        });
        for (const std::string& q : queries) {
            works.push_back([&, q] {
                if (run_tool({"query", q, path.string()}) != 0) {
                    std::abort();
                }
            });
        }
        const std::vector<double> t = best_in_turns(runs, works);
        std::printf("query:  morvane-cli check on %.1f MB                  %8.1f ms\n",
                    text.size() / 1048576.0, t[0] * 1e3);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            std::printf("        morvane-cli query %-58s %8.1f ms  ratio %.2fx (target <= 1.5x)\n",
                        queries[i].c_str(), t[i + 1] * 1e3, t[i + 1] / t[0]);
        }
        std::filesystem::remove(path);

        // The query bar's budget, in this process, over 10 MB already read.
        const Value small = *morvane::json::parse(morvane::bench::generate_document(10 << 20, 13)).value;
        std::printf("\nquery in process over a 10 MB document (the query bar's budget is 200 ms):\n");
        for (const std::string& q : queries) {
            auto parsed = morvane::query::JsonPath::parse(q);
            const auto& query = std::get<morvane::query::JsonPath>(parsed);
            std::size_t found = 0;
            const double t = best_in_turns(runs, {[&] { found = query.select(small).size(); }})[0];
            std::printf("        %-58s %8.1f ms  (%zu matches)\n", q.c_str(), t * 1e3, found);
        }
    }
    return 0;
}
