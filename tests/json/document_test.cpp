// Documents read from text keep their parts together; these tests check that parts taken out of a
// document outlive it, that a document edited in place frees what the edits added, and that its
// top-level value moves without copying. Run under AddressSanitizer, a dangling part or a leak
// fails them outright; without it the comparisons after the document is gone still catch most.
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using morvane::json::Array;
using morvane::json::Key;
using morvane::json::Layout;
using morvane::json::Object;
using morvane::json::Value;

Value read(std::string_view text) {
    auto result = morvane::json::parse(text);
    EXPECT_TRUE(result.ok()) << result.error.message();
    return result.ok() ? std::move(*result.value) : Value();
}

std::string compact(const Value& v) {
    return morvane::json::write(v, {Layout::Compact});
}

const char* const kDocument =
    R"({"name": "a string longer than sixteen bytes", "short": "s", "esc": "tab\there \u00e9",
        "big": -123456789012345678901234567890, "list": [1, "two", [3, {"four": 4}], {}, []],
        "nested": {"k": {"deeper": ["x", "y"]}, "long key of more than sixteen bytes": true}})";

// Each part, copied or moved out, is still intact after the document is gone.
TEST(Document, PartsTakenOutOutliveTheDocument) {
    const struct {
        const char* path;  // member names and element positions from the top
        const char* expected;
    } parts[] = {
        {"name", R"("a string longer than sixteen bytes")"},
        {"short", R"("s")"},
        {"esc", "\"tab\\there \xC3\xA9\""},
        {"big", "-123456789012345678901234567890"},
        {"list", R"([1,"two",[3,{"four":4}],{},[]])"},
        {"list 2", R"([3,{"four":4}])"},
        {"list 2 1", R"({"four":4})"},
        {"nested", R"({"k":{"deeper":["x","y"]},"long key of more than sixteen bytes":true})"},
    };
    for (bool move : {false, true}) {
        std::vector<Value> taken;
        for (const auto& part : parts) {
            Value doc = read(kDocument);  // gone at the end of each round
            Value* at = &doc;
            std::string path = part.path;
            std::size_t start = 0;
            for (;;) {
                std::size_t space = path.find(' ', start);
                std::string step =
                    path.substr(start, space == std::string::npos ? std::string::npos : space - start);
                at = at->is_object() ? at->as_object().find(step) : &at->as_array()[std::stoul(step)];
                ASSERT_NE(at, nullptr) << part.path;
                if (space == std::string::npos) {
                    break;
                }
                start = space + 1;
            }
            taken.push_back(move ? Value(std::move(*at)) : Value(*at));
            EXPECT_EQ(at->is_null(), move);
        }
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(compact(taken[i]), parts[i].expected) << "move " << move;
        }
    }
}

TEST(Document, KeysTakenOutOutliveTheDocument) {
    std::vector<Key> keys;
    std::vector<std::string> texts;
    {
        Value doc = read(kDocument);
        const Object& nested = doc.as_object().find("nested")->as_object();
        for (const auto& member : nested) {
            keys.push_back(member.key);
            texts.emplace_back(member.key);
        }
        auto& mutable_nested = doc.as_object().find("nested")->as_object();
        keys.push_back(std::move(mutable_nested.begin()->key));
        texts.emplace_back("k");
    }
    ASSERT_EQ(keys.size(), 3u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], texts[i]);
    }
    EXPECT_EQ(texts[1], "long key of more than sixteen bytes");
}

// Every kind of in-place change on a document read from text; the written result shows each one,
// and freeing the document afterwards frees what the changes added (leaks show under the sanitizer).
TEST(Document, EditsInPlaceAndFreesWhatTheyAdd) {
    Value doc = read(kDocument);
    Object& top = doc.as_object();
    top.set("added", Value(Array{Value("new string well past sixteen bytes"), Value(Object{})}));
    top.set("short", Value("replaced by a heap string of some length"));
    top.find("list")->as_array().push_back(Value::integer_from_text("98765432109876543210"));
    top.find("list")->as_array().erase(top.find("list")->as_array().begin());
    top.find("list")->as_array()[1].as_array()[1].as_object().set("five", 5);
    top.find("list")->as_array()[2].as_object().set("was empty", Value(Array{Value(1)}));
    for (auto& member : top.find("nested")->as_object()) {
        member.key = std::string("renamed ") + member.key;
    }
    top.find("nested")->as_object().begin()->value.as_object().find("deeper")->as_array() = Array{Value("z")};
    // A part moved to another place in the same document, then its old place overwritten.
    Value moved = std::move(*top.find("esc"));
    top.set("esc moved", std::move(moved));
    top.erase("esc");
    top.erase("big");
    EXPECT_EQ(
        compact(doc),
        R"({"name":"a string longer than sixteen bytes","short":"replaced by a heap string of some length",)"
        R"("list":["two",[3,{"four":4,"five":5}],{"was empty":[1]},[],98765432109876543210],)"
        R"("nested":{"renamed k":{"deeper":["z"]},"renamed long key of more than sixteen bytes":true},)"
        R"("added":["new string well past sixteen bytes",{}],"esc moved":"tab\there )"
        "\xC3\xA9\"}");
}

TEST(Document, TopLevelValueMovesWithoutCopyingAndCopiesAreIndependent) {
    auto result = morvane::json::parse(kDocument);
    ASSERT_TRUE(result.ok());
    const Object* parts = &result.value->as_object();
    Value doc = std::move(*result.value);
    result.value.reset();
    EXPECT_EQ(&std::as_const(doc).as_object(), parts);
    std::optional<Value> holder;
    holder.emplace(std::move(doc));
    EXPECT_EQ(&std::as_const(*holder).as_object(), parts);

    Value copy = *holder;
    copy.as_object().find("list")->as_array()[1] = Value("changed");
    EXPECT_EQ(*holder->as_object().find("list")->as_array()[1].as_string().data(), 't');
    holder.reset();
    EXPECT_EQ(copy.as_object().find("list")->as_array()[1], Value("changed"));
    EXPECT_EQ(copy.as_object().find("name")->as_string(), "a string longer than sixteen bytes");
}

// Assigning a part of a document to the document itself, or a document into another one.
TEST(Document, AssignmentsBetweenDocumentsAndTheirParts) {
    Value a = read(R"({"x": {"y": ["deep", "values"]}, "z": "zed"})");
    a = a.as_object().find("x")->as_object().find("y")->as_array()[0];
    EXPECT_EQ(a, Value("deep"));

    Value b = read(R"([["first"], ["second"]])");
    b = std::move(b.as_array()[1]);
    EXPECT_EQ(compact(b), R"(["second"])");

    Value outer = read(R"([1, 2])");
    {
        Value inner = read(R"({"inner": ["held by another document"]})");
        outer.as_array()[0] = std::move(inner);
        outer.as_array().push_back(read(R"(["pushed"])").as_array()[0]);
    }
    EXPECT_EQ(compact(outer), R"([{"inner":["held by another document"]},2,"pushed"])");

    // Whole arrays and objects of two documents assigned to each other.
    Value c = read(R"([[1, "one"], [2, "two"]])");
    Value d = read(R"({"o": {"k": "v"}})");
    c.as_array()[0].as_array() = d.as_object().find("o")->as_object().empty() ? Array{} : Array{Value(7)};
    d.as_object().find("o")->as_object() = Object(std::move(d.as_object().find("o")->as_object()));
    c.as_array()[1].as_array() = std::move(c.as_array()[1].as_array());
    EXPECT_EQ(compact(c), R"([[7],[2,"two"]])");
    EXPECT_EQ(compact(d), R"({"o":{"k":"v"}})");
}

// The deepest document the reader accepts, changed at the bottom, is freed without trouble.
TEST(Document, DeepDocumentChangedAtTheBottom) {
    const int depth = 999;
    std::string text = std::string(depth, '[') + "\"bottom\"" + std::string(depth, ']');
    Value doc = read(text);
    Value* at = &doc;
    for (int i = 1; i < depth; ++i) {
        at = &at->as_array()[0];
    }
    at->as_array().push_back(Value("added at the bottom"));
    std::string expected =
        std::string(depth, '[') + R"("bottom","added at the bottom")" + std::string(depth, ']');
    EXPECT_EQ(compact(doc), expected);
    Value copy = doc;
    doc = Value();
    EXPECT_EQ(compact(copy), expected);
}

}  // namespace
