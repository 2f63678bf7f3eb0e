// The validator beyond the official suite: exact numbers, the errors a person reads, budgets that end
// hostile schemas, references read from local files only, and the draft chosen by "$schema".
#include "schema/schema.h"
#include "json/reader.h"
#include "schema/stack_room.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace morvane;
using schema::Schema;
using schema::SchemaOptions;
using schema::ValidationError;

namespace {

json::Value parse(const std::string& text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << parsed.error.message();
    return parsed.ok() ? std::move(*parsed.value) : json::Value();
}

std::unique_ptr<Schema> compile(const std::string& text, const SchemaOptions& options = {}) {
    std::string error;
    auto s = Schema::compile(parse(text), "urn:test", options, &error);
    EXPECT_TRUE(s) << text << ": " << error;
    return s;
}

std::string compile_error(const std::string& text, const SchemaOptions& options = {}) {
    std::string error;
    auto s = Schema::compile(parse(text), "urn:test", options, &error);
    EXPECT_FALSE(s) << text << " compiled";
    return error;
}

std::vector<ValidationError> errors_of(const Schema& s, const std::string& document) {
    std::vector<ValidationError> errors;
    bool valid = s.validate(parse(document), &errors);
    EXPECT_EQ(valid, errors.empty());
    return errors;
}

bool valid(const Schema& s, const std::string& document) {
    return s.validate(parse(document));
}

struct Case {
    const char* schema;
    const char* document;
    bool valid;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        auto s = compile(c.schema);
        ASSERT_TRUE(s);
        EXPECT_EQ(valid(*s, c.document), c.valid) << c.schema << " on " << c.document;
    }
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "morvane-schema-test-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path write(const std::string& name, const std::string& text) const {
        fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Thirty-digit integers and decimal fractions answer exactly, where doubles would round.
TEST(SchemaNumbers, BigIntegersAndDecimalsCompareExactly) {
    expect_cases({
        {R"({"multipleOf": 7})", "123456789012345678901234567890", true},
        {R"({"multipleOf": 7})", "123456789012345678901234567891", false},
        {R"({"multipleOf": 123456789012345678901234567890})", "246913578024691357802469135780", true},
        {R"({"multipleOf": 123456789012345678901234567890})", "246913578024691357802469135781", false},
        {R"({"maximum": 999999999999999999999999999999})", "999999999999999999999999999999", true},
        {R"({"maximum": 999999999999999999999999999999})", "1000000000000000000000000000000", false},
        {R"({"exclusiveMinimum": 999999999999999999999999999999})", "999999999999999999999999999999", false},
        {R"({"minimum": -999999999999999999999999999999})", "-1000000000000000000000000000000", false},
        {R"({"const": 123456789012345678901234567890})", "123456789012345678901234567891", false},
        {R"({"const": 123456789012345678901234567890})", "123456789012345678901234567890", true},
        {R"({"enum": [123456789012345678901234567890]})", "123456789012345678901234567890.0", false},
        {R"({"const": 1})", "1.0", true},
        {R"({"multipleOf": 0.0001})", "0.0075", true},
        {R"({"multipleOf": 0.01})", "19.99", true},
        {R"({"multipleOf": 0.01})", "19.991", false},
        {R"({"multipleOf": 0.1})", "123456789012345678901234567890", true},
        {R"({"type": "integer"})", "123456789012345678901234567890", true},
        {R"({"type": "integer"})", "2.0", true},
        {R"({"type": "integer"})", "2.5", false},
        {R"({"maximum": 1e308, "minimum": -1e308})", "123456789012345678901234567890", true},
        {R"({"maximum": 3})", "3.0000000000000004", false},
    });
}

// Errors name the value (JSON Pointer), the keyword in the schema and what is wrong, in words.
TEST(SchemaErrors, MessagesAndLocations) {
    struct ErrorCase {
        const char* schema;
        const char* document;
        const char* pointer;
        const char* schema_location;
        const char* message;
    };
    const ErrorCase cases[] = {
        {R"({"properties": {"age": {"type": "integer"}}})", R"({"age": "ten"})", "/age",
         "urn:test#/properties/age/type", "expected integer, found string"},
        {R"({"required": ["name"]})", R"({})", "", "urn:test#/required", "missing required member \"name\""},
        {R"({"properties": {"size": {}}, "additionalProperties": false})", R"({"size": 1, "colour": "red"})",
         "/colour", "urn:test#/additionalProperties", "\"colour\" is not allowed here"},
        {R"({"unevaluatedProperties": false, "allOf": [{"properties": {"a": true}}]})",
         R"({"a": 1, "b~/": 2})", "/b~0~1", "urn:test#/unevaluatedProperties", "\"b~/\" is not allowed here"},
        {R"({"items": {"type": ["string", "null"]}})", R"(["a", 3])", "/1", "urn:test#/items/type",
         "expected string or null, found integer"},
        {R"({"minLength": 3})", R"("ab")", "", "urn:test#/minLength",
         "text has 2 characters; at least 3 required"},
        {R"({"maxLength": 2})", R"("\u00e9t\u00e9")", "", "urn:test#/maxLength",
         "text has 3 characters; at most 2 allowed"},
        {R"({"multipleOf": 7})", "123456789012345678901234567891", "", "urn:test#/multipleOf",
         "123456789012345678901234567891 is not a multiple of 7"},
        {R"({"maximum": 10})", "10.5", "", "urn:test#/maximum", "10.5 is greater than the maximum 10"},
        {R"({"enum": ["red", "green"]})", R"("blue")", "", "urn:test#/enum",
         "expected one of \"red\", \"green\"; found \"blue\""},
        {R"({"uniqueItems": true})", R"([1, 2, 1.0])", "", "urn:test#/uniqueItems",
         "items 0 and 2 are equal; the items must be unique"},
        {R"({"pattern": "^[a-z]+$"})", R"("Abc")", "", "urn:test#/pattern",
         "\"Abc\" does not match the pattern \"^[a-z]+$\""},
        {R"({"$defs": {"n": {"type": "number"}}, "properties": {"x": {"$ref": "#/$defs/n"}}})",
         R"({"x": null})", "/x", "urn:test#/$defs/n/type", "expected number, found null"},
        {R"({"dependentRequired": {"card": ["billing"]}})", R"({"card": 1})", "",
         "urn:test#/dependentRequired", "member \"card\" requires the member \"billing\""},
        {R"({"prefixItems": [true], "items": false})", R"([1, 2])", "/1", "urn:test#/items",
         "item 1 is not allowed here"},
        {R"({"oneOf": [{"type": "integer"}, {"minimum": 0}]})", "1", "", "urn:test#/oneOf",
         "matches alternatives 0 and 1 of \"oneOf\"; exactly one must match"},
    };
    for (const auto& c : cases) {
        auto s = compile(c.schema);
        ASSERT_TRUE(s);
        auto errors = errors_of(*s, c.document);
        ASSERT_EQ(errors.size(), 1u) << c.schema << " on " << c.document;
        EXPECT_EQ(errors[0].instance_location, c.pointer) << c.schema;
        EXPECT_EQ(errors[0].schema_location, c.schema_location) << c.schema;
        EXPECT_EQ(errors[0].message, c.message) << c.schema;
    }
}

// Every error is reported, in the order of the document's members, not only the first.
TEST(SchemaErrors, AllErrorsInDocumentOrder) {
    auto s =
        compile(R"({"properties": {"a": {"type": "string"}, "b": {"type": "string"}, "c": {"type": "string"}},
                        "required": ["d"]})");
    auto errors = errors_of(*s, R"({"c": 1, "a": 2, "b": "ok"})");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].message, "missing required member \"d\"");
    EXPECT_EQ(errors[1].instance_location, "/c");
    EXPECT_EQ(errors[2].instance_location, "/a");
}

// "$schema" picks the draft; none means 2020-12.
TEST(SchemaDrafts, ChosenBySchemaKeyword) {
    struct DraftCase {
        const char* schema;
        schema::Draft draft;
    };
    const DraftCase drafts[] = {
        {R"({})", schema::Draft::Draft2020_12},
        {R"({"$schema": "http://json-schema.org/draft-04/schema#"})", schema::Draft::Draft4},
        {R"({"$schema": "http://json-schema.org/draft-06/schema#"})", schema::Draft::Draft6},
        {R"({"$schema": "http://json-schema.org/draft-07/schema"})", schema::Draft::Draft7},
        {R"({"$schema": "https://json-schema.org/draft/2019-09/schema"})", schema::Draft::Draft2019_09},
        {R"({"$schema": "https://json-schema.org/draft/2020-12/schema"})", schema::Draft::Draft2020_12},
    };
    for (const auto& d : drafts) {
        auto s = compile(d.schema);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->draft(), d.draft) << d.schema;
    }
    expect_cases({
        // Draft 4: exclusiveMaximum is a flag on maximum.
        {R"({"$schema": "http://json-schema.org/draft-04/schema#", "maximum": 5, "exclusiveMaximum": true})",
         "5", false},
        // Draft 7: $ref replaces its siblings; 2019-09 on: it applies beside them.
        {R"({"$schema": "http://json-schema.org/draft-07/schema#", "definitions": {"a": {}}, "$ref": "#/definitions/a",
            "type": "string"})",
         "1", true},
        {R"({"$defs": {"a": {}}, "$ref": "#/$defs/a", "type": "string"})", "1", false},
        // Array form of items before 2020-12, prefixItems after.
        {R"({"$schema": "https://json-schema.org/draft/2019-09/schema", "items": [{"type": "string"}]})",
         "[1]", false},
        {R"({"prefixItems": [{"type": "string"}], "items": {"type": "integer"}})", R"(["a", 1, "b"])", false},
    });
    EXPECT_NE(compile_error(R"({"$schema": "http://json-schema.org/draft-03/schema#"})").find("draft 3"),
              std::string::npos);
}

// A schema that refers to itself without going deeper into the document, or that multiplies its
// work, ends with an error instead of running for ever or overflowing the stack.
TEST(SchemaBudgets, LoopsAndBlowUpsEndWithAnError) {
    auto loop = compile(R"({"$ref": "#"})");
    auto errors = errors_of(*loop, "{}");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("loop"), std::string::npos) << errors[0].message;

    auto pair = compile(R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"anyOf": [{"$ref": "#/$defs/a"}]}},
                           "$ref": "#/$defs/a"})");
    EXPECT_FALSE(valid(*pair, "1"));

    // 2^40 paths through allOf: the step budget ends it.
    std::string blowup = R"({"$defs": {"d0": {"type": "integer"})";
    for (int i = 1; i <= 40; ++i) {
        blowup += ", \"d" + std::to_string(i) + "\": {\"allOf\": [{\"$ref\": \"#/$defs/d" +
                  std::to_string(i - 1) + "\"}, {\"$ref\": \"#/$defs/d" + std::to_string(i - 1) + "\"}]}";
    }
    blowup += R"(}, "$ref": "#/$defs/d40"})";
    SchemaOptions options;
    options.max_steps = 100'000;
    auto heavy = compile(blowup, options);
    ASSERT_TRUE(heavy);
    errors = errors_of(*heavy, "1");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().message.find("steps"), std::string::npos) << errors.back().message;

    // A document nested as deeply as the reader allows, under a recursive schema.
    std::string deep(900, '[');
    deep += std::string(900, ']');
    auto recursive = compile(R"({"type": "array", "items": {"$ref": "#"}})");
    EXPECT_TRUE(valid(*recursive, deep));
}

// The walk measures the stack it runs on: a deep document on a thread with a small stack moves to a
// thread with room for it and gets its answer, and a schema nested deeper than the stack allows is
// refused with a message instead of overflowing the stack.
TEST(SchemaBudgets, DeepWalksFitTheStackOfAnyThread) {
    std::string deep(900, '[');
    deep += std::string(900, ']');
    const json::Value document = parse(deep);
    auto recursive = compile(R"({"type": "array", "items": {"$ref": "#"}})");
    ASSERT_TRUE(recursive);
    auto strict = compile(R"({"type": "array", "items": {"$ref": "#"}, "minItems": 1})");
    ASSERT_TRUE(strict);

    bool ok = false;
    std::vector<ValidationError> errors;
    // 256 KB: less than one level's reserve, so every validation here starts short of stack.
    ASSERT_TRUE(schema::run_on_large_stack(256u << 10, [&] {
        ok = recursive->validate(document);
        strict->validate(document, &errors);
    }));
    EXPECT_TRUE(ok);
    ASSERT_EQ(errors.size(), 1u);  // the innermost, empty array
    std::string innermost;
    for (int i = 0; i < 899; ++i) {
        innermost += "/0";
    }
    EXPECT_EQ(errors[0].instance_location, innermost);
    EXPECT_EQ(errors[0].message.find("stopped"), std::string::npos) << errors[0].message;

    // A schema nested 990 levels deep, compiled on a 1 MB stack: compiled, or refused with a
    // message where the frames of this build do not fit (never an overflow).
    std::string nested;
    for (int i = 0; i < 990; ++i) {
        nested += R"({"items": )";
    }
    nested += "true" + std::string(990, '}');
    const json::Value nested_schema = parse(nested);
    std::string error = "not run";
    ASSERT_TRUE(schema::run_on_large_stack(1u << 20, [&] {
        auto s = Schema::compile(nested_schema, "urn:test", {}, &error);
        if (s) {
            error = "compiled";
        }
    }));
    EXPECT_TRUE(error == "compiled" || error.find("nested too deeply") != std::string::npos) << error;
    EXPECT_GT(schema::stack_left(), schema::kStackReserve);
}

// Catastrophic backtracking stops at the matching budget, with a message saying so.
TEST(SchemaBudgets, PathologicalPatternEnds) {
    auto s = compile(R"({"pattern": "^(a+)+$"})");
    std::string text(20000, 'a');
    text += "!";
    auto errors = errors_of(*s, "\"" + text + "\"");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("budget"), std::string::npos) << errors[0].message.substr(0, 200);
    EXPECT_TRUE(valid(*s, "\"" + std::string(20000, 'a') + "\""));
    EXPECT_NE(compile_error(R"({"pattern": "(unclosed"})").find("not a valid regular expression"),
              std::string::npos);
}

// References to other files: relative to the schema's file, or through a prefix mapped to a folder.
// Anything else is refused at compile time: nothing is fetched.
TEST(SchemaReferences, LocalFilesOnly) {
    TempDir dir;
    dir.write("defs/item.json",
              R"({"type": "object", "required": ["id"], "properties": {"id": {"$ref": "id.json"}}})");
    dir.write("defs/id.json", R"({"type": "integer", "minimum": 1})");
    dir.write("mapped/colour.json", R"({"$defs": {"name": {"enum": ["red", "green"]}}})");
    fs::path main = dir.write("main.json", R"({
        "type": "array",
        "items": {"$ref": "defs/item.json"},
        "contains": {"properties": {"colour": {"$ref": "https://schemas.example.com/colour.json#/$defs/name"}}}
    })");
    SchemaOptions options;
    options.resolve.emplace_back("https://schemas.example.com/", (dir.path() / "mapped").string());
    std::string error;
    auto s = Schema::load_file(main.string(), options, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(valid(*s, R"([{"id": 1, "colour": "red"}])"));
    auto errors = errors_of(*s, R"([{"id": 0, "colour": "red"}, {"id": 2, "colour": "blue"}])");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].instance_location, "/0/id");
    EXPECT_EQ(errors[0].schema_location.substr(0, 7), "file://");
    EXPECT_NE(errors[0].schema_location.find("defs/id.json#/minimum"), std::string::npos);

    // Without the mapping the https reference does not resolve; no request is made.
    error.clear();
    EXPECT_FALSE(Schema::load_file(main.string(), {}, &error));
    EXPECT_NE(error.find("local files only"), std::string::npos) << error;

    // A mapping does not reach outside its folder.
    dir.write("secret.json", "{}");
    error = compile_error(R"({"$ref": "https://schemas.example.com/../secret.json"})", options);
    EXPECT_FALSE(error.empty());
    error = compile_error(R"({"$ref": "https://schemas.example.com/%2e%2e/secret.json"})", options);
    EXPECT_NE(error.find("leaves the folder"), std::string::npos) << error;

    // A missing file and a file that is not JSON are compile errors that name the file.
    dir.write("broken.json", "{\"type\": ");
    error.clear();
    EXPECT_FALSE(Schema::load_file(dir.write("a.json", R"({"$ref": "missing.json"})").string(), {}, &error));
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(Schema::load_file(dir.write("b.json", R"({"$ref": "broken.json"})").string(), {}, &error));
    EXPECT_NE(error.find("not JSON"), std::string::npos) << error;
}

// format is an annotation unless asked to assert.
TEST(SchemaFormats, AnnotationByDefaultAssertionOnRequest) {
    const char* text = R"({"properties": {"when": {"format": "date-time"}, "mail": {"format": "email"},
                          "ip": {"format": "ipv4"}, "id": {"format": "uuid"}}})";
    const char* bad =
        R"({"when": "2024-02-30T10:00:00Z", "mail": "no-at-sign", "ip": "256.1.1.1", "id": "x"})";
    const char* good = R"({"when": "2024-02-29T10:00:00+01:00", "mail": "a@example.com", "ip": "10.0.0.1",
                          "id": "123e4567-e89b-12d3-a456-426614174000"})";
    auto annotation = compile(text);
    EXPECT_TRUE(valid(*annotation, bad));
    SchemaOptions options;
    options.assert_formats = true;
    auto assertion = compile(text, options);
    EXPECT_TRUE(valid(*assertion, good));
    auto errors = errors_of(*assertion, bad);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].message, "\"2024-02-30T10:00:00Z\" is not a valid date-time");
    EXPECT_EQ(errors[1].instance_location, "/mail");
}

// The schema itself is checked against its meta-schema.
TEST(SchemaMetaschema, InvalidSchemasAreFound) {
    auto good = compile(R"({"type": "object", "properties": {"a": {"minimum": 0}}})");
    std::vector<ValidationError> errors;
    EXPECT_TRUE(good->check_against_metaschema(&errors));
    EXPECT_TRUE(errors.empty());

    auto bad = compile(R"({"type": "object", "properties": {"a": {"minimum": "zero"}}})");
    EXPECT_FALSE(bad->check_against_metaschema(&errors));
    ASSERT_FALSE(errors.empty());
    bool found = false;
    for (const auto& e : errors) {
        found = found || (e.instance_location == "/properties/a/minimum" &&
                          e.message == "expected number, found string");
    }
    EXPECT_TRUE(found);

    auto draft4 = compile(R"({"$schema": "http://json-schema.org/draft-04/schema#", "required": []})");
    errors.clear();
    EXPECT_FALSE(draft4->check_against_metaschema(&errors));  // draft 4 wants at least one name
}

// A compiled schema is read-only: threads validate with it at once.
TEST(SchemaThreads, ConcurrentValidation) {
    auto s = compile(R"({"type": "array", "items": {"type": "object", "properties": {"n": {"multipleOf": 3}},
                        "unevaluatedProperties": false}})");
    std::string doc = "[";
    for (int i = 0; i < 2000; ++i) {
        doc += (i ? "," : "") + std::string("{\"n\": ") + std::to_string(i * 3) + "}";
    }
    doc += "]";
    json::Value value = parse(doc);
    bool results[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] { results[t] = s->validate(value); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (bool r : results) {
        EXPECT_TRUE(r);
    }
}

}  // namespace

namespace {

// When no alternative of anyOf / oneOf matches, the errors of the closest one follow the summary.
TEST(SchemaErrors, ClosestAlternativeExplainsAFailedChoice) {
    auto s = compile(R"({"properties": {"contact": {"anyOf": [
        {"type": "string", "format": "email"},
        {"type": "object", "required": ["phone"], "properties": {"phone": {"type": "string"}}}]}}})");
    auto errors = errors_of(*s, R"({"contact": {"phone": 5551234}})");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].instance_location, "/contact");
    EXPECT_EQ(errors[0].message,
              "matches none of the 2 alternatives of \"anyOf\"; the closest fails with the errors below");
    EXPECT_EQ(errors[1].instance_location, "/contact/phone");
    EXPECT_EQ(errors[1].message, "expected string, found integer");

    // Every alternative wants another type: one line is enough.
    errors = errors_of(*s, R"({"contact": 12})");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "matches none of the 2 alternatives of \"anyOf\"");

    auto one = compile(R"({"oneOf": [{"required": ["a"]}, {"required": ["b", "c"]}]})");
    errors = errors_of(*one, R"({"b": 1})");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].message, "missing required member \"a\"");
}

}  // namespace

namespace {

// A schema file that names itself with a web address finds its relative references beside it; a
// mapping the user gives for that address wins. Folders and pipes are not read as schemas.
TEST(SchemaReferences, SchemaWithWebIdentifierReadsItsNeighbours) {
    TempDir dir;
    dir.write("schemas/item.json", R"({"type": "integer"})");
    dir.write("elsewhere/item.json", R"({"type": "string"})");
    fs::path main = dir.write("schemas/main.json", R"({"$id": "https://example.com/schemas/main.json",
                                                       "items": {"$ref": "item.json"}})");
    std::string error;
    auto beside = Schema::load_file(main.string(), {}, &error);
    ASSERT_TRUE(beside) << error;
    EXPECT_TRUE(valid(*beside, "[1, 2]"));
    EXPECT_FALSE(valid(*beside, R"(["a"])"));

    SchemaOptions options;
    options.resolve.emplace_back("https://example.com/schemas/", (dir.path() / "elsewhere").string());
    auto mapped = Schema::load_file(main.string(), options, &error);
    ASSERT_TRUE(mapped) << error;
    EXPECT_TRUE(valid(*mapped, R"(["a"])"));

    fs::create_directories(dir.path() / "schemas" / "folder.json");
    error.clear();
    EXPECT_FALSE(
        Schema::load_file(dir.write("c.json", R"({"$ref": "schemas/folder.json"})").string(), {}, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    fs::path fifo = dir.path() / "pipe.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    error.clear();
    EXPECT_FALSE(Schema::load_file(dir.write("d.json", R"({"$ref": "pipe.json"})").string(), {}, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(Schema::load_file(fifo.string(), {}, &error));
}

}  // namespace
