// CSV conversion: dialect detection, the record reader and the mapping of rows to objects.
#include "formats/csv_import.h"
#include "formats/convert.h"

#include "../support/json_helpers.h"

#include <gtest/gtest.h>

#include <chrono>

#include <string>

namespace {

using morvane::formats::csv_to_json;
using morvane::formats::csv::Dialect;
using morvane::test::J;
using morvane::test::show;

struct Case {
    std::string csv;
    const char* json;
};

TEST(CsvImport, RowsBecomeObjects) {
    const Case cases[] = {
        {"name;age\nAnn;31", R"([{"name":"Ann","age":"31"}])"},
        {"a,b\n1,2\n3,4\n", R"([{"a":"1","b":"2"},{"a":"3","b":"4"}])"},
        {"a,b,c\n1\n1,2\n", R"([{"a":"1","b":null,"c":null},{"a":"1","b":"2","c":null}])"},
        {"a,b\n1,2,3,4\n", R"([{"a":"1","b":"2","null":["3","4"]}])"},
        {"a,b,a\n1,2,3\n", R"([{"a":"3","b":"2"}])"},
        // A missing value of a repeated name still lands on the first place.
        {"a,b,a\n1,2\n", R"([{"a":null,"b":"2"}])"},
        {"a,b\n", "[]"},
        {"a,b", "[]"},
        {"\n\na,b\n\n1,2\n\n\n3,4", R"([{"a":"1","b":"2"},{"a":"3","b":"4"}])"},
        {"a,b\r\n1,2\r\n", R"([{"a":"1","b":"2"}])"},
        {"a,b\r1,2\r", R"([{"a":"1","b":"2"}])"},
        {"a,b\n1,\n,\n", R"([{"a":"1","b":""},{"a":"","b":""}])"},
        {"a,b\n \n", R"([{"a":" ","b":null}])"},
        {"\xEF\xBB\xBFid,name\n1,x\n", R"([{"\ufeffid":"1","name":"x"}])"},
        {"k,v\n1,caf\xC3\xA9\n", R"([{"k":"1","v":"caf\u00e9"}])"},
        // Quoted fields: delimiters, line breaks and doubled quotes inside; text after the closing quote.
        {"a,b\n\"x, y\",\"two\nlines\"\n", R"([{"a":"x, y","b":"two\nlines"}])"},
        {"a,b\n\"say \"\"hi\"\"\",\"\"\n", R"([{"a":"say \"hi\"","b":""}])"},
        {"a,b\n\"ab\"cd,e\"f\n", R"([{"a":"abcd","b":"e\"f"}])"},
        {"a,b\n5\" disk,x\n", R"([{"a":"5\" disk","b":"x"}])"},
        {"a\tb\n1\t2\n", R"([{"a":"1","b":"2"}])"},
        {"a|b\n1|2\n", R"([{"a":"1","b":"2"}])"},
        // Every comma is followed by a space: the blanks are skipped, also before a quote.
        {"a, b, c\n1, \"2, 3\", 4\n", R"([{"a":"1","b":"2, 3","c":"4"}])"},
        // Not every one is: blanks are data.
        {"a, b,c\n1, 2,3\n", R"([{"a":"1"," b":" 2","c":"3"}])"},
        // A single column: commas later on are part of the values.
        {"note\nhello, world\nbye\n", R"([{"note":"hello, world"},{"note":"bye"}])"},
        {"word\n\"quoted\nbreak\"\n", R"([{"word":"quoted\nbreak"}])"},
        // Semicolons split the header into three names, commas into two: the rows decide.
        {"name;price,eur;qty\nA;1,5;3\nB;2;4\n",
         R"([{"name":"A","price,eur":"1,5","qty":"3"},{"name":"B","price,eur":"2","qty":"4"}])"},
        {"x|y\n'a|b'|c\n", R"([{"x":"a|b","y":"c"}])"},
        {"a,b\n1,2\n\n", R"([{"a":"1","b":"2"}])"},
    };
    for (const Case& c : cases) {
        auto result = csv_to_json(c.csv);
        ASSERT_TRUE(result.ok()) << c.csv << ": " << result.error;
        EXPECT_EQ(show(*result.value), show(J(c.json))) << c.csv;
    }
}

TEST(CsvImport, DetectedDialects) {
    struct DialectCase {
        const char* csv;
        char delimiter;
        bool single_column;
        char quote;
        bool skip_blanks;
    };
    const DialectCase cases[] = {
        {"a,b\n1,2", ',', false, '"', false},
        {"a;b\n1;2", ';', false, '"', false},
        {"a\tb\n1\t2", '\t', false, '"', false},
        {"a|b\n1|2", '|', false, '"', false},
        {"a, b\n1, 2\n", ',', false, '"', true},
        {"a; b;\n1; 2;\n", ';', false, '"', true},
        {"'a';'b'\n'1';'2'", ';', false, '\'', false},
        {"\"a\";'b'\n", ';', false, '"', false},
        {"it's,x\n", ',', false, '"', false},
        {"word\nother\n", ',', true, '"', false},
        // Ties on the header go to the earlier candidate unless the rows say otherwise.
        {"a,b;c\n1,2;3\n", ',', false, '"', false},
        {"a,b;c;d\n1;2;3\n4;5;6\n", ';', false, '"', false},
        // A delimiter inside quotes does not split the header.
        {"\"a,b\";c\n1;2\n", ';', false, '"', false},
        // Nor does one inside quotes count when blanks after delimiters are looked for.
        {"name, amount\nAnn, \"1,500\"\n", ',', false, '"', true},
        {"a, b\n\"x,y\", \"1,\n2\"\n", ',', false, '"', true},
        {"a, b\n1,2\n", ',', false, '"', false},
    };
    for (const auto& c : cases) {
        auto detected = morvane::formats::csv::detect_dialect(c.csv);
        ASSERT_TRUE(detected.dialect) << c.csv << ": " << detected.error;
        const Dialect& d = *detected.dialect;
        EXPECT_EQ(d.single_column, c.single_column) << c.csv;
        if (!c.single_column) {
            EXPECT_EQ(d.delimiter, c.delimiter) << c.csv;
        }
        EXPECT_EQ(d.quote, c.quote) << c.csv;
        EXPECT_EQ(d.skip_blanks, c.skip_blanks) << c.csv;
    }
}

TEST(CsvImport, RefusedTexts) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "could not determine the delimiter"},
        {"\n\r\n\n", "could not determine the delimiter"},
        {"a,b\n1,\"open\n2,3\n", "the quoted field that starts on line 2 is never closed"},
        {"\"a,b\n", "starts on line 1 is never closed"},
    };
    for (const auto& [csv, expected] : cases) {
        auto result = csv_to_json(csv);
        ASSERT_FALSE(result.ok()) << csv << " gave " << show(*result.value);
        EXPECT_NE(result.error.find(expected), std::string::npos) << csv << ": " << result.error;
    }
}

TEST(CsvImport, RecordsKeepEmptyLinesAndLineNumbers) {
    Dialect dialect;
    auto records = morvane::formats::csv::read_records("a,b\n\n\"x\ny\",2\r\n\r\n3", dialect);
    ASSERT_TRUE(records.error.empty()) << records.error;
    const std::vector<std::vector<std::string>> expected = {{"a", "b"}, {}, {"x\ny", "2"}, {}, {"3"}};
    EXPECT_EQ(records.rows, expected);

    auto broken = morvane::formats::csv::read_records("a\n\n\"x\ny\"\n\"open", dialect);
    EXPECT_EQ(broken.error, "the quoted field that starts on line 5 is never closed");
}

TEST(CsvImport, BlanksAfterDelimitersAreSkippedWhenQuotedFieldsHoldDelimiters) {
    auto result = csv_to_json("name, amount\nAnn, \"1,500\"\nBob, \"2,000\"\n");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(show(*result.value),
              show(J(R"([{"name":"Ann","amount":"1,500"},{"name":"Bob","amount":"2,000"}])")));
}

// A wide header with short rows would make a null for every missing value: the document's size is
// bounded and going past it is an ordinary failure.
TEST(CsvImport, AWideHeaderOverShortRowsFailsWithinTheValueBudget) {
    std::string csv;
    for (int i = 0; i < 100'000; ++i) {
        csv += (i ? "," : "") + std::string("n") + std::to_string(i);
    }
    for (int r = 0; r < 200; ++r) {
        csv += "\n1,2";
    }
    const auto started = std::chrono::steady_clock::now();
    auto result = csv_to_json(csv);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_FALSE(result.ok());
    // The budget is the text's size in values here; the row that passes it is on line 8.
    EXPECT_NE(result.error.find("more than " + std::to_string(csv.size()) + " values"), std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find("at line 8"), std::string::npos) << result.error;

    // Up to the budget the same header converts.
    std::string fits = csv.substr(0, csv.find('\n')) + "\n1,2\n3,4\n";
    auto fitted = csv_to_json(fits);
    ASSERT_TRUE(fitted.ok()) << fitted.error;
    ASSERT_EQ(fitted.value->as_array().size(), 2u);
    EXPECT_EQ(fitted.value->as_array()[1].as_object().size(), 100'000u);
}

}  // namespace
