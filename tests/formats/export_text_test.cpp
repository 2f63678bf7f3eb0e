// The six text exports: exact texts for small documents, failures, and files read back by readers
// that are not ours (PyYAML, tomllib, ElementTree, cson-parser).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/external_readers.h"
#include "formats/export_display.h"
#include "formats/export_text.h"
#include "formats/export_xml.h"
#include "formats/export_yaml.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

namespace fs = std::filesystem;
using morvane::formats::ExportFormat;
using morvane::formats::ExportOptions;
using morvane::json::Value;

// EXPECT is used because ASSERT cannot leave a function that returns a value. After a bad parse
// the test is marked as failed and goes on with a null value, so the result is never read through
// an empty optional.
Value J(std::string_view text) {
    auto r = morvane::json::parse(text);
    EXPECT_TRUE(r.ok()) << text;
    return r.ok() ? *r.value : Value();
}

// Compact text gives two documents a form that compares as one string and prints readably when a
// check fails. Member order is kept, so documents that differ only in order count as different.
std::string show(const Value& value) {
    return morvane::json::write(value, {morvane::json::Layout::Compact});
}

// For exports that must succeed. The checks do not stop the test: a failed export is recorded here
// with its error, and the caller's own comparison then runs on whatever text came back.
std::string out(const Value& value, ExportFormat format, bool beautify = true, bool sort_keys = false) {
    ExportOptions options;
    options.beautify = beautify;
    options.sort_keys = sort_keys;
    auto r = morvane::formats::export_text(value, format, options);
    EXPECT_TRUE(r.ok()) << r.error;
    // Every exported text is UTF-8, whatever the document holds.
    EXPECT_TRUE(morvane::json::is_valid_utf8(r.text)) << r.text;
    return r.text;
}

// The counterpart of out for exports that must fail. It also requires the text to be empty, so a
// writer that gives up halfway may not hand back the part it had finished, and it checks the
// message as UTF-8 because messages quote keys from the document.
std::string failure(const Value& value, ExportFormat format, bool beautify = true) {
    ExportOptions options;
    options.beautify = beautify;
    auto r = morvane::formats::export_text(value, format, options);
    EXPECT_FALSE(r.ok()) << "unexpected success: " << r.text;
    EXPECT_TRUE(r.text.empty());
    EXPECT_TRUE(morvane::json::is_valid_utf8(r.error)) << r.error;
    return r.error;
}

// Gives each test that needs files a folder of its own, made before the test body and removed
// after it. The external readers work on files, so the round-trip tests are the ones that use it.
class TempDir : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morvane-export-XXXXXX").string();
        // mkdtemp replaces the six X characters in the buffer it is given, so the string must be
        // writable, and afterwards it holds the name of the folder that was made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not turn a passing test into a failing one.
        fs::remove_all(dir_, ec);
    }
    // The loops save under the same name again and again, so a path is good only until the next
    // save. Each pass therefore reads its file back before it writes another.
    fs::path save(const std::string& name, const std::string& text) {
        fs::path path = dir_ / name;
        morvane::test::write_file(path, text);
        return path;
    }
    fs::path dir_;
};

// A document that exercises quoting and escaping in every format: look-alikes of other YAML types,
// indicators, line breaks, controls, non-ASCII text, odd keys, empty containers, deep nesting.
const char* const kRich = R"({
  "name": "Morvane", "look-alikes": ["yes", "No", "ON", "off", "y", "n", "true", "False", "null", "Null", "~", "",
    "1", "-1", "+1", "017", "1_000", "0x1F", "0o17", "0b101", "1e3", "1.5", ".5", "1.", "-.inf", ".NaN", "NaN",
    "1:30", "190:20:30.15", "2001-12-14", "2001-12-14t21:59:43.10-05:00", "<<", "=", "-", "- item", "? q", "a: b",
    "# c", "a #b", "[x]", "{y}", "&anchor", "*alias", "!tag", "%dir", "@at", "`tick", "|", ">", "'", "\"",
    " lead", "trail ", "it's \"quoted\""],
  "multi": "line1\nline2\n", "tab": "a\tb", "cr": "a\rb", "ctrl": "\u0001\u001f\u007f", "nbsp": "a\u00a0b",
  "uni": "h\u00e9llo w\u00f6rld \u2713 \u4e2d\u6587 \ud83d\ude00", "backslash": "C:\\path\\n",
  "long": "a long line of words that goes on and on past the width at which the writers fold their lines, more",
  "int": 42, "neg": -7, "zero": 0, "float": 1.5, "small": 1e-05, "huge": 1e16, "negzero": -0.0, "third": 0.3333333333333333,
  "t": true, "f": false, "nan": NaN, "inf": Infinity, "minf": -Infinity,
  "nested": {"a": {"b": [1, 2, {"c": "x", "d": []}], "e": {}}, "1": "numeric key", "": "empty key", "yes": "key"},
  "list": [[], {}, [1, [2, [3]]], "x", {"k": {"l": [true]}}],
  "cl\u00e9 \u00e9": "non-ASCII key", "class": "keyword key", "with space": 1, "quote'key": 2, "dot.key": 3
})";

// ------------------------------------------------------------------------------------------
// Display texts (XML and CSV)

TEST(ExportDisplay, TextsOfValues) {
    // A string on its own is shown bare, but inside an array or object it is quoted and escaped in
    // the manner of Python's repr. Single quotes are the rule; "it's" gets double quotes because
    // it holds an apostrophe, and a text with both kinds goes back to single quotes with the
    // apostrophe escaped. The literals follow suit: True, None, nan.
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"("plain text")", "plain text"},
        {"42", "42"},
        {"-12345678901234567890123", "-12345678901234567890123"},
        {"1.0", "1.0"},
        {"0.5", "0.5"},
        {"1e-05", "1e-05"},
        {"0.0001", "0.0001"},
        {"1e16", "1e+16"},
        {"123456789012345.6", "123456789012345.6"},
        {"true", "True"},
        {"false", "False"},
        {"null", "None"},
        {"NaN", "nan"},
        {"-Infinity", "-inf"},
        {"[]", "[]"},
        {"[1, 2]", "[1, 2]"},
        {R"([true, null, 1.5, "a", []])", "[True, None, 1.5, 'a', []]"},
        {R"(["it's"])", R"(["it's"])"},
        {R"(["it's \"x\""])", R"(['it\'s "x"'])"},
        {R"(["back\\slash", "tab\t", "nl\n", "cr\r", "\u0001", "\u007f", "\u0085", "caf\u00e9"])",
         R"(['back\\slash', 'tab\t', 'nl\n', 'cr\r', '\x01', '\x7f', '\x85', 'café'])"},
        {R"([{"k": "v", "n": [1, {"x": null}]}, {}])", "[{'k': 'v', 'n': [1, {'x': None}]}, {}]"},
        {R"([["a", ["b"]]])", "[['a', ['b']]]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(morvane::formats::display_text(J(c.json)), c.text) << c.json;
    }
}

// ------------------------------------------------------------------------------------------
// JSON

TEST(ExportJson, LayoutsAndSortedKeys) {
    // Sorting reaches into nested objects, so y comes before z, and it leaves arrays in their
    // order. The key é comes last because U+00E9 is above the ASCII letters.
    const Value v = J(R"({"b": 1, "a": [1, 2], "é": {"z": null, "y": "ü"}})");
    EXPECT_EQ(out(v, ExportFormat::Json, false), R"({"b": 1, "a": [1, 2], "é": {"z": null, "y": "ü"}})");
    EXPECT_EQ(out(v, ExportFormat::Json, false, true),
              R"({"a": [1, 2], "b": 1, "é": {"y": "ü", "z": null}})");
    EXPECT_EQ(
        out(v, ExportFormat::Json, true, true),
        "{\n    \"a\": [\n        1,\n        2\n    ],\n    \"b\": 1,\n    \"é\": {\n        \"y\": \"ü\",\n"
        "        \"z\": null\n    }\n}");
}

// ------------------------------------------------------------------------------------------
// CSV

TEST(ExportCsv, RowsQuotingAndOrder) {
    // Nested objects are flattened into dotted key paths, one row for each value, while an array
    // fills a single cell with its display text. An empty object has no value to show and so gives
    // no row. Commas, double quotes and both kinds of line break make a field quoted; a semicolon
    // does not.
    const struct {
        const char* json;
        bool sort;
        const char* csv;
    } cases[] = {
        {R"({"b": 1, "a": [1, 2]})", false, "Key,Value\nb,1\na,\"[1, 2]\"\n"},
        {R"({"b": 1, "a": [1, 2]})", true, "Key,Value\na,\"[1, 2]\"\nb,1\n"},
        {R"({"x": {}})", false, "Key,Value\n"},
        {R"({"x": {"y": {"z": true}, "w": null}, "v": 1.0})", false,
         "Key,Value\nx.y.z,True\nx.w,None\nv,1.0\n"},
        {R"({"q": "say \"hi\"", "n": "a\nb", "r": "a\rb", "c": "a,b", "s": "semi;colon", "e": ""})", false,
         "Key,Value\nq,\"say \"\"hi\"\"\"\nn,\"a\nb\"\nr,\"a\rb\"\nc,\"a,b\"\ns,semi;colon\ne,\n"},
        {R"({"k,1": 1, "k\"2": 2})", false, "Key,Value\n\"k,1\",1\n\"k\"\"2\",2\n"},
        // Sorting compares whole key paths by code point and keeps the order of equal paths.
        {R"({"b": {"a": 1}, "a": {"z": 2, "b": 3}, "é": 4, "B": 5})", true,
         "Key,Value\nB,5\na.b,3\na.z,2\nb.a,1\né,4\n"},
        {R"({"a": {"b": 1}, "a.b": 2})", true, "Key,Value\na.b,1\na.b,2\n"},
    };
    for (const auto& c : cases) {
        // Both settings of beautify must give the same text, since CSV has only one layout here.
        EXPECT_EQ(out(J(c.json), ExportFormat::Csv, true, c.sort), c.csv) << c.json;
        EXPECT_EQ(out(J(c.json), ExportFormat::Csv, false, c.sort), c.csv) << c.json << " (beautify off)";
    }
}

TEST(ExportFailures, ValuesAFormatCannotHold) {
    for (const char* top : {"[1, 2]", "\"text\"", "3", "null"}) {
        // These three formats name what they hold by key, so an array, string, number or null at
        // the top is refused. The three formats in the next loop take any value there.
        for (ExportFormat format : {ExportFormat::Xml, ExportFormat::Csv, ExportFormat::Toml}) {
            EXPECT_NE(failure(J(top), format).find("needs an object at the top"), std::string::npos) << top;
        }
        for (ExportFormat format : {ExportFormat::Json, ExportFormat::Yaml, ExportFormat::Cson}) {
            EXPECT_FALSE(out(J(top), format).empty()) << top;
        }
    }
    // The message gives the path to the value, with dots between keys and array indexes from zero:
    // [1, null] under a.b has its null at a.b[1].
    EXPECT_EQ(failure(J(R"({"a": {"b": [1, null]}})"), ExportFormat::Toml),
              "TOML has no null value: \"a.b[1]\" is null");
    EXPECT_EQ(failure(J(R"({"n": null})"), ExportFormat::Toml, false),
              "TOML has no null value: \"n\" is null");
    // The largest signed 64-bit integer is 9223372036854775807, so this value is too big by one,
    // and the next case is too small by one. The edge case below shows that both limits themselves
    // are accepted.
    EXPECT_EQ(failure(J(R"({"big": 9223372036854775808})"), ExportFormat::Toml),
              "TOML integers are limited to 64 bits: \"big\" is 9223372036854775808");
    EXPECT_EQ(failure(J(R"({"small": [-9223372036854775809]})"), ExportFormat::Toml),
              "TOML integers are limited to 64 bits: \"small[0]\" is -9223372036854775809");
    EXPECT_EQ(out(J(R"({"edge": [9223372036854775807, -9223372036854775808]})"), ExportFormat::Toml, false),
              "edge = [\n    9223372036854775807,\n    -9223372036854775808\n]");
    // Keys that are not bare keys are quoted keys, whatever characters they hold.
    EXPECT_EQ(out(J(R"({"t": {"it's": 1, "tab\tkey": 2, "line\nbreak": 3}})"), ExportFormat::Toml, false),
              "[t]\n\"it's\" = 1\n\"line\\nbreak\" = 3\n\"tab\tkey\" = 2");
    EXPECT_EQ(out(J(R"({"it's ok": 1, "tab\tkey ": 2})"), ExportFormat::Toml, false),
              "\"it's ok\" = 1\n\"tab\tkey \" = 2");
    // A lone surrogate has no place in TOML or XML text; YAML and CSON escape it.
    const Value lone = J(R"({"s": "a\ud800b"})");
    // Each format meets the same lone surrogate: YAML and CSON have an escape for it and succeed,
    // while the others name the code point and the place where it stands.
    EXPECT_EQ(out(lone, ExportFormat::Yaml), "s: \"a\\uD800b\"\n");
    EXPECT_EQ(failure(lone, ExportFormat::Toml), "TOML cannot hold the lone surrogate U+D800 in \"s\"");
    EXPECT_EQ(failure(lone, ExportFormat::Xml),
              "the text of \"s\" holds the character U+D800, which XML cannot carry");
    EXPECT_EQ(out(lone, ExportFormat::Cson), "s: 'a\\ud800b'");
    // Neither can CSV, nor XML on one line, which otherwise write text as it is.
    EXPECT_EQ(failure(lone, ExportFormat::Xml, false),
              "the text of \"s\" holds the character U+D800, which XML cannot carry");
    EXPECT_EQ(failure(lone, ExportFormat::Csv),
              "CSV cannot hold the lone surrogate U+D800 in the value of \"s\"");
    // The bytes EF BF BD are U+FFFD, shown in place of the surrogate, because copying the key as
    // it is would make the message itself invalid UTF-8. The object below the key is flattened
    // first, so the path reads k, the replacement character, then .x.
    EXPECT_EQ(failure(J(R"({"k\udc00": {"x": 1}})"), ExportFormat::Csv),
              "CSV cannot hold the lone surrogate U+DC00 in the key of \"k\xEF\xBF\xBD.x\"");
    EXPECT_EQ(failure(J(R"({"k\udc00": 1})"), ExportFormat::Xml, false),
              "the key \"k\xEF\xBF\xBD\" holds the character U+DC00, which XML cannot carry");
}

// Lone surrogates anywhere (values, keys, inside arrays shown as text, nested) in every format and
// every option: the text is UTF-8, or the export fails with a message that is.
TEST(ExportFailures, EveryExportedTextIsUtf8) {
    // The surrogates stand at the start, middle and end of strings, in top-level and nested keys,
    // and in arrays that some formats show as text. The last document holds a proper pair, to be
    // kept apart from the lone ones.
    const char* const documents[] = {
        R"({"a": "\ud800"})",
        R"({"a": "x\udfffy", "b": ["\ud800", {"k": "\udbff"}]})",
        R"({"\ud800": 1})",
        R"({"n": {"\udc00k": {"m": "v\ud800"}}, "list": [[1, "\ud83d"]]})",
        R"({"ok": "\ud83d\ude00 fine"})",
    };
    const ExportFormat formats[] = {ExportFormat::Json, ExportFormat::Yaml, ExportFormat::Xml,
                                    ExportFormat::Csv,  ExportFormat::Cson, ExportFormat::Toml};
    for (const char* text : documents) {
        const Value doc = J(text);
        for (ExportFormat format : formats) {
            for (bool beautify : {true, false}) {
                for (bool sort_keys : {true, false}) {
                    ExportOptions options;
                    options.beautify = beautify;
                    options.sort_keys = sort_keys;
                    // This calls export_text directly because either outcome is allowed here,
                    // whereas out and failure each insist on one.
                    const auto r = morvane::formats::export_text(doc, format, options);
                    const std::string where = std::string(text) + " as " +
                                              std::string(morvane::formats::export_format_name(format)) +
                                              (beautify ? " beautified" : "") + (sort_keys ? " sorted" : "");
                    EXPECT_TRUE(morvane::json::is_valid_utf8(r.text)) << where;
                    EXPECT_TRUE(morvane::json::is_valid_utf8(r.error)) << where;
                    // A refusal must explain itself: a failed export with an empty message would
                    // pass the two UTF-8 checks above unnoticed.
                    EXPECT_TRUE(r.ok() || !r.error.empty()) << where;
                }
            }
        }
    }
    // A pair of surrogates is one character, written as itself everywhere.
    EXPECT_EQ(out(J(R"({"ok": "\ud83d\ude00 fine"})"), ExportFormat::Csv),
              "Key,Value\nok,\xF0\x9F\x98\x80 fine\n");
}

// ------------------------------------------------------------------------------------------
// XML

TEST(ExportXml, OneLineAndBeautified) {
    const Value v =
        J(R"({"x": {"y": true, "z": null}, "s": "a<b & c>", "e": "", "o": {}, "l": [1, "two"], "f": 0.5})");
    // One line has no XML declaration and writes empty elements with a space before the slash; the
    // beautified text below has the declaration and leaves the space out. An empty string and an
    // empty object look the same in both, and the array becomes the text of a single element.
    EXPECT_EQ(out(v, ExportFormat::Xml, false),
              "<root><x><y>True</y><z>None</z></x><s>a&lt;b &amp; c&gt;</s><e /><o /><l>[1, "
              "'two']</l><f>0.5</f></root>");
    EXPECT_EQ(out(v, ExportFormat::Xml, true, true),  // Sort keys changes nothing
              "<?xml version=\"1.0\"?>\n<root>\n  <x>\n    <y>True</y>\n    <z>None</z>\n  </x>\n"
              "  <s>a&lt;b &amp; c&gt;</s>\n  <e/>\n  <o/>\n  <l>[1, 'two']</l>\n  <f>0.5</f>\n</root>\n");
    EXPECT_EQ(
        out(J(R"({"a": {"b": {"c": "deep"}}})"), ExportFormat::Xml),
        "<?xml version=\"1.0\"?>\n<root>\n  <a>\n    <b>\n      <c>deep</c>\n    </b>\n  </a>\n</root>\n");
}

TEST(ExportXml, KeysThatAreNotElementNames) {
    // A name may start with a letter or underscore, non-ASCII letters included; digits, hyphens
    // and dots may only follow. The colon is refused although XML uses it, since it would mark a
    // namespace prefix.
    const struct {
        const char* key;
        bool valid;
    } names[] = {
        {"a", true},
        {"_x", true},
        {"a-b.c9", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xE4\xB8\xAD", true},
        {"", false},
        {"1abc", false},
        {"-a", false},
        {".a", false},
        {"a b", false},
        {"a<b", false},
        {"a:b", false},
        {"a&b", false},
        {"a\"b", false},
        {"a/b", false},
        {"\xC3\x97", false},  // U+00D7, the multiplication sign
    };
    for (const auto& n : names) {
        EXPECT_EQ(morvane::formats::is_xml_element_name(n.key), n.valid) << n.key;
        // The bad key comes after a good one, so the export has already met a valid member by the
        // time it must refuse, and the text must still hold nothing.
        morvane::json::Object object;
        object.set("ok", Value(1));
        object.set(n.key, Value("v"));
        const Value v(std::move(object));
        ExportOptions options;
        // The options are left at their defaults, which beautify. That layout checks names, so it
        // is the one expected to fail here.
        auto pretty = morvane::formats::export_text(v, ExportFormat::Xml, options);
        EXPECT_EQ(pretty.ok(), n.valid) << n.key;
        if (!n.valid) {
            EXPECT_EQ(pretty.error, "the key \"" + std::string(n.key) + "\" is not a valid XML element name");
            // On one line the name is written as it is, and the malformed text can still be exported.
            EXPECT_EQ(out(v, ExportFormat::Xml, false),
                      "<root><ok>1</ok><" + std::string(n.key) + ">v</" + std::string(n.key) + "></root>");
        }
    }
    // XML 1.0 has no way to carry U+0007, not even as a character reference, so the export has to
    // refuse it instead of escaping it.
    EXPECT_EQ(failure(J(R"({"c": "bell\u0007"})"), ExportFormat::Xml),
              "the text of \"c\" holds the character U+0007, which XML cannot carry");
}

// ------------------------------------------------------------------------------------------
// YAML

TEST(ExportYaml, PlainOnlyWhereItReadsBackAsTheString) {
    // Written without quotes, these strings would come back as null, a boolean, a number, a date
    // or another special value under YAML 1.1 rules. 1:30, for example, is a base-60 integer
    // there, and yes is true. A true result means that the string needs quotes.
    for (const char* s : {"",           "~",
                          "null",       "Null",
                          "NULL",       "yes",
                          "No",         "ON",
                          "off",        "y",
                          "N",          "true",
                          "False",      "1",
                          "-1",         "+1",
                          "0",          "017",
                          "1_000",      "0x1F",
                          "0o17",       "0b101",
                          "1e3",        "1.5",
                          ".5",         "1.",
                          "-.inf",      ".NaN",
                          "1:30",       "190:20:30.15",
                          "2001-12-14", "2001-12-14t21:59:43.10-05:00",
                          "<<",         "=",
                          "."}) {
        EXPECT_TRUE(morvane::formats::yaml_plain_reads_as_other_type(s)) << s;
    }
    // Near misses that stay strings when plain: NaN lacks the leading dot that YAML wants, and "12
    // Main Street" only starts like a number. The answer is about types alone, so "-" gives false
    // even though it is also an indicator in YAML's syntax.
    for (const char* s : {"yes please", "hello", "1 2", "12 Main Street", "on the road", "NaN", "Infinity",
                          "nulls", "Yes!", "a1", "x:1", "-", "1 Jan"}) {
        EXPECT_FALSE(morvane::formats::yaml_plain_reads_as_other_type(s)) << s;
    }
}

TEST(ExportYaml, BlockAndFlowLayouts) {
    const Value v =
        J(R"({"b": 1, "a": [1, 2], "m": {"k": "v", "l": [{"x": 1.0, "y": null}], "e": {}, "f": []},
                         "q": "yes", "t": true, "big": 123456789012345678901, "e16": 1e16, "u": "häagen ✓"})");
    // Keys follow the same rule as values, so y is quoted as a key. Lists under a key are not
    // indented any further than the key. 1e16 becomes 1.0e+16 because YAML 1.1 readers take a
    // float with an exponent only with a dot and a signed exponent; without them it would read
    // back as a string.
    EXPECT_EQ(out(v, ExportFormat::Yaml),
              "b: 1\na:\n- 1\n- 2\nm:\n  k: v\n  l:\n  - x: 1.0\n    'y': null\n  e: {}\n  f: []\nq: "
              "'yes'\nt: true\n"
              "big: 123456789012345678901\ne16: 1.0e+16\nu: häagen ✓\n");
    // The flow layout is not strictly one line: a long text is broken after a comma and goes on
    // with an indent of two spaces.
    EXPECT_EQ(out(v, ExportFormat::Yaml, false),
              "{b: 1, a: [1, 2], m: {k: v, l: [{x: 1.0, 'y': null}], e: {}, f: []}, q: 'yes', t: true,\n"
              "  big: 123456789012345678901, e16: 1.0e+16, u: häagen ✓}\n");
    // Sorting also reaches objects inside arrays, so y comes before z within the list item.
    EXPECT_EQ(out(J(R"({"b": {"d": 1, "c": 2}, "a": [{"z": 1, "y": 2}]})"), ExportFormat::Yaml, true, true),
              "a:\n- 'y': 2\n  z: 1\nb:\n  c: 2\n  d: 1\n");
    EXPECT_EQ(out(J("[1, [2, 3], {}]"), ExportFormat::Yaml), "- 1\n- - 2\n  - 3\n- {}\n");
    // Characters above U+FFFF as themselves, in keys and values, block and flow.
    EXPECT_EQ(out(J(R"({"k\ud83d\ude00": "smile \ud83d\ude00 \ud83c\udf89", "m": "yes \ud83d\ude00"})"),
                  ExportFormat::Yaml),
              "k\xF0\x9F\x98\x80: smile \xF0\x9F\x98\x80 \xF0\x9F\x8E\x89\nm: yes \xF0\x9F\x98\x80\n");
    EXPECT_EQ(out(J(R"(["\ud83d\ude00"])"), ExportFormat::Yaml, false), "[\xF0\x9F\x98\x80]\n");
    // A document that holds private-use characters itself keeps the escapes, which read back alike.
    EXPECT_EQ(out(J(R"(["\ue000", "\ud83d\ude00"])"), ExportFormat::Yaml),
              "- \xEE\x80\x80\n- \"\\U0001F600\"\n");
}

TEST_F(TempDir, YamlReadsBackAsTheSameValue) {
    // A missing reader fails the test instead of skipping it, so a machine without the readers
    // cannot report a pass.
    ASSERT_TRUE(morvane::test::python_has("yaml")) << "scripts/setup installs the reference readers";
    const Value rich = J(kRich);
    for (bool beautify : {true, false}) {
        for (bool sort : {false, true}) {
            // All four combinations of layout and order are read back, since block and flow texts
            // have different rules about what must be quoted.
            const fs::path file = save("doc.yaml", out(rich, ExportFormat::Yaml, beautify, sort));
            auto back = morvane::test::read_yaml_file(file);
            ASSERT_TRUE(back);
            // With sorted keys the reader's dictionary follows the file's order.
            const morvane::json::WriteOptions compact{morvane::json::Layout::Compact, false, sort};
            // The values are compared as written text because the document holds NaN, which as a
            // number does not equal even itself. Both sides use the same options, so member order
            // counts too, except where sorting levels it.
            EXPECT_EQ(morvane::json::write(*back, compact), morvane::json::write(rich, compact))
                << "beautify " << beautify << " sort " << sort << "\n"
                << morvane::test::read_file(file);
        }
    }
    // Values that are not objects at the top, among them strings that need quotes and one that
    // does not, must come back with their type intact.
    for (const char* top : {"[1, \"yes\", null]", "\"1:30\"", "\"plain\"", "null", "12"}) {
        auto back = morvane::test::read_yaml_file(save("top.yaml", out(J(top), ExportFormat::Yaml)));
        ASSERT_TRUE(back);
        EXPECT_EQ(show(*back), show(J(top)));
    }
}

// ------------------------------------------------------------------------------------------
// CSON

TEST(ExportCson, IndentedAndCompactLayouts) {
    const Value v =
        J(R"({"a": 1, "b c": "it's", "n": {"x": [1, {"y": null}], "e": {}}, "l": [], "class": 0.5})");
    // An object at the top has no braces, but one inside an array needs them to mark where it
    // starts and ends. Array items are parted by line breaks instead of commas. "b c" is quoted
    // for its space and class because it is a keyword.
    EXPECT_EQ(
        out(v, ExportFormat::Cson),
        "a: 1\n'b c': 'it\\'s'\nn:\n    x: [\n        1\n        {\n            y: null\n        }\n    ]\n"
        "    e: {}\nl: []\n'class': 0.5");
    EXPECT_EQ(out(v, ExportFormat::Cson, false),
              "{a:1,'b c':'it\\'s',n:{x:[1,{y:null}],e:{}},l:[],'class':0.5}");
    // CSON has no literals for these numbers, so they are written as divisions that evaluate to
    // them: 0/0 for NaN and -1/0 for negative infinity.
    EXPECT_EQ(
        out(J(R"([[1], {"k": "line\nbreak\\"}, NaN, -Infinity])"), ExportFormat::Cson),
        "[\n    [\n        1\n    ]\n    {\n        k: 'line\\nbreak\\\\'\n    }\n    0/0\n    -1/0\n]");
    // Without braces an empty object at the top would leave no text at all.
    EXPECT_EQ(out(J("{}"), ExportFormat::Cson), "{}");
}

TEST_F(TempDir, CsonReadsBackAsTheSameValue) {
    const auto reader = morvane::test::cson_reader_folder();
    // The folder is dereferenced in each read below, so the test must stop here if there is none.
    ASSERT_TRUE(reader) << "scripts/setup installs the reference readers";
    const Value rich = J(kRich);
    for (bool beautify : {true, false}) {
        const fs::path file = save("doc.cson", out(rich, ExportFormat::Cson, beautify));
        auto back = morvane::test::read_cson_file(*reader, file);
        ASSERT_TRUE(back);
        // What comes back has been through JavaScript, where 1 and 1.0 are the same number and a
        // key such as "1" moves ahead of the others in its object. The comparison goes through
        // same_as_js instead of matching written texts as the YAML test does.
        EXPECT_TRUE(morvane::test::same_as_js(rich, *back)) << morvane::test::read_file(file);
    }
    // Small documents with their own traps: an empty object inside nested arrays, a top-level
    // string, negative zero, and U+2028, which JavaScript treats as a line break.
    for (const char* top : {R"([{"a": [{}]}, [], "x\u2028y"])", "\"plain\"", "-0.0", "{}", "[]"}) {
        for (bool beautify : {true, false}) {
            auto back = morvane::test::read_cson_file(
                *reader, save("top.cson", out(J(top), ExportFormat::Cson, beautify)));
            ASSERT_TRUE(back);
            EXPECT_TRUE(morvane::test::same_as_js(J(top), *back)) << top;
        }
    }
}

// ------------------------------------------------------------------------------------------
// TOML

TEST(ExportToml, BlankLinesWhenBeautified) {
    const Value v = J(R"({"title": "T", "owner": {"name": "N", "tags": ["a", "b"]}, "x": 1})");
    const std::string plain = out(v, ExportFormat::Toml, false);
    // x comes after owner in the document but is written before it: under the [owner] header it
    // would be read as part of that table.
    EXPECT_EQ(plain, "title = \"T\"\nx = 1\n\n[owner]\nname = \"N\"\ntags = [ \"a\", \"b\" ]");
    // A line with text gains a blank line after it, and a blank line already there is not doubled.
    // One line break thus becomes two and the two before [owner] become three, while the last line
    // gains nothing.
    EXPECT_EQ(out(v, ExportFormat::Toml, true, true),
              "title = \"T\"\n\nx = 1\n\n\n[owner]\n\nname = \"N\"\n\ntags = [ \"a\", \"b\" ]");
    // Line breaks inside strings are escaped, so the added blank lines never change a string.
    EXPECT_EQ(out(J(R"({"s": "one\ntwo\n\nthree"})"), ExportFormat::Toml), "s = \"one\\ntwo\\n\\nthree\"");
}

TEST_F(TempDir, TomlReadsBackAsTheSameValue) {
    ASSERT_TRUE(morvane::test::python_has("tomllib")) << "scripts/setup installs the reference readers";
    Value rich = J(kRich);                             // no nulls, no integers beyond 64 bits
    // The document holds NaN and infinities, and together with those a key with an apostrophe is
    // refused, so the key has to go before the export. It is tested in the second document, which
    // has only finite numbers.
    ASSERT_TRUE(rich.as_object().erase("quote'key"));  // see below
    // Keys that are quoted keys, with the characters a basic string escapes or keeps. (With a
    // non-finite number in the document, only toml++ writes it, and it would write these keys bare:
    // such a document is refused instead.)
    Value keys = J(R"({"it's": 1, "tab\tkey": 2, "line\nbreak": {"a'b": [1, 2]}, "quote'key": 2})");
    // One NaN is enough to have "it's" refused as a key; without it the same key is written in
    // quotes, as the second document shows.
    EXPECT_NE(failure(J(R"({"it's": 1, "n": NaN})"), ExportFormat::Toml).find("cannot write the key"),
              std::string::npos);
    for (const Value& document : {rich, keys})
        for (bool beautify : {true, false}) {
            const fs::path file = save("doc.toml", out(document, ExportFormat::Toml, beautify));
            auto back = morvane::test::read_toml_file(file);
            ASSERT_TRUE(back);
            // TOML tables come out in key order: compare the values, not the order of members.
            EXPECT_EQ(morvane::json::write(*back, {morvane::json::Layout::Compact, false, true}),
                      morvane::json::write(document, {morvane::json::Layout::Compact, false, true}))
                << morvane::test::read_file(file);
        }
}

// ------------------------------------------------------------------------------------------
// XML read back

// [tag, text, [children]] as ElementTree reports it.
Value element(const std::string& tag, const Value& value) {
    morvane::json::Array children;
    std::string text;
    // An object becomes child elements and has no text of its own; any other value, arrays
    // included, becomes text without children. An empty object and an empty string therefore
    // expect the same element, just as the export writes them alike.
    if (value.is_object()) {
        for (const auto& member : value.as_object()) {
            children.push_back(element(member.key, member.value));
        }
    } else {
        // The expected text comes from the exporter's own function, so this comparison proves
        // structure and escaping, not the display texts themselves; those are pinned by literals
        // in ExportDisplay.
        text = morvane::formats::display_text(value);
    }
    return Value(morvane::json::Array{Value(tag), Value(text), Value(std::move(children))});
}

TEST_F(TempDir, XmlReadsBackAsTheSameElements) {
    ASSERT_TRUE(morvane::test::python_has("xml.etree.ElementTree"))
        << "scripts/setup installs the reference readers";
    // The carriage return in multi is the hard case: XML parsers turn a literal \r\n into \n, so
    // the string comes back whole only if the writer emits the \r as a character reference.
    const Value doc =
        J(R"({"name": "Morvane", "text": "a < b && c > d \"q\" 'a'", "multi": "line1\r\nline2\n\ttab",
        "uni": "h\u00e9llo \u4e2d\u6587 \ud83d\ude00", "n": null, "t": true, "num": [1, 2.5, {"k": "v"}],
        "nested": {"a": {"b": {"c": 1e16}}, "empty": {}, "blank": ""}, "\u00e9t\u00e9": 1, "a-b.c": 2})");
    for (bool beautify : {true, false}) {
        const fs::path file = save("doc.xml", out(doc, ExportFormat::Xml, beautify));
        auto back = morvane::test::read_xml_file(file);
        ASSERT_TRUE(back);
        // The element tree holds only strings and arrays, so the values can be compared directly,
        // without going through written text.
        EXPECT_EQ(*back, element("root", doc)) << morvane::test::read_file(file);
    }
}

}  // namespace
