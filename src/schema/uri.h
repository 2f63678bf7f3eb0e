// URI references as schemas use them: resolving a reference against a base (RFC 3986, section 5.2)
// and splitting off the fragment. Pure text work; nothing is fetched.
#pragma once

#include <string>
#include <string_view>

namespace morvane::schema {

// The reference resolved against the base; a base without a scheme is treated as a path.
std::string resolve_uri(std::string_view base, std::string_view reference);

// The URI without its fragment, and the fragment (without '#', still percent-encoded).
struct SplitUri {
    std::string resource;
    std::string fragment;
    bool has_fragment = false;
};
SplitUri split_fragment(std::string_view uri);

// Percent-decoding of a fragment ("%25" -> "%"); invalid escapes are kept as they are.
std::string percent_decode(std::string_view text);

// "file:///a/b.json" for an absolute file path (characters outside the unreserved set escaped).
std::string file_uri_from_path(std::string_view absolute_path);
// The local path of a "file:" URI; empty when the URI is not one.
std::string path_from_file_uri(std::string_view uri);

}  // namespace morvane::schema
