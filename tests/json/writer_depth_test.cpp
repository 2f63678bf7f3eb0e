// Writing a part of a document where it stands: a value, a member or the text between two entries,
// nested some levels deep, must be exactly the slice that a whole write of the document has there.
// The slice is found without restating the layout rules: the entries are swapped for marker strings,
// the document with markers is written whole, and the markers' span is replaced by the parts.
#include "json/reader.h"
#include "json/writer.h"

#include "../support/random_documents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using morvane::json::Array;
using morvane::json::Layout;
using morvane::json::Member;
using morvane::json::Object;
using morvane::json::Value;
using morvane::json::WriteOptions;

constexpr Layout kLayouts[] = {Layout::Beautified, Layout::Compact, Layout::SingleLine};

const char* layout_name(Layout layout) {
    switch (layout) {
        case Layout::Beautified:
            return "beautified";
        case Layout::Compact:
            return "compact";
        case Layout::SingleLine:
            return "single line";
    }
    return "?";
}

std::string quoted(const std::string& marker) {
    return "\"" + marker + "\"";
}

Value& at(Value& root, const std::vector<std::size_t>& path) {
    Value* v = &root;
    for (const std::size_t i : path) {
        v = v->is_object() ? &v->as_object().member_at(i).value : &v->as_array()[i];
    }
    return *v;
}

// Every container of `v` with its path, the root included.
void containers(const Value& v, std::vector<std::size_t>& path, std::vector<std::vector<std::size_t>>& out) {
    if (!v.is_container()) {
        return;
    }
    out.push_back(path);
    const std::size_t n = v.is_object() ? v.as_object().size() : v.as_array().size();
    for (std::size_t i = 0; i < n; ++i) {
        path.push_back(i);
        containers(v.is_object() ? v.as_object()[i].value : v.as_array()[i], path, out);
        path.pop_back();
    }
}

// `container` with its entries `first` and `first` + 1 (or only `first` when `two` is false) swapped
// for markers; for an object the keys are swapped too.
Value with_markers(const Value& container, std::size_t first, bool two) {
    const auto marked = [&](std::size_t i) { return i == first || (two && i == first + 1); };
    const auto value_marker = [&](std::size_t i) {
        return Value(i == first ? "@@value-a@@" : "@@value-b@@");
    };
    if (container.is_object()) {
        Object object;
        for (std::size_t i = 0; i < container.as_object().size(); ++i) {
            const Member& m = container.as_object()[i];
            if (marked(i)) {
                object.set(i == first ? "@@key-a@@" : "@@key-b@@", value_marker(i));
            } else {
                object.set(m.key, m.value);
            }
        }
        return Value(std::move(object));
    }
    Array array;
    for (std::size_t i = 0; i < container.as_array().size(); ++i) {
        array.push_back(marked(i) ? value_marker(i) : container.as_array()[i]);
    }
    return Value(std::move(array));
}

// The whole write of `marked` with the span from the first marker to the end of the last one
// replaced by `parts`.
std::string spliced(const Value& marked, Layout layout, const std::string& first_marker,
                    const std::string& last_marker, const std::string& parts) {
    std::string text = morvane::json::write(marked, {layout});
    const std::size_t from = text.find(quoted(first_marker));
    const std::size_t last = text.find(quoted(last_marker));
    EXPECT_NE(from, std::string::npos);
    EXPECT_NE(last, std::string::npos);
    if (from == std::string::npos || last == std::string::npos) {
        return std::string();
    }
    const std::size_t to = last + quoted(last_marker).size();
    return text.replace(from, to - from, parts);
}

// The text of entry `i` of `container`, written at `depth` as the patching of a tree writes it.
std::string entry_text(const Value& container, std::size_t i, std::size_t depth, Layout layout) {
    std::string out;
    if (container.is_object()) {
        const Member& m = container.as_object()[i];
        morvane::json::write_member_at_depth(out, m.key, m.value, depth, {layout});
    } else {
        morvane::json::write_at_depth(out, container.as_array()[i], depth, {layout});
    }
    return out;
}

TEST(WriteAtDepth, DepthZeroIsTheWholeWrite) {
    morvane::test::RandomDocuments random(11);
    for (int round = 0; round < 40; ++round) {
        const Value doc = random.any();
        for (const Layout layout : kLayouts) {
            std::string out = "kept:";
            morvane::json::write_at_depth(out, doc, 0, {layout});
            EXPECT_EQ(out, "kept:" + morvane::json::write(doc, {layout})) << layout_name(layout);
        }
    }
}

// A small fixture whose text can be read at a glance: the array two levels down.
TEST(WriteAtDepth, IndentsFollowingLinesForItsLevel) {
    const Value inner = *morvane::json::parse(R"([1, {"b": []}])").value;
    std::string out;
    morvane::json::write_at_depth(out, inner, 2, {Layout::Beautified});
    EXPECT_EQ(out,
              "[\n"
              "            1,\n"
              "            {\n"
              "                \"b\": []\n"
              "            }\n"
              "        ]");
    std::string member;
    morvane::json::write_member_at_depth(member, "k", inner, 2, {Layout::Compact});
    EXPECT_EQ(member, R"("k":[1,{"b":[]}])");
    std::string separator;
    morvane::json::append_entry_separator(separator, 3, Layout::Beautified);
    EXPECT_EQ(separator, ",\n            ");
}

// Every entry of every container of random documents, alone and in pairs with the separator
// between them, is the slice of the whole write, in each layout.
TEST(WriteAtDepth, EntriesAreSlicesOfTheWholeWrite) {
    morvane::test::RandomDocuments random(2024);
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        const Value doc = random.container();
        std::vector<std::vector<std::size_t>> paths;
        std::vector<std::size_t> path;
        containers(doc, path, paths);
        for (const auto& container_path : paths) {
            Value copy = doc;
            const Value container = at(copy, container_path);
            const std::size_t n =
                container.is_object() ? container.as_object().size() : container.as_array().size();
            const std::size_t depth = container_path.size() + 1;  // the depth of its entries
            const bool object = container.is_object();
            for (std::size_t i = 0; i < n; ++i) {
                for (const Layout layout : kLayouts) {
                    const std::string expected = morvane::json::write(doc, {layout});
                    // One entry alone.
                    at(copy, container_path) = with_markers(container, i, false);
                    EXPECT_EQ(spliced(copy, layout, object ? "@@key-a@@" : "@@value-a@@", "@@value-a@@",
                                      entry_text(container, i, depth, layout)),
                              expected)
                        << layout_name(layout) << " entry " << i << " at depth " << depth;
                    // Two entries and what stands between them.
                    if (i + 1 < n) {
                        at(copy, container_path) = with_markers(container, i, true);
                        std::string parts = entry_text(container, i, depth, layout);
                        morvane::json::append_entry_separator(parts, depth, layout);
                        parts += entry_text(container, i + 1, depth, layout);
                        EXPECT_EQ(
                            spliced(copy, layout, object ? "@@key-a@@" : "@@value-a@@", "@@value-b@@", parts),
                            expected)
                            << layout_name(layout) << " entries " << i << ", " << i + 1 << " at depth "
                            << depth;
                    }
                    ++checked;
                }
            }
            at(copy, container_path) = container;
        }
    }
    EXPECT_GT(checked, 500);
}

}  // namespace
