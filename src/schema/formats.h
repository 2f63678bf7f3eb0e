// Checks of the common string formats, for schemas that make `format` assert.
#pragma once

#include <string_view>

namespace morvane::schema {

enum class FormatCheck { Valid, Invalid, Unknown };

// Whether the text is of the named format (date-time, date, time, duration, email, hostname, ipv4,
// ipv6, uri, uri-reference, iri, iri-reference, uri-template, uuid, regex, json-pointer,
// relative-json-pointer). Unknown for other names: those never fail.
FormatCheck check_format(std::string_view format, std::string_view text);

}  // namespace morvane::schema
