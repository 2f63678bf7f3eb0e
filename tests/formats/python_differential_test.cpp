// Differential tests of the converters against Python's own readers on generated documents:
// PyYAML's safe loader (YAML 1.1 resolver), xmltodict, and the csv module given the dialect the
// generator wrote the file in (our detector has to find it). The generators stay where both sides mean the
// same thing (for instance no repeated anchor names, which PyYAML refuses, and no keys that Python would
// merge, such as 1 and true). Skipped when python3 or one of its modules is missing.
#include "formats/convert.h"
#include "formats/csv_import.h"
#include "json/reader.h"
#include "json/writer.h"

#include "../support/json_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using morvane::json::Array;
using morvane::json::Object;
using morvane::json::Value;
using morvane::test::show;

// The script answers each case with one line in out.txt. json.dumps with ensure_ascii escapes line
// breaks and non-ASCII characters, so a multi-line text still fits on its line and the answers can
// be split at newlines. An exception is caught per case and becomes an "E" line, so a refused
// document does not end the run. For CSV, newline="" keeps "\r\n" inside quoted fields as written.
const char* const kScript = R"PY(
import csv, io, json, sys
import yaml, xmltodict
cases = json.load(open(sys.argv[1], encoding="utf-8"))
Loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)
with open(sys.argv[2], "w", encoding="ascii") as out:
    for case in cases:
        kind, text = case["kind"], case["text"]
        try:
            if kind == "yaml":
                value = yaml.load(text, Loader=Loader)
            elif kind == "xml":
                value = xmltodict.parse(text)
            elif kind == "csv-rows":
                d = case["dialect"]
                value = list(csv.reader(io.StringIO(text, newline=""), delimiter=d["delimiter"],
                                        quotechar=d["quote"], skipinitialspace=d["skip"], doublequote=True))
            else:
                d = case["dialect"]
                value = list(csv.DictReader(io.StringIO(text, newline=""), delimiter=d["delimiter"],
                                            quotechar=d["quote"], skipinitialspace=d["skip"], doublequote=True))
            out.write("V " + json.dumps(value, ensure_ascii=True) + "\n")
        except Exception as e:
            out.write("E " + json.dumps(type(e).__name__ + ": " + str(e)) + "\n")
)PY";

// A file that cannot be opened gives an empty string. run_python relies on this: a script that
// died before creating out.txt yields zero answers and fails the count check there.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// kind picks the branch of the Python script, and anything but "yaml", "xml" and "csv-rows" ends
// in the DictReader branch. dialect has to be set for the two CSV kinds, because those branches
// read case["dialect"].
struct PythonCase {
    std::string kind;
    std::string text;
    std::optional<morvane::formats::csv::Dialect> dialect;
};

// Runs the script over the cases; one "V json" or "E message" line per case. Empty when Python or
// its modules are missing.
std::optional<std::vector<std::string>> run_python(const std::vector<PythonCase>& cases) {
    // nullopt is kept for this check alone. A script that runs and fails gives an empty vector
    // instead, so callers can tell the two apart.
    if (std::system("python3 -c 'import yaml, xmltodict' >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    // The process id keeps test processes running at the same time out of each other's files.
    // Calls within one process reuse the path, which works because each call removes the directory
    // before returning.
    const fs::path dir = fs::temp_directory_path() / ("morvane-pydiff-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Array list;
    for (const PythonCase& c : cases) {
        Object item;
        item.set("kind", Value(c.kind));
        item.set("text", Value(c.text));
        if (c.dialect) {
            Object d;
            // Python's csv module takes the delimiter and the quote as one-character strings,
            // hence the strings of length 1.
            d.set("delimiter", Value(std::string(1, c.dialect->delimiter)));
            d.set("quote", Value(std::string(1, c.dialect->quote)));
            d.set("skip", Value(c.dialect->skip_blanks));
            item.set("dialect", Value(std::move(d)));
        }
        list.emplace_back(std::move(item));
    }
    {
        // Both streams are temporaries, destroyed at the end of their statements. That flushes and
        // closes the files before the command below opens them.
        std::ofstream(dir / "cases.json", std::ios::binary) << morvane::json::write(Value(std::move(list)));
        std::ofstream(dir / "script.py", std::ios::binary) << kScript;
    }
    // The single quotes keep a temporary directory with blanks in its path as one shell argument.
    const std::string command = "python3 '" + (dir / "script.py").string() + "' '" +
                                (dir / "cases.json").string() + "' '" + (dir / "out.txt").string() + "'";
    const int status = std::system(command.c_str());
    std::vector<std::string> lines;
    // The output is copied into memory here, before remove_all deletes it. The directory goes
    // before the status is checked, so a failed run leaves no files behind either.
    std::istringstream out(slurp(dir / "out.txt"));
    for (std::string line; std::getline(out, line);) {
        lines.push_back(line);
    }
    fs::remove_all(dir);
    // Callers index the answers and the cases with the same number, so a short or long list must
    // not get through. The failure is recorded here, and the empty vector then makes their loops
    // do nothing.
    if (status != 0 || lines.size() != cases.size()) {
        ADD_FAILURE() << "the Python script failed (" << status << "), " << lines.size() << " answers";
        return std::vector<std::string>();
    }
    return lines;
}

// Compares our result with Python's line; returns a description of the difference, if any.
std::string difference(const morvane::formats::Converted& ours, const std::string& theirs) {
    // rfind with position 0 tests the start of the line only. The two-character mark is then cut
    // off: "V [1]" leaves "[1]" for the JSON reader.
    if (theirs.rfind("V ", 0) == 0) {
        auto parsed = morvane::json::parse(std::string_view(theirs).substr(2));
        if (!parsed.ok()) {
            return "Python's answer does not read: " + theirs;
        }
        if (!ours.ok()) {
            return "we refuse (" + ours.error + "), Python gives " + theirs.substr(2);
        }
        // The values are compared, not their texts, so the spacing json.dumps puts into its output
        // does not count as a difference.
        if (*ours.value != *parsed.value) {
            return "we give " + show(*ours.value) + ", Python gives " + show(*parsed.value);
        }
        return {};
    }
    // Python refused this document. If the converter refuses too, that is agreement, whatever the
    // two messages say; an empty result means no difference.
    if (ours.ok()) {
        return "we give " + show(*ours.value) + ", Python refuses: " + theirs.substr(2);
    }
    return {};
}

// The pool must not be empty: the bounds are inclusive, and size() - 1 would wrap around for size
// 0. The result refers into the pool, so it is valid only as long as the pool is. Each call draws
// from rng, so adding or removing a call changes every later choice of that generator.
template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& pool) {
    return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
}

// The draw is one of 0 to 99 and must be below percent: 20 accepts 0 to 19, which is 20 values in
// 100. 0 never holds and 100 always does.
bool chance(std::mt19937& rng, int percent) {
    return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
}

// ---- YAML -------------------------------------------------------------------------------------

class YamlGenerator {
public:
    // With the same seed and standard library the generator repeats the same series of documents,
    // so a failing case can be reproduced.
    explicit YamlGenerator(unsigned seed) : rng_(seed) {}

    // Builds one document: sometimes a "---" line, then either a lone scalar or a block collection
    // starting at column 0 with up to three further levels below it. The anchor state is cleared
    // first because an alias can only name an anchor of its own document.
    std::string document() {
        anchors_ = 0;
        done_.clear();
        std::string text = chance(rng_, 20) ? "---\n" : "";
        if (chance(rng_, 10)) {
            return text + scalar(false) + "\n";
        }
        if (chance(rng_, 50)) {
            block_mapping(text, 0, 3);
        } else {
            block_sequence(text, 0, 3);
        }
        return text;
    }

private:
    // An anchored node that has been written completely. mapping tells whether a "<<" merge may
    // refer to it.
    struct Done {
        std::string name;
        bool mapping;
    };

    // Returns a scalar as it appears in the source, quotes and tags included. flow says that the
    // scalar will stand inside brackets or braces, where the forms with colons are not used.
    std::string scalar(bool flow) {
        // The list pairs forms that YAML 1.1 resolves with near misses that stay strings: "yes" is
        // true but "yEs" is text, "017" is octal 15 but "09" is text, "1.0e+3" is a float but
        // "1e3", having no point, is text to PyYAML. "2001-1-1" lacks the two-digit month and day
        // of a plain date, so it is text as well; a real date would become a Python object that
        // json.dumps refuses.
        static const std::vector<std::string> kPlain = {
            "yes",
            "No",
            "ON",
            "off",
            "True",
            "FALSE",
            "~",
            "null",
            "Null",
            "NULL",
            "0",
            "-0",
            "+12",
            "1_000",
            "0b101",
            "-0b1_1",
            "017",
            "-017",
            "0x1F",
            "0x_ff",
            "1.5",
            "1.",
            "-1_0.25",
            ".5",
            "1.0e+3",
            "1.5E-2",
            "1e3",
            ".inf",
            "-.Inf",
            "+.INF",
            ".NaN",
            "hello",
            "hello world",
            "09",
            "0o17",
            "2001-1-1",
            "a_b",
            "\xE6\x97\xA5\xE6\x9C\xAC",
            "x-y",
            "yEs",
            "123456789012345678901234567890",
            "0.1",
            "-3.25",
            "7",
            "  padded",
            "'yes'",
            "\"12\"",
            "'it''s'",
            "\"tab\\there\"",
            "\"\\u00e9\"",
            "'~'",
            "\"\"",
            "!!str 12",
            "!!int \"0x10\"",
            "!!float \"2\"",
            "!!null x",
            "'<<'",
        };
        // Base-60 numbers of YAML 1.1: "1:30" is 1 * 60 + 30 = 90, and "190:20:30" is 190 * 3600 +
        // 20 * 60 + 30 = 685230. A colon also separates key and value in flow collections, so
        // these are kept to block context.
        static const std::vector<std::string> kBlockOnly = {"1:30", "-1:30:00", "190:20:30", "1:30.5"};
        std::string s = pick(rng_, kPlain);
        if (!flow && chance(rng_, 10)) {
            s = pick(rng_, kBlockOnly);
        }
        // Drops exactly two blanks, which fits the one padded entry: "  padded" becomes "padded".
        // An entry with a different number of leading blanks would need another rule here.
        if (s.front() == ' ') {
            s = s.substr(2);
        }
        return s;
    }

    // The keys cover several resolved types, since JSON names must be strings: json.dumps writes
    // 0x10 as "16", 017 as "15" and both "~" and "null" as "null". Draws are independent, so a
    // mapping can repeat a key. The number 2 and the string '2' are different keys to Python, yet
    // both are written as "2".
    std::string key() {
        static const std::vector<std::string> kKeys = {
            "a", "b",   "name", "\xE6\x97\xA5", "2",     "0x10", "017",
            "~", "2.5", "1e3",  "'2'",          "\"k\"", "null", "-7",
        };
        return pick(rng_, kKeys);
    }

    // In one call out of five returns an anchor with a trailing blank, such as "&a0 ", and stores
    // "a0" in name. Otherwise name is left alone, so the caller must pass it empty and can test it
    // afterwards to see whether there is an anchor to register. The counter keeps names unique
    // within a document.
    std::string anchor_prefix(bool mapping, std::string& name) {
        if (!chance(rng_, 20)) {
            return {};
        }
        name = "a" + std::to_string(anchors_++);
        (void)mapping;
        return "&" + name + " ";
    }

    // Refers to a random node from done_, for example "*a0", or returns an empty string when none
    // qualifies; the caller then writes something else. want_mapping limits the choice to
    // mappings, as a merge needs.
    std::string alias(bool want_mapping) {
        std::vector<std::string> names;
        for (const Done& d : done_) {
            if (!want_mapping || d.mapping) {
                names.push_back(d.name);
            }
        }
        return names.empty() ? std::string() : "*" + pick(rng_, names);
    }

    std::string flow_value(int depth) {
        // 0 to 5 give a scalar, 6 an alias, 7 and 8 a sequence, 9 a mapping. At depth 0 the range
        // stops at 6, so no further bracket is opened and the recursion ends.
        const int what = std::uniform_int_distribution<int>(0, depth > 0 ? 9 : 6)(rng_);
        if (what < 6) {
            return scalar(true);
        }
        if (what == 6) {
            std::string a = alias(false);
            return a.empty() ? scalar(true) : a;
        }
        // Zero entries are allowed, so "[]" and "{}" occur too; block collections have no such
        // empty form.
        const int n = std::uniform_int_distribution<int>(0, 3)(rng_);
        std::string text;
        if (what <= 8) {
            text = "[";
            for (int i = 0; i < n; ++i) {
                text += (i ? ", " : "") + flow_value(depth - 1);
            }
            return text + "]";
        }
        text = "{";
        for (int i = 0; i < n; ++i) {
            text += (i ? ", " : "") + key() + ": " + flow_value(depth - 1);
        }
        return text + "}";
    }

    // A value after "key:" or "-": inline scalar/flow/alias, or a nested block on the next lines.
    void value_after_indicator(std::string& text, int indent, int depth) {
        // 0 to 3 give a scalar that may carry an anchor, 4 an alias, 5 a flow value, 6 and 7 a
        // nested sequence, 8 and 9 a nested mapping. At depth 0 the range stops at 5, which ends
        // the nesting of blocks.
        const int what = std::uniform_int_distribution<int>(0, depth > 0 ? 9 : 5)(rng_);
        if (what < 4) {
            std::string name;
            std::string prefix = anchor_prefix(false, name);
            text += " " + prefix + scalar(false) + "\n";
            if (!name.empty()) {
                done_.push_back({name, false});
            }
        } else if (what == 4) {
            std::string a = alias(false);
            text += " " + (a.empty() ? scalar(false) : a) + "\n";
        } else if (what == 5) {
            text += " " + flow_value(2) + "\n";
        } else {
            std::string name;
            const bool mapping = what >= 8;
            std::string prefix = anchor_prefix(mapping, name);
            // The anchor of a nested block stands on the line of the indicator, as in "key: &a0",
            // without the blank that anchor_prefix appends. The block itself starts on the next
            // line, two columns further in than its parent.
            text += prefix.empty() ? "\n" : " " + prefix.substr(0, prefix.size() - 1) + "\n";
            if (mapping) {
                block_mapping(text, indent + 2, depth - 1);
            } else {
                block_sequence(text, indent + 2, depth - 1);
            }
            // The node is registered only once its whole content is written. An alias inside it
            // therefore cannot point back at the enclosing node, which would make a cycle that
            // JSON cannot express.
            if (!name.empty()) {
                done_.push_back({name, mapping});
            }
        }
    }

    void block_mapping(std::string& text, int indent, int depth) {
        // At least one entry is written, because a block mapping without entries would leave
        // nothing in the text and read as null.
        const int n = std::uniform_int_distribution<int>(1, 4)(rng_);
        const std::string pad(static_cast<std::size_t>(indent), ' ');
        // The merge line is written only if some mapping is already anchored and finished;
        // otherwise the mapping just goes without one. In YAML a key written in the mapping itself
        // wins over the merged one, so this also exercises that precedence.
        if (chance(rng_, 25)) {
            std::string a = alias(true);
            if (!a.empty()) {
                text += pad + "<<: " + a + "\n";
            }
        }
        for (int i = 0; i < n; ++i) {
            text += pad + key() + ":";
            value_after_indicator(text, indent, depth);
        }
    }

    // Works like block_mapping with "-" in place of the key. Items share the indent of their
    // sequence, and nested blocks go two columns deeper.
    void block_sequence(std::string& text, int indent, int depth) {
        const int n = std::uniform_int_distribution<int>(1, 4)(rng_);
        const std::string pad(static_cast<std::size_t>(indent), ' ');
        for (int i = 0; i < n; ++i) {
            text += pad + "-";
            value_after_indicator(text, indent, depth);
        }
    }

    std::mt19937 rng_;
    int anchors_ = 0;
    // Finished anchored nodes of the current document, in the order they were completed; the
    // source for alias().
    std::vector<Done> done_;
};

// ---- XML --------------------------------------------------------------------------------------

class XmlGenerator {
public:
    explicit XmlGenerator(unsigned seed) : rng_(seed) {}

    // The XML declaration is allowed only at the very start of a document, so it is written before
    // the comment. Exactly one root element follows, because XML permits no second one.
    std::string document() {
        std::string text;
        if (chance(rng_, 30)) {
            text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        }
        if (chance(rng_, 20)) {
            text += "<!-- head -->\n";
        }
        element(text, 3);
        if (chance(rng_, 20)) {
            text += "\n<!-- tail -->\n";
        }
        return text;
    }

private:
    std::string text_piece() {
        // Each piece is well-formed wherever element content may stand: markup characters appear
        // only escaped or inside CDATA. The blank-only pieces, the comment and the processing
        // instruction test what counts as text, and "\r\n" tests the line-end rule of XML, by
        // which a parser reports it as "\n".
        static const std::vector<std::string> kText = {
            "",
            "  ",
            "text",
            " 12 ",
            "a&amp;b",
            "&lt;tag&gt;",
            "&#65;&#x42;",
            "\r\n  ",
            "line\nnext",
            "\xC3\xA9t\xC3\xA9",
            "<![CDATA[ <raw> & ]]>",
            "<!-- c -->",
            "<?pi x?>",
            "\t",
            "true",
            "\"q\" 'a'",
        };
        return pick(rng_, kText);
    }

    // Appends one element with everything in it, calling itself with depth - 1 for the children.
    // Started at depth 3, a document is at most four elements deep. The names are few, so siblings
    // often share one, which brings up the case where repeated names become a list.
    void element(std::string& text, int depth) {
        static const std::vector<std::string> kNames = {"a", "b", "c", "x:y", "item", "\xC3\xA9l"};
        static const std::vector<std::string> kAttributes = {"id", "x:lang", "xmlns:x", "k", "name"};
        // A literal tab in an attribute value is normalised to a blank by the parser, while the
        // newline written as "&#10;" is kept. Both sides have to follow that rule.
        static const std::vector<std::string> kValues = {"1",     "",          "a b",         "&amp;&lt;",
                                                         "&#10;", "tab\there", "\xE2\x82\xAC"};
        const std::string name = pick(rng_, kNames);
        text += "<" + name;
        // A repeated attribute name would make the document ill-formed, so a second draw of the
        // same name is skipped. An element can thus get fewer attributes than drawn: id, k, id
        // gives two.
        std::vector<std::string> used;
        const int attributes = chance(rng_, 40) ? std::uniform_int_distribution<int>(1, 3)(rng_) : 0;
        for (int i = 0; i < attributes; ++i) {
            const std::string a = pick(rng_, kAttributes);
            if (std::find(used.begin(), used.end(), a) != used.end()) {
                continue;
            }
            used.push_back(a);
            text += " " + a + "=\"" + pick(rng_, kValues) + "\"";
        }
        const int children = depth > 0 ? std::uniform_int_distribution<int>(0, 4)(rng_) : 0;
        if (children == 0 && chance(rng_, 30)) {
            text += "/>";
            return;
        }
        text += ">";
        // One piece of text goes before the first child and one after each child, so n children
        // are surrounded by n + 1 pieces. This produces mixed content, where text is split around
        // elements.
        text += text_piece();
        for (int i = 0; i < children; ++i) {
            element(text, depth - 1);
            text += text_piece();
        }
        text += "</" + name + ">";
    }

    std::mt19937 rng_;
};

// ---- CSV --------------------------------------------------------------------------------------

class CsvGenerator {
public:
    explicit CsvGenerator(unsigned seed) : rng_(seed) {}

    // Chooses the delimiter and the blank setting first, since separator() and field() read them
    // while the text is built. They keep their values until the next call, so dialect() describes
    // this document only if it is asked before another one is generated.
    std::string document() {
        static const std::vector<char> kDelimiters = {',', ';', '\t', '|'};
        delimiter_ = pick(rng_, kDelimiters);
        blanks_ = chance(rng_, 15);
        const std::string eol = chance(rng_, 30) ? "\r\n" : "\n";
        // "id" is listed twice and names are drawn with repetition, so headers with duplicate
        // columns occur.
        static const std::vector<std::string> kNames = {"id",  "name", "value", "\xE6\x97\xA5",
                                                        "a b", "id",   "note"};
        // With at least two columns the header always holds a separator, which is why the test can
        // insist that the detector does not report a single column.
        const int columns = std::uniform_int_distribution<int>(2, 5)(rng_);
        std::string text = chance(rng_, 10) ? "\xEF\xBB\xBF" : "";
        for (int c = 0; c < columns; ++c) {
            text += (c ? separator() : "") + field(pick(rng_, kNames));
        }
        const int rows = std::uniform_int_distribution<int>(0, 6)(rng_);
        for (int r = 0; r < rows; ++r) {
            // The line end goes before each row, not after it. Whether the last line is terminated
            // is decided separately at the end, so files with and without a final newline both
            // occur.
            text += eol;
            if (chance(rng_, 10)) {
                text += eol;  // an empty line
            }
            int n = columns;
            // One row in five gets its own length, from 1 to two more than the header: 1 to 5 for
            // three columns. DictReader fills missing fields with None and collects surplus ones
            // in a list under the key None, which json.dumps writes as "null".
            if (chance(rng_, 20)) {
                n = std::uniform_int_distribution<int>(1, columns + 2)(rng_);
            }
            for (int c = 0; c < n; ++c) {
                text += (c ? separator() : "") + field(value());
            }
        }
        if (chance(rng_, 60)) {
            text += eol;
        }
        return text;
    }

    char delimiter() const { return delimiter_; }
    // The dialect the last document was written in.
    morvane::formats::csv::Dialect dialect() const {
        morvane::formats::csv::Dialect d;
        d.delimiter = delimiter_;
        d.quote = '"';
        d.skip_blanks = blanks_;
        return d;
    }

private:
    // With blanks_ set every delimiter is followed by one blank, which a reader drops only when
    // told to skip initial blanks.
    std::string separator() { return std::string(1, delimiter_) + (blanks_ ? " " : ""); }

    // The values contain each possible delimiter, both kinds of quotes and both line ends, so
    // whatever delimiter was chosen, some fields need quoting. The blank at the end of "trail "
    // has to survive, since only leading blanks are skipped.
    std::string value() {
        static const std::vector<std::string> kValues = {
            "x",        "",      "12",      "a b",        "with,comma", "semi;colon",
            "pi|pe",    "ta\tb", "q\"uote", "two\nlines", "cr\r\nlf",   "\xE6\x97\xA5\xE6\x9C\xAC",
            "'single'", "3.5",   "trail ",
        };
        return pick(rng_, kValues);
    }

    // Quotes a field when it must be, and sometimes when it need not be. A field that begins with
    // a single quote is quoted too: in a file whose only quotes are single ones, they are taken as
    // its quote character (which is how such files are written).
    std::string field(const std::string& v) {
        // Only the delimiter in use counts: "semi;colon" must be quoted in a file separated by ";"
        // but not in one separated by ",". An empty field is quoted because a row consisting of
        // just that field would otherwise be an empty line.
        const bool must = v.find_first_of(std::string(1, delimiter_) + "\"\r\n") != std::string::npos ||
                          v.empty() || (!v.empty() && (v.front() == ' ' || v.front() == '\''));
        if (!must && !chance(rng_, 15)) {
            return v;
        }
        std::string quoted = "\"";
        // A quote inside the field is doubled, matching doublequote=True in the script: q"uote is
        // written as "q""uote".
        for (char ch : v) {
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        }
        return quoted + "\"";
    }

    std::mt19937 rng_;
    char delimiter_ = ',';
    bool blanks_ = false;
};

constexpr int kCasesPerFormat = 400;

// Both refusing a document counts as agreement, so the accepted documents are counted separately.
TEST(PythonDifferential, YamlAgreesWithPyYamlSafeLoader) {
    std::vector<PythonCase> cases;
    YamlGenerator generator(20261215);
    for (int i = 0; i < kCasesPerFormat; ++i) {
        cases.push_back({"yaml", generator.document(), std::nullopt});
    }
    auto answers = run_python(cases);
    ASSERT_TRUE(answers) << "python3 with yaml and xmltodict: scripts/setup installs them";
    int accepted = 0;
    for (std::size_t i = 0; i < answers->size(); ++i) {
        auto ours = morvane::formats::yaml_to_json(cases[i].text);
        accepted += ours.ok();
        const std::string diff = difference(ours, (*answers)[i]);
        EXPECT_EQ(diff, "") << "YAML:\n" << cases[i].text;
    }
    // The generator must mostly produce documents both sides accept, or the test proves little.
    EXPECT_GT(accepted, kCasesPerFormat / 2);
}

TEST(PythonDifferential, XmlAgreesWithXmltodict) {
    std::vector<PythonCase> cases;
    XmlGenerator generator(7);
    for (int i = 0; i < kCasesPerFormat; ++i) {
        cases.push_back({"xml", generator.document(), std::nullopt});
    }
    auto answers = run_python(cases);
    ASSERT_TRUE(answers) << "python3 with yaml and xmltodict: scripts/setup installs them";
    int accepted = 0;
    for (std::size_t i = 0; i < answers->size(); ++i) {
        auto ours = morvane::formats::xml_to_json(cases[i].text);
        accepted += ours.ok();
        EXPECT_EQ(difference(ours, (*answers)[i]), "") << "XML:\n" << cases[i].text;
    }
    // The XML generator writes only well-formed documents, so unlike the YAML test this one
    // expects every case to be accepted.
    EXPECT_EQ(accepted, kCasesPerFormat);
}

TEST(PythonDifferential, CsvAgreesWithPythonsCsvModule) {
    std::vector<PythonCase> cases;
    std::vector<char> generated_delimiters;
    CsvGenerator generator(99);
    for (int i = 0; i < kCasesPerFormat; ++i) {
        std::string text = generator.document();
        auto detected = morvane::formats::csv::detect_dialect(text);
        // The dialect is dereferenced just below, so the test has to stop here when none was
        // found.
        ASSERT_TRUE(detected.dialect) << text;
        // The detector finds the dialect the file was written in; Python reads the file in that
        // dialect, not in the one the detector chose, so a wrong guess shows as a difference.
        const morvane::formats::csv::Dialect written = generator.dialect();
        EXPECT_EQ(detected.dialect->delimiter, written.delimiter) << text;
        EXPECT_EQ(detected.dialect->skip_blanks, written.skip_blanks) << text;
        EXPECT_FALSE(detected.dialect->single_column) << text;
        // Each document is sent twice, as plain rows and as records keyed by the header. Its
        // answers therefore stand at i and i + 1 with i even, and the loop below steps by two; the
        // order of these two lines matters.
        cases.push_back({"csv-rows", text, written});
        cases.push_back({"csv-dicts", text, written});
    }
    auto answers = run_python(cases);
    ASSERT_TRUE(answers) << "python3 with yaml and xmltodict: scripts/setup installs them";
    for (std::size_t i = 0; i < answers->size(); i += 2) {
        const std::string& text = cases[i].text;
        // Our reader in the dialect it detects itself.
        auto records =
            morvane::formats::csv::read_records(text, *morvane::formats::csv::detect_dialect(text).dialect);
        ASSERT_TRUE(records.error.empty()) << records.error;
        // Rebuilds the shape of list(csv.reader(...)), an array of arrays of strings, so that an
        // empty line or a row of odd length shows up exactly as it was read.
        Array rows;
        for (const auto& record : records.rows) {
            Array fields;
            for (const auto& f : record) {
                fields.emplace_back(f);
            }
            rows.emplace_back(std::move(fields));
        }
        // Wrapping the rows as a successful conversion lets difference() compare them like any
        // converter's result. The rows are checked apart from the records, so a failure tells
        // whether reading or mapping to header names went wrong.
        EXPECT_EQ(difference(morvane::formats::Converted::success(Value(std::move(rows))), (*answers)[i]), "")
            << "rows of CSV:\n"
            << text;
        EXPECT_EQ(difference(morvane::formats::csv_to_json(text), (*answers)[i + 1]), "") << "CSV:\n" << text;
    }
}

}  // namespace
