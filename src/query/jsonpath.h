// JSONPath queries (RFC 9535) over the document value: child and descendant segments; name,
// wildcard, index, slice and filter selectors; comparisons and logical operators in filters; the
// functions length, count, match, search and value. Members are visited in the document's order
// and numbers compare by their exact value. No Qt.
#pragma once

#include "json/value.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane::query {

// One step of a node's location: a member name or an array index.
struct PathStep {
    std::string_view name;  // the member's key (valid while the document lives) when !is_index
    std::size_t index = 0;
    bool is_index = false;
};

struct Match {
    const json::Value* value = nullptr;  // points into the queried document
    std::vector<PathStep> path;          // from the root
};

// The normalized path of a location, e.g. $['store']['book'][0].
std::string normalized_path(const std::vector<PathStep>& path);

struct QueryError {
    std::string description;   // e.g. "expected a selector"
    std::size_t position = 0;  // characters (not bytes) from the start of the query, from 0
    // "{description} at position {position}"
    std::string message() const;
};

class JsonPath {
public:
    // The query, or why it is not a well-formed, well-typed query.
    static std::variant<JsonPath, QueryError> parse(std::string_view query);

    // The nodes the query selects, in the order the RFC gives them. The values point into `root`.
    std::vector<Match> select(const json::Value& root) const;

    struct Impl;

private:
    explicit JsonPath(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}  // namespace morvane::query
