// Reading exported files back with readers that are not ours: PyYAML and tomllib (python3),
// ElementTree (python3's expat) and cson-parser (node). Each reader prints what it read as JSON,
// which our reader turns into a value for comparison. Header-only, so that the core test folders
// can use it without the widget support library.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "json/reader.h"
#include "json/writer.h"

#ifndef MORVANE_BINARY_DIR
#define MORVANE_BINARY_DIR "."
#endif

namespace morvane {

namespace test {

// Runs a shell command; its standard output, or nullopt when it ends with a failure status (the
// standard error then goes to the test log).
inline std::optional<std::string> capture(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    if (status != 0) {
        return std::nullopt;
    }
    return out;
}

inline std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

inline bool python_has(const char* modules) {
    return std::system(("python3 -c 'import " + std::string(modules) + "' >/dev/null 2>&1").c_str()) == 0;
}

// A reader's output as a value; fails the test when the reader fails or prints no JSON.
inline std::optional<json::Value> read_back(const std::string& command) {
    const std::optional<std::string> out = capture(command);
    if (!out) {
        ADD_FAILURE() << "the reader failed: " << command;
        return std::nullopt;
    }
    json::ParseResult parsed = json::parse(*out);
    if (!parsed.ok()) {
        ADD_FAILURE() << "the reader printed no JSON: " << *out;
        return std::nullopt;
    }
    return std::move(parsed.value);
}

// YAML through PyYAML's safe loader (YAML 1.1 typing).
inline std::optional<json::Value> read_yaml_file(const std::filesystem::path& file) {
    return read_back(
        "python3 -c 'import sys, json, yaml; "
        "print(json.dumps(yaml.safe_load(open(sys.argv[1], encoding=\"utf-8\")), ensure_ascii=False))' " +
        shell_quote(file.string()));
}

// TOML through python's tomllib.
inline std::optional<json::Value> read_toml_file(const std::filesystem::path& file) {
    return read_back(
        "python3 -c 'import sys, json, tomllib; "
        "print(json.dumps(tomllib.load(open(sys.argv[1], \"rb\")), ensure_ascii=False))' " +
        shell_quote(file.string()));
}

// XML through ElementTree: each element as [tag, text, [children]], the text of an element with
// children left out (it is only the indentation).
inline std::optional<json::Value> read_xml_file(const std::filesystem::path& file) {
    return read_back(
        "python3 -c 'import sys, json, xml.etree.ElementTree as ET\n"
        "def walk(e): return [e.tag, \"\" if len(e) else (e.text or \"\"), [walk(c) for c in e]]\n"
        "print(json.dumps(walk(ET.parse(sys.argv[1]).getroot()), ensure_ascii=False))' " +
        shell_quote(file.string()));
}

// The folder holding node_modules/cson-parser, installed at its pinned version by scripts/setup;
// nullopt when it is not there. Tests never install it themselves.
inline std::optional<std::filesystem::path> cson_reader_folder() {
    const std::filesystem::path folder =
        std::filesystem::path(MORVANE_SOURCE_DIR) / "tests" / "support" / "cson-reader";
    if (!std::filesystem::exists(folder / "node_modules" / "cson-parser" / "package.json") ||
        std::system("node --version >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    return folder;
}

// CSON through cson-parser. JavaScript has one kind of number, so every number comes back as the
// text "num:" and its JavaScript form ("num:-0", "num:NaN", "num:1e+21"); compare with same_as_js.
inline std::optional<json::Value> read_cson_file(const std::filesystem::path& folder,
                                                 const std::filesystem::path& file) {
    const std::string script =
        "const CSON = require('cson-parser'); const fs = require('fs');"
        "const v = CSON.parse(fs.readFileSync(process.argv[1], 'utf8'));"
        "process.stdout.write(JSON.stringify(v, (k, x) => typeof x === 'number' ? "
        "'num:' + (Object.is(x, -0) ? '-0' : String(x)) : x));";
    return read_back("NODE_PATH=" + shell_quote((folder / "node_modules").string()) + " node -e " +
                     shell_quote(script) + " " + shell_quote(file.string()));
}

// Whether a value read back by cson-parser is the value that was written, numbers compared as the
// doubles JavaScript holds.
inline ::testing::AssertionResult same_as_js(const json::Value& expected, const json::Value& got,
                                             const std::string& where = "$") {
    using Kind = json::Value::Kind;
    if (expected.is_number()) {
        const std::string text = got.is_string() ? got.as_string() : std::string();
        if (text.rfind("num:", 0) != 0) {
            return ::testing::AssertionFailure() << where << ": expected a number, got " << json::write(got);
        }
        const double read = std::strtod(text.c_str() + 4, nullptr);
        const double want = expected.is_double() ? expected.as_double()
                            : expected.integer_fits_int64()
                                ? static_cast<double>(expected.as_int64())
                                : std::strtod(expected.integer_text().c_str(), nullptr);
        const bool same = (std::isnan(want) && std::isnan(read)) ||
                          (want == read && std::signbit(want) == std::signbit(read));
        return same ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure()
                          << where << ": " << json::write(expected) << " read as " << text;
    }
    if (expected.kind() != got.kind()) {
        return ::testing::AssertionFailure()
               << where << ": " << json::write(expected) << " read as " << json::write(got);
    }
    if (expected.kind() == Kind::Array) {
        const auto& a = expected.as_array();
        const auto& b = got.as_array();
        if (a.size() != b.size()) {
            return ::testing::AssertionFailure()
                   << where << ": list length " << a.size() << " read as " << b.size();
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (auto r = same_as_js(a[i], b[i], where + "[" + std::to_string(i) + "]"); !r) {
                return r;
            }
        }
        return ::testing::AssertionSuccess();
    }
    if (expected.kind() == Kind::Object) {
        const auto& a = expected.as_object();
        const auto& b = got.as_object();
        if (a.size() != b.size()) {
            return ::testing::AssertionFailure()
                   << where << ": " << a.size() << " members read as " << b.size();
        }
        for (const auto& member : a) {
            const json::Value* other = b.find(member.key);
            if (!other) {
                return ::testing::AssertionFailure() << where << ": member \"" << member.key << "\" missing";
            }
            if (auto r = same_as_js(member.value, *other, where + "." + member.key); !r) {
                return r;
            }
        }
        return ::testing::AssertionSuccess();
    }
    return expected == got ? ::testing::AssertionSuccess()
                           : ::testing::AssertionFailure()
                                 << where << ": " << json::write(expected) << " read as " << json::write(got);
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace test

}  // namespace morvane
