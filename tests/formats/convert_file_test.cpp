// Converting files by extension, and writing the converted document through QSaveFile.
#include "formats/convert.h"

#include "../support/json_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

using morvane::formats::conversion_extension;
using morvane::formats::convert_to_json;
using morvane::formats::json_path_for;
using morvane::formats::write_json_file;
using morvane::test::J;
using morvane::test::show;

// The ASSERT leaves only this helper, not the calling test, which goes on with the failure
// recorded. The file is closed when it goes out of scope, so the bytes are on disk before a
// converter opens the path.
void put(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The marker text keeps a file that cannot be opened from looking like an empty one in a
// comparison.
std::string slurp(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll().toStdString();
}

TEST(ConvertFile, PicksTheConverterByExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        std::string bytes;
        const char* json;
    } cases[] = {
        {"a.xml", "<r><v>1</v></r>", R"({"r":{"v":"1"}})"},
        {"b.XML", "<r/>", R"({"r":null})"},
        {"c.yml", "v: yes", R"({"v":true})"},
        {"d.Yaml", "- 1", "[1]"},
        {"e.csv", "name;age\nAnn;31\n", R"([{"name":"Ann","age":"31"}])"},
        {"f.tar.csv", "x\n1\n", R"([{"x":"1"}])"},
        // The same text under another extension is read by that format's rules.
        {"g.yaml", "name;age\nAnn;31\n", R"("name;age Ann;31")"},
        {"h.yaml", "", "null"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        put(path, c.bytes);
        auto result = convert_to_json(path);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error;
        EXPECT_EQ(show(*result.value), show(J(c.json))) << c.name;
        EXPECT_EQ(slurp(path), c.bytes) << "the source must stay as it was";
    }
    // Any other extension gives null without reading.
    auto other = convert_to_json(dir.filePath("missing.txt"), ".txt");
    // The path names a file that was never created, so success with null shows that the extension
    // given as the second argument decides before anything is opened.
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(other.value->is_null());
}

TEST(ConvertFile, ReadingFailures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The byte E9 opens a three-byte UTF-8 sequence, but a "<" follows it, so the text cannot be
    // decoded.
    put(dir.filePath("latin1.xml"), "<r>caf\xE9</r>");
    put(dir.filePath("bad.yaml"), "a: [");
    // The folder's name ends in .csv, so it gets past the choice by extension and fails only when
    // it is to be read.
    QDir(dir.path()).mkdir("folder.csv");
    const struct {
        QString path;
        const char* expected;
    } cases[] = {
        {dir.filePath("latin1.xml"), "not valid UTF-8"},
        {dir.filePath("missing.csv"), "cannot read"},
        {dir.filePath("folder.csv"), "folder"},
        {dir.filePath("bad.yaml"), "did not find expected node content"},
    };
    for (const auto& c : cases) {
        auto result = convert_to_json(c.path);
        ASSERT_FALSE(result.ok()) << c.path.toStdString();
        EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
    }
}

TEST(ConvertFile, ExtensionsAndProposedNames) {
    // The extension is the part from the last dot of the file name, in lower case. Dots in folder
    // names do not count, and a name such as .yaml is all extension.
    EXPECT_EQ(conversion_extension("/a/b/Data.CSV"), ".csv");
    EXPECT_EQ(conversion_extension("/a.b/file"), "");
    EXPECT_EQ(conversion_extension("x.tar.YML"), ".yml");
    EXPECT_EQ(conversion_extension(".yaml"), ".yaml");
    // Only the last extension is replaced, so archive.tar.csv keeps its .tar, and the case of the
    // remaining name stays. A name without an extension gets .json appended.
    EXPECT_EQ(json_path_for("/home/u/data.xml"), "/home/u/data.json");
    EXPECT_EQ(json_path_for("/home/u/DATA.Yaml"), "/home/u/DATA.json");
    EXPECT_EQ(json_path_for("/home/u.v/archive.tar.csv"), "/home/u.v/archive.tar.json");
    EXPECT_EQ(json_path_for("/home/u.v/noext"), "/home/u.v/noext.json");
}

TEST(ConvertFile, WritesBeautifiedJsonThroughASaveFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("out.json");
    auto value = J(R"({"a":[1,{"b":"\u00e9"}],"c":{}})");
    ASSERT_FALSE(write_json_file(target, value).has_value());
    EXPECT_EQ(slurp(target),
              "{\n    \"a\": [\n        1,\n        {\n            \"b\": \"\xC3\xA9\"\n        }\n    ],\n"
              "    \"c\": {}\n}");
    // The second write goes to the same target, so the short text must replace the longer one
    // completely.
    ASSERT_FALSE(write_json_file(target, morvane::json::Value()).has_value());
    EXPECT_EQ(slurp(target), "null");

    // A target that cannot be written: a description, and nothing changes on disk.
    put(dir.filePath("plain"), "file");
    // A regular file stands where the path needs a folder, so the write fails whatever rights the
    // user running the test has.
    auto error = write_json_file(dir.filePath("plain/out.json"), value);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("cannot write"), std::string::npos) << *error;
    EXPECT_EQ(slurp(dir.filePath("plain")), "file");
    // The two files are out.json and plain: neither the good writes nor the failed one may leave a
    // temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
}

}  // namespace
