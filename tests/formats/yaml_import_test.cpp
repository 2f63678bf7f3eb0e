// YAML conversion: YAML 1.1 typing, keys, merges, anchors, one document, and the refusals
// (values with no JSON form, alias bombs, cycles, nesting).
#include "formats/convert.h"
#include "json/reader.h"

#include "../support/json_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using morvane::formats::yaml_to_json;
using morvane::test::J;
using morvane::test::show;

struct Case {
    std::string yaml;
    const char* json;
};

void expect_converts(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        auto result = yaml_to_json(c.yaml);
        ASSERT_TRUE(result.ok()) << c.yaml << ": " << result.error;
        EXPECT_EQ(show(*result.value), show(J(c.json))) << c.yaml;
    }
}

TEST(YamlImport, PlainScalarsTakeYaml11Types) {
    expect_converts({
        {"yes", "true"},
        {"Yes", "true"},
        {"YES", "true"},
        {"no", "false"},
        {"On", "true"},
        {"OFF", "false"},
        {"True", "true"},
        {"FALSE", "false"},
        {"yEs", R"("yEs")"},
        {"y", R"("y")"},
        {"~", "null"},
        {"null", "null"},
        {"Null", "null"},
        {"NULL", "null"},
        {"nULL", R"("nULL")"},
        {"", "null"},
        {"0", "0"},
        {"-0", "0"},
        {"+12", "12"},
        {"1_000", "1000"},
        {"0b1_01", "5"},
        {"-0b11", "-3"},
        {"017", "15"},
        {"-017", "-15"},
        {"09", R"("09")"},
        {"0o17", R"("0o17")"},
        {"0x1F", "31"},
        {"0x_ff", "255"},
        {"1:30", "90"},
        {"-1:30:00", "-5400"},
        {"1:60", R"("1:60")"},
        {"0xg", R"("0xg")"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"0x123456789abcdef0123456789", "90144042682896311822508713865"},
        {"1.5", "1.5"},
        {"1.", "1.0"},
        {"-1_0.2_5", "-10.25"},
        {".5", "0.5"},
        {"-.5", "-0.5"},
        {"1.0e+3", "1000.0"},
        {"1.5E-2", "0.015"},
        {"1e3", R"("1e3")"},
        {"1.0e3", R"("1.0e3")"},
        {"1:30.5", "90.5"},
        {"-0.0", "-0.0"},
        {".inf", "Infinity"},
        {"-.Inf", "-Infinity"},
        {"+.INF", "Infinity"},
        {".NaN", "NaN"},
        {"-.nan", R"("-.nan")"},
        {"inf", R"("inf")"},
        {"1.2.3", R"("1.2.3")"},
        {"2001-1-1", R"("2001-1-1")"},
        {"12:30:45 pm", R"("12:30:45 pm")"},
        {"hello world", R"("hello world")"},
        {"'yes'", R"("yes")"},
        {"\"12\"", R"("12")"},
        {"'~'", R"("~")"},
        {"\"\"", R"("")"},
        {"!!str 12", R"("12")"},
        {"!!str yes", R"("yes")"},
        {"!!int \"0x10\"", "16"},
        {"!!float \"1\"", "1.0"},
        {"!!float 1e3", "1000.0"},
        {"!!bool \"ON\"", "true"},
        {"!!null x", "null"},
        {"! 12", "12"},
        {"|\n  two\n  lines\n", R"("two\nlines\n")"},
    });
}

TEST(YamlImport, CollectionsAndKeys) {
    expect_converts({
        {"b: 1\na: [x, {c: d}]\n", R"({"b":1,"a":["x",{"c":"d"}]})"},
        {"- - 1\n  - 2\n- {}\n- []\n", "[[1,2],{},[]]"},
        // Keys that are numbers, booleans or null take the text of their JSON form.
        {"1: a\ntrue: b\n~: c\n1.5: d\n0x10: e\n.inf: f\n1e3: g\n'2': h\n",
         R"({"1":"a","true":"b","null":"c","1.5":"d","16":"e","Infinity":"f","1e3":"g","2":"h"})"},
        // A repeated key keeps its first place and takes the last value.
        {"a: 1\nb: 2\na: 3\n", R"({"a":3,"b":2})"},
        {"? complex\n: key\n", R"({"complex":"key"})"},
        {"a: &x {k: v}\nb: *x\nc: &s str\nd: *s\n*s : e\n",
         R"({"a":{"k":"v"},"b":{"k":"v"},"c":"str","d":"str","str":"e"})"},
        // A later anchor of the same name replaces the earlier one.
        {"- &a 1\n- *a\n- &a 2\n- *a\n", "[1,1,2,2]"},
    });
}

TEST(YamlImport, MergeKeys) {
    expect_converts({
        {"base: &b {x: 1, y: 2}\nm:\n  <<: *b\n  y: 3\n", R"({"base":{"x":1,"y":2},"m":{"x":1,"y":3}})"},
        // Merged keys come first, whatever the place of "<<"; the mapping's own keys win.
        {"a: &a {x: 1}\nm: {z: 0, <<: *a, x: 9}\n", R"({"a":{"x":1},"m":{"x":9,"z":0}})"},
        // In a sequence of mappings the earlier one wins.
        {"a: &a {k: a, p: 1}\nb: &b {k: b, q: 2}\nm:\n  <<: [*a, *b]\n",
         R"({"a":{"k":"a","p":1},"b":{"k":"b","q":2},"m":{"k":"a","q":2,"p":1}})"},
        {"m:\n  <<: {a: 1}\n  b: 2\n", R"({"m":{"a":1,"b":2}})"},
        {"'<<': 1\n", R"({"<<":1})"},
    });
}

TEST(YamlImport, OneDocument) {
    expect_converts({
        {"", "null"},
        {"# only a comment\n", "null"},
        {"---\n...\n", "null"},
        {"--- 5\n...\n", "5"},
        {"\xEF\xBB\xBF"
         "a: 1\n",
         R"({"a":1})"},
    });
    auto two = yaml_to_json("a: 1\n---\nb: 2\n");
    ASSERT_FALSE(two.ok());
    EXPECT_NE(two.error.find("more than one document"), std::string::npos) << two.error;
}

TEST(YamlImport, RefusedTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"d: 2001-12-14\n", "time stamp '2001-12-14' has no JSON form"},
        {"- 2001-12-14t21:59:43.10-05:00\n", "time stamp"},
        {"- 2001-12-14 21:59:43.10 -5\n", "time stamp"},
        {"- 2002-12-14 21:59:43.10 Z\n", "time stamp"},
        {"2001-12-14: x\n", "time stamp"},
        {"- !!timestamp 2001-01-01\n", "time stamp"},
        {"b: !!binary aGVsbG8=\n", "byte data"},
        {"s: !!set {a, b}\n", "set has no JSON form"},
        {"o: !!python/object:os.system {}\n", "not supported"},
        {"x: !custom 1\n", "not supported"},
        {"? [1, 2]\n: x\n", "key that is a sequence"},
        {"? {a: 1}\n: x\n", "key that is a mapping"},
        {"a: &x [1]\n*x : 2\n", "key that is a sequence or mapping"},
        {"a: *nothing\n", "undefined alias 'nothing'"},
        {"a: &x [1, *x]\n", "refers to a node that contains it"},
        {"m:\n  <<: 1\n", "merge key"},
        {"m:\n  <<: [{a: 1}, 2]\n", "merge key"},
        {"!!int 1.5\n", "as an integer"},
        {"!!int 0b\n", "as an integer"},
        {"!!float abc\n", "as a number"},
        {"!!bool maybe\n", "as a boolean"},
        {"a: [1, 2\n", "line 2"},
        {"a: b: c\n", "line 1, column 5"},
        {"key: \"unterminated\n", "line 2"},
        {"- a\nb: c\n", "line 2"},
    };
    for (const auto& [yaml, expected] : cases) {
        auto result = yaml_to_json(yaml);
        ASSERT_FALSE(result.ok()) << yaml << " gave " << show(*result.value);
        EXPECT_NE(result.error.find(expected), std::string::npos) << yaml << ": " << result.error;
    }
}

// A refused value is quoted in the message, cut when long: the cut falls between characters, so
// the message stays UTF-8 whatever the width of the characters around it.
TEST(YamlImport, LongRefusedValuesAreCutBetweenCharacters) {
    for (const std::size_t ascii_before : {57u, 58u, 59u, 60u}) {
        const std::string value =
            std::string(ascii_before, 'x') + "\xE2\x82\xAC\xF0\x9F\x98\x80 and more text";
        const std::string yaml = "!!bool " + value + "\n";
        auto result = yaml_to_json(yaml);
        ASSERT_FALSE(result.ok()) << yaml;
        EXPECT_NE(result.error.find("as a boolean"), std::string::npos) << result.error;
        EXPECT_TRUE(morvane::json::is_valid_utf8(result.error)) << ascii_before << ": " << result.error;
        EXPECT_NE(result.error.find("...'"), std::string::npos) << result.error;
    }
}

TEST(YamlImport, AliasBombFailsFastAndSmall) {
    std::string yaml = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'j'; ++c) {
        yaml += std::string(1, c) + ": &" + c + " [";
        for (int k = 0; k < 9; ++k) {
            yaml += std::string(k ? "," : "") + "*" + static_cast<char>(c - 1);
        }
        yaml += "]\n";
    }
    const auto started = std::chrono::steady_clock::now();
    auto result = yaml_to_json(yaml);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find("aliases expand to more than"), std::string::npos) << result.error;
    EXPECT_LT(elapsed, std::chrono::seconds(10));

    // One long string copied many times is bounded by its size, not only by the count of copies.
    std::string wide = "s: &s " + std::string(1 << 20, 'x') + "\nl: [";
    for (int k = 0; k < 200; ++k) {
        wide += std::string(k ? "," : "") + "*s";
    }
    wide += "]\n";
    auto wide_result = yaml_to_json(wide);
    ASSERT_FALSE(wide_result.ok());
    EXPECT_NE(wide_result.error.find("MiB of text"), std::string::npos) << wide_result.error;

    // Modest reuse stays well inside the bound.
    std::string modest = "a: &a [1, 2, 3, {k: v}]\nl: [";
    for (int k = 0; k < 1000; ++k) {
        modest += std::string(k ? "," : "") + "*a";
    }
    modest += "]\n";
    auto modest_result = yaml_to_json(modest);
    ASSERT_TRUE(modest_result.ok()) << modest_result.error;
    EXPECT_EQ(modest_result.value->as_object().find("l")->as_array().size(), 1000u);
}

TEST(YamlImport, NestingStopsAtTheReadersLimit) {
    auto flow = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_TRUE(yaml_to_json(flow(1000)).ok());
    auto deep = yaml_to_json(flow(1001));
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error.find("nested more than 1000"), std::string::npos) << deep.error;
    // An alias adds the depth of what it copies.
    const std::string anchored =
        "- &a " + flow(600) + "\n- " + std::string(399, '[') + "*a" + std::string(399, ']') + "\n";
    EXPECT_TRUE(yaml_to_json(anchored).ok()) << yaml_to_json(anchored).error;
    const std::string deeper =
        "- &a " + flow(600) + "\n- " + std::string(400, '[') + "*a" + std::string(400, ']') + "\n";
    EXPECT_FALSE(yaml_to_json(deeper).ok());
}

// A nest of anchored collections around one large string: each anchored collection is copied when
// it ends, so the copies count against the same budget as the aliases'.
TEST(YamlImport, NestedAnchorsAroundALargeValueFailWithinTheBudget) {
    constexpr int kLevels = 990;
    std::string yaml;
    for (int i = 0; i < kLevels; ++i) {
        yaml += "&a" + std::to_string(i) + " [";
    }
    yaml += "\"" + std::string(1 << 20, 'x') + "\"" + std::string(kLevels, ']') + "\n";
    const auto started = std::chrono::steady_clock::now();
    auto result = yaml_to_json(yaml);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find("anchors and aliases expand to more than"), std::string::npos)
        << result.error;
    EXPECT_LT(elapsed, std::chrono::seconds(5));

    // A few nested anchors are no problem, and an alias still gives the anchored value.
    auto few = yaml_to_json("a: &x [&y [1, 2], &z {k: v}]\nb: *x\nc: *y\nd: *z\n");
    ASSERT_TRUE(few.ok()) << few.error;
    EXPECT_EQ(show(*few.value),
              show(J(R"({"a":[[1,2],{"k":"v"}],"b":[[1,2],{"k":"v"}],"c":[1,2],"d":{"k":"v"}})")));
}

// Integers in bases 2, 8 and 16 convert digit by digit into a big number: long ones are refused
// before that work, and those up to the limit give their exact value.
TEST(YamlImport, LongIntegersInOtherBasesAreBounded) {
    // 16^k - 1 for k = 998 (1000 characters in all) is exact: its decimal form ends in ...5 and
    // has floor(998 * log10(16)) + 1 = 1202 digits.
    auto longest = yaml_to_json("0x" + std::string(998, 'f'));
    ASSERT_TRUE(longest.ok()) << longest.error;
    const std::string digits = longest.value->integer_text();
    EXPECT_EQ(digits.size(), 1202u);
    EXPECT_EQ(digits.back(), '5');
    // Smaller ones in each base, with "_" between digits.
    expect_converts({
        {"[0x_ff_ff, 0b1010_1010, 0777, -0x1F, 0xFFFFFFFFFFFFFFFFFFFF]",
         "[65535, 170, 511, -31, 1208925819614629174706175]"},
        {"[0b" + std::string(200, '1') + "]",
         "[1606938044258990275541962092341162602522202993782792835301375]"},
        {"0x0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         "514631507721405306298073637848375664226723355710112857507800679889911926255"},
        {"0" + std::string("01234567") + "01234567012345670123456701234567",
         "27127011408317359623716296368404855"},
        {"0b1010101010101010101010101010101010101010101010101010101010101010101010", "787061080478274202282"},
    });
    // Beyond 1,000 characters the scalar is refused at once, however many there are.
    std::string many = "[";
    for (int i = 0; i < 800; ++i) {
        many += std::string(i ? "," : "") + "0x" + std::string(10'000, '7');
    }
    many += "]";
    const auto started = std::chrono::steady_clock::now();
    auto refused = yaml_to_json(many);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("as an integer"), std::string::npos) << refused.error;
    EXPECT_FALSE(yaml_to_json("0x" + std::string(999, '1')).ok());
}

}  // namespace
