// The meta-schemas of the supported drafts (and the vocabulary meta-schemas of 2019-09 and 2020-12),
// built in so that a schema naming one resolves without reading anything.
#pragma once

#include <string>
#include <string_view>

namespace morvane::schema {

// The text of the built-in meta-schema with this URI (fragment and "http"/"https" ignored), or null.
const std::string_view* builtin_metaschema(const std::string& uri);

}  // namespace morvane::schema
