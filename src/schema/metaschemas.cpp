/*
 * Finds a built-in meta-schema text by its URI. The first lookup parses the embedded texts to read
 * their identifiers and fills a table that later lookups share; stored identifiers and requested
 * URIs both go through key_of, so they compare in one form.
 */
#include "schema/metaschemas.h"

#include "json/reader.h"
#include "schema/uri.h"

#include <unordered_map>

namespace morvane::schema {
namespace {

// Generated at configure time from src/schema/metaschemas/*.json.
const std::string_view kTexts[] = {
#include "schema/metaschema_texts.inc"
};

std::string key_of(std::string uri) {
    uri = split_fragment(uri).resource;
    if (uri.rfind("https://", 0) == 0) {
        uri = "http://" + uri.substr(8);
    }
    return uri;
}

const std::unordered_map<std::string, std::string_view>& table() {
    static const std::unordered_map<std::string, std::string_view> map = [] {
        std::unordered_map<std::string, std::string_view> m;
        for (std::string_view text : kTexts) {
            json::ParseResult parsed = json::parse(text);
            if (!parsed.ok() || !parsed.value->is_object()) {
                continue;
            }
            const json::Object& o = parsed.value->as_object();
            const json::Value* id = o.find("$id");
            if (!id) {
                id = o.find("id");
            }
            if (id && id->is_string()) {
                // emplace leaves an existing entry alone: of two texts with the same key, the
                // first stays.
                m.emplace(key_of(id->as_string()), text);
            }
        }
        return m;
    }();
    return map;
}

}  // namespace

const std::string_view* builtin_metaschema(const std::string& uri) {
    const auto& m = table();
    auto it = m.find(key_of(uri));
    // The pointer stays valid after the call because the static map is not changed once built.
    return it == m.end() ? nullptr : &it->second;
}

}  // namespace morvane::schema
