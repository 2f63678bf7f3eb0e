/*
 * Resolves, splits and converts URI text without any I/O. Resolution parses both strings into
 * views of their components, picks which side supplies each component, cleans the path and joins
 * the result into a new string. Going from a path to a file URI escapes bytes one at a time, and
 * the way back parses first and decodes afterwards. The functions share no state, so they can be
 * called in any order, and malformed input yields a best-effort result instead of an error.
 */
#include "schema/uri.h"

#include <vector>

namespace morvane::schema {
namespace {

// The views point into the text given to parse, so that text must outlive them. The flags tell an
// absent component from an empty one: "a?" has an empty query, "a" has none, and compose writes
// the '?' back only for the first.
struct Parts {
    std::string_view scheme, authority, path, query, fragment;
    bool has_scheme = false, has_authority = false, has_query = false, has_fragment = false;
};

// The cuts must run in this order. The fragment goes first because it may itself contain '?', ':'
// or '/': "a#b?c" gives path "a" and fragment "b?c", with no query. The query goes next for the
// same reason.
Parts parse(std::string_view uri) {
    Parts p;
    if (auto hash = uri.find('#'); hash != std::string_view::npos) {
        p.has_fragment = true;
        p.fragment = uri.substr(hash + 1);
        uri = uri.substr(0, hash);
    }
    if (auto q = uri.find('?'); q != std::string_view::npos) {
        p.has_query = true;
        p.query = uri.substr(q + 1);
        uri = uri.substr(0, q);
    }
    // A scheme is letters, digits, '+', '-', '.' starting with a letter, then ':'.
    std::size_t colon = uri.find(':');
    // A colon that fails the scheme test stays in the path: in "a/b:c" the slash at index 1 ends
    // the scan, so the whole text becomes the path.
    if (colon != std::string_view::npos && colon > 0) {
        bool ok = (uri[0] >= 'a' && uri[0] <= 'z') || (uri[0] >= 'A' && uri[0] <= 'Z');
        for (std::size_t i = 1; ok && i < colon; ++i) {
            char c = uri[i];
            ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                 c == '-' || c == '.';
        }
        if (ok && uri.substr(0, colon).find('/') == std::string_view::npos) {
            p.has_scheme = true;
            p.scheme = uri.substr(0, colon);
            uri = uri.substr(colon + 1);
        }
    }
    if (uri.substr(0, 2) == "//") {
        uri = uri.substr(2);
        std::size_t slash = uri.find('/');
        p.has_authority = true;
        p.authority = uri.substr(0, slash);
        // Without a slash the authority takes all that is left and the path is empty. The check is
        // needed because substr throws when it starts at npos.
        uri = slash == std::string_view::npos ? std::string_view() : uri.substr(slash);
    }
    p.path = uri;
    return p;
}

// Moves segments from the front of input to output, and each ".." takes the last one back. For
// "/a/b/../c" output grows to "/a/b", shrinks to "/a" and ends as "/a/c".
std::string remove_dot_segments(std::string_view in) {
    std::string input(in);
    std::string output;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) {
            input.erase(0, 3);
        } else if (input.rfind("./", 0) == 0) {
            input.erase(0, 2);
        } else if (input.rfind("/./", 0) == 0) {
            // Two characters go, not three: the second slash has to stay as the start of the next
            // segment.
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.rfind("/../", 0) == 0 || input == "/..") {
            input = input == "/.." ? std::string("/") : input.substr(3);
            auto last = output.rfind('/');
            // With no slash left in output it is emptied, so surplus ".." segments stop at the
            // root: "/../../c" becomes "/c".
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // A leading slash belongs to the segment, so the search for the next one starts after
            // it. Each pass therefore removes at least one character and the loop ends.
            std::size_t start = input[0] == '/' ? 1 : 0;
            std::size_t next = input.find('/', start);
            if (next == std::string::npos) {
                next = input.size();
            }
            output.append(input, 0, next);
            input.erase(0, next);
        }
    }
    return output;
}

std::string compose(std::string_view scheme, bool has_scheme, std::string_view authority, bool has_authority,
                    std::string_view path, std::string_view query, bool has_query, std::string_view fragment,
                    bool has_fragment) {
    std::string out;
    if (has_scheme) {
        out.append(scheme).push_back(':');
    }
    if (has_authority) {
        out.append("//").append(authority);
    }
    out.append(path);
    if (has_query) {
        out.push_back('?');
        out.append(query);
    }
    if (has_fragment) {
        out.push_back('#');
        out.append(fragment);
    }
    return out;
}

}  // namespace

std::string resolve_uri(std::string_view base_text, std::string_view reference) {
    Parts r = parse(reference);
    Parts b = parse(base_text);
    std::string path;
    std::string_view scheme = b.scheme, authority, query;
    bool has_scheme = b.has_scheme, has_authority = false, has_query = false;
    if (r.has_scheme) {
        scheme = r.scheme;
        has_scheme = true;
        authority = r.authority;
        has_authority = r.has_authority;
        path = remove_dot_segments(r.path);
        query = r.query;
        has_query = r.has_query;
    } else if (r.has_authority) {
        authority = r.authority;
        has_authority = true;
        path = remove_dot_segments(r.path);
        query = r.query;
        has_query = r.has_query;
    } else {
        authority = b.authority;
        has_authority = b.has_authority;
        // An empty path means the same resource, so the base path is taken as it stands and its
        // query survives unless the reference brings one, even an empty one.
        if (r.path.empty()) {
            path = std::string(b.path);
            query = r.has_query ? r.query : b.query;
            has_query = r.has_query || b.has_query;
        } else {
            if (r.path[0] == '/') {
                path = remove_dot_segments(r.path);
            } else {
                std::string merged;
                if (b.has_authority && b.path.empty()) {
                    merged = "/" + std::string(r.path);
                } else {
                    // The base's last segment is replaced, not extended: "/a/b" with "c" merges to
                    // "/a/c", while "/a/b/" gives "/a/b/c".
                    auto last = b.path.rfind('/');
                    merged = last == std::string_view::npos
                                 ? std::string(r.path)
                                 : std::string(b.path.substr(0, last + 1)) + std::string(r.path);
                }
                path = remove_dot_segments(merged);
            }
            query = r.query;
            has_query = r.has_query;
        }
    }
    return compose(scheme, has_scheme, authority, has_authority, path, query, has_query, r.fragment,
                   r.has_fragment);
}

// Cuts at the first '#'. "a#" sets has_fragment with an empty fragment, which keeps it distinct
// from "a".
SplitUri split_fragment(std::string_view uri) {
    SplitUri s;
    auto hash = uri.find('#');
    if (hash == std::string_view::npos) {
        s.resource = std::string(uri);
    } else {
        s.resource = std::string(uri.substr(0, hash));
        s.fragment = std::string(uri.substr(hash + 1));
        s.has_fragment = true;
    }
    return s;
}

std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%" or "%2" is copied literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            int h = hex(text[i + 1]);
            int l = hex(text[i + 2]);
            if (h >= 0 && l >= 0) {
                out.push_back(static_cast<char>(h * 16 + l));
                // Skips the two digits, and the loop steps past the '%'. Decoded output is not
                // scanned again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string file_uri_from_path(std::string_view path) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "file://";
    // The bytes are read as unsigned so that those above 127 give valid indexes into digits. A
    // space (0x20) becomes "%20", and a multi-byte character becomes one escape per byte.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string path_from_file_uri(std::string_view uri) {
    Parts p = parse(uri);
    if (!p.has_scheme || p.scheme != "file" ||
        (p.has_authority && !p.authority.empty() && p.authority != "localhost")) {
        return {};
    }
    // Decoding comes after parsing so that an escaped "%23" or "%3F" in a file name is not taken
    // for the start of a fragment or query.
    return percent_decode(p.path);
}

}  // namespace morvane::schema
