/*
 * Compiles JSON Schema documents into a graph of Node objects and validates values against it.
 * Schema::compile copies the root document, walks it into nodes and then resolves the queued
 * references, which may load and walk further documents until the queue is empty. Nodes point into
 * the stored documents and at each other, so Impl owns all of this and lives as long as the
 * Schema. Schema::validate runs a fresh Validation over the graph without changing it; load_file
 * and check_against_metaschema go through compile too. Failures while compiling travel as
 * LoadError, which compile turns into a null result.
 */
#include "schema/schema.h"

#include "json/reader.h"
#include "schema/formats.h"
#include "schema/metaschemas.h"
#include "schema/number.h"
#include "schema/regex.h"
#include "schema/stack_room.h"
#include "schema/uri.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace morvane::schema {

const char* draft_name(Draft draft) {
    switch (draft) {
        case Draft::Draft4:
            return "draft-04";
        case Draft::Draft6:
            return "draft-06";
        case Draft::Draft7:
            return "draft-07";
        case Draft::Draft2019_09:
            return "2019-09";
        case Draft::Draft2020_12:
            return "2020-12";
    }
    return "";
}

namespace {

using json::Value;

// Vocabularies that a meta-schema may leave out.
enum Vocab : std::uint32_t {
    // Each value is one bit, so a set of vocabularies fits one integer that walk tests with &.
    // kAllVocabs is 1 | 2 | 4 = 7 and leaves out kFormatAssertion, so under a standard draft
    // "format" is not checked unless options.assert_formats is set.
    kApplicator = 1,
    kValidation = 2,
    kUnevaluated = 4,
    kFormatAssertion = 8,
    kAllVocabs = kApplicator | kValidation | kUnevaluated,
};

// One bit for each type name, combined in Node::types: "type": ["string", "null"] gives 32 | 1 =
// 33. The value 0 means there is no "type" to check, and bit 128 is free, which walk uses for a
// list that no type can satisfy.
enum TypeBit : std::uint8_t {
    kNull = 1,
    kBoolean = 2,
    kObject = 4,
    kArray = 8,
    kNumber = 16,
    kString = 32,
    kInteger = 64,
};

struct Node;

// A document root or an embedded schema with its own identifier. During validation scope_ lists
// the resources entered, and the anchors recorded here let $dynamicRef and $recursiveRef choose a
// target by the path taken.
struct Resource {
    std::string uri;
    Node* root = nullptr;
    std::unordered_map<std::string, const Node*> dynamic_anchors;
    bool recursive_anchor = false;
};

// One compiled schema, holding the keywords that count under its draft and vocabularies. A null
// pointer, an empty container or kNone means the keyword is absent or was ignored. Views and Value
// pointers lead into Impl::documents, so a Node must not outlive the Impl that made it.
struct Node {
    const Value* json = nullptr;
    Resource* resource = nullptr;
    Draft draft = Draft::Draft2020_12;
    std::string location;  // document URI '#' pointer
    // Set for a schema that is just true or false. The keyword fields below then stay at their
    // defaults, and eval answers from bool_value alone.
    bool boolean = false;
    bool bool_value = true;

    // References, resolved after the whole set of documents is walked.
    std::string ref_uri, dynamic_ref_uri, recursive_ref_uri;
    // Null until resolve_pending has run. A target can lie in a document that is not loaded yet
    // when this node is walked, which is why the URIs are stored first.
    const Node* ref = nullptr;
    const Node* dynamic_ref = nullptr;
    const Node* recursive_ref = nullptr;
    std::string dynamic_ref_anchor;  // the plain-name fragment of $dynamicRef
    std::string dynamic_anchor;      // this schema's own $dynamicAnchor
    bool ref_only = false;           // drafts before 2019-09: $ref replaces its siblings

    std::uint8_t types = 0;
    const Value* const_value = nullptr;
    const Value* enum_values = nullptr;

    // Limits are kept as document values and not as doubles, so that compare_numbers can compare
    // long integers without rounding.
    const Value* multiple_of = nullptr;
    const Value* maximum = nullptr;
    const Value* minimum = nullptr;
    const Value* exclusive_maximum = nullptr;
    const Value* exclusive_minimum = nullptr;
    bool maximum_exclusive = false;  // draft 4's boolean form
    bool minimum_exclusive = false;

    // Marks an absent count. As the largest 64-bit value it makes a test such as size > max_items
    // false without a separate check. A minimum has to be tested against kNone first, since
    // otherwise no size would reach it. read_count caps large values at kNone - 1 to keep the two
    // apart.
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::uint64_t max_length = kNone, min_length = kNone;
    const Regex* pattern = nullptr;
    std::string format;

    std::vector<const Node*> prefix_items;
    bool has_prefix = false;
    // The drafts spell the same role differently, so the keyword to show in an error location is
    // kept beside the schemas.
    const char* prefix_keyword = "items";
    const Node* rest_items = nullptr;
    const char* rest_keyword = "items";
    const Node* contains = nullptr;
    std::uint64_t max_contains = kNone, min_contains = kNone;
    std::uint64_t max_items = kNone, min_items = kNone;
    bool unique_items = false;
    const Node* unevaluated_items = nullptr;

    std::vector<std::pair<std::string_view, const Node*>> properties;
    std::unordered_map<std::string_view, const Node*> property_index;  // for many properties
    std::vector<std::pair<const Regex*, const Node*>> pattern_properties;
    const Node* additional_properties = nullptr;
    const Node* property_names = nullptr;
    std::uint64_t max_properties = kNone, min_properties = kNone;
    std::vector<std::string_view> required;
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> dependent_required;
    std::vector<std::pair<std::string_view, const Node*>> dependent_schemas;
    const char* dependent_schemas_keyword = "dependentSchemas";
    const Node* unevaluated_properties = nullptr;

    std::vector<const Node*> all_of, any_of, one_of;
    const Node* not_schema = nullptr;
    const Node* if_schema = nullptr;
    const Node* then_schema = nullptr;
    const Node* else_schema = nullptr;

    bool has_object_keywords = false;
    bool has_array_keywords = false;

    // Uses property_index once walk has filled it, which happens above 12 properties, and
    // otherwise scans the short list. Both ways give the first entry of a name, and null when the
    // schema does not list the key.
    const Node* find_property(std::string_view key) const {
        if (!property_index.empty()) {
            auto it = property_index.find(key);
            return it == property_index.end() ? nullptr : it->second;
        }
        for (const auto& [name, node] : properties) {
            if (name == key) {
                return node;
            }
        }
        return nullptr;
    }
};

// Writes a member name as one JSON Pointer token: "a/b~c" becomes "a~1b~0c". Unescaped, a slash in
// a name would read as one more step down in the reported location.
std::string escape_pointer_token(std::string_view token) {
    std::string out;
    for (char c : token) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The draft a "$schema" URI names, if it is one of the standard ones.
bool standard_draft(std::string_view uri, Draft& draft) {
    // The fragment goes and https is taken as http, so that the forms with and without "#" and
    // with either scheme compare equal. When no name fits, draft keeps its old value and dialect
    // looks at the meta-schema itself.
    std::string u = split_fragment(uri).resource;
    if (u.rfind("https://", 0) == 0) {
        u = "http://" + u.substr(8);
    }
    if (u == "http://json-schema.org/draft-04/schema") {
        draft = Draft::Draft4;
    } else if (u == "http://json-schema.org/draft-06/schema") {
        draft = Draft::Draft6;
    } else if (u == "http://json-schema.org/draft-07/schema") {
        draft = Draft::Draft7;
    } else if (u == "http://json-schema.org/draft/2019-09/schema") {
        draft = Draft::Draft2019_09;
    } else if (u == "http://json-schema.org/draft/2020-12/schema" || u == "http://json-schema.org/schema") {
        draft = Draft::Draft2020_12;
    } else {
        return false;
    }
    return true;
}

std::string metaschema_uri(Draft draft) {
    switch (draft) {
        case Draft::Draft4:
            return "http://json-schema.org/draft-04/schema#";
        case Draft::Draft6:
            return "http://json-schema.org/draft-06/schema#";
        case Draft::Draft7:
            return "http://json-schema.org/draft-07/schema#";
        case Draft::Draft2019_09:
            return "https://json-schema.org/draft/2019-09/schema";
        case Draft::Draft2020_12:
            return "https://json-schema.org/draft/2020-12/schema";
    }
    return {};
}

// Names the stored kind for messages, so a double such as 2.0 is called "number" although
// type_matches accepts it as an integer.
const char* kind_name(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Bool:
            return "boolean";
        case Value::Kind::Integer:
            return "integer";
        case Value::Kind::Double:
            return "number";
        case Value::Kind::String:
            return "string";
        case Value::Kind::Array:
            return "array";
        case Value::Kind::Object:
            return "object";
    }
    return "value";
}

// Goes through a JSON string value, so that short_text supplies the quotes and the cut at about 80
// bytes.
std::string quote_text(std::string_view text) {
    return short_text(Value(text), 80);
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Counts code points by skipping continuation bytes, those of the form 10xxxxxx. "é" is the bytes
// C3 A9: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, so the length is 1. The text has to
// be UTF-8 for the count to mean anything.
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

// A non-negative integer keyword value ("minLength": 2, also 2.0); false when it is not one.
bool read_count(const Value* v, std::uint64_t& out) {
    // out is written only on success, so a missing or unusable keyword leaves the field at kNone
    // and is ignored without an error.
    if (!v || !v->is_number() || !number_is_integral(*v)) {
        return false;
    }
    if (v->is_integer()) {
        // An integer too long for int64 is judged by its sign alone. A negative one is refused; a
        // positive one becomes kNone - 1, a limit that no real size reaches but that still differs
        // from "absent".
        if (!v->integer_fits_int64()) {
            if (v->integer_text()[0] == '-') {
                return false;
            }
            out = Node::kNone - 1;
            return true;
        }
        if (v->as_int64() < 0) {
            return false;
        }
        out = static_cast<std::uint64_t>(v->as_int64());
        return true;
    }
    double d = v->as_double();
    if (d < 0) {
        return false;
    }
    // Casting a double of 2^64 (about 1.845e19) or more would be undefined, so values from 1.8e19
    // up are capped. Below that 2.0 simply becomes 2.
    out = d >= 1.8e19 ? Node::kNone - 1 : static_cast<std::uint64_t>(d);
    return true;
}

// Thrown while schemas are loaded, walked or resolved, and caught in Schema::compile, which hands
// the message to the caller. This keeps the recursive walk free of error returns.
struct LoadError {
    std::string message;
};

}  // namespace

// Owns everything a compiled schema consists of. Values, nodes, resources and regexes sit in
// deques because push_back on a deque leaves the addresses of existing elements valid; a growing
// vector would move them and break the raw pointers held in nodes and maps.
struct Schema::Impl {
    SchemaOptions options;
    std::deque<Value> documents;
    std::deque<Node> nodes;
    std::deque<Resource> resources;
    std::deque<Regex> regexes;
    std::unordered_map<std::string, const Regex*> regex_by_pattern;
    // Leads from a place in a stored document to the node compiled from it. It keeps walk from
    // compiling a schema twice and lets resolve turn a JSON Pointer into a node.
    std::unordered_map<const Value*, Node*> node_of;
    // Entries are added with try_emplace, so the first schema to claim a URI or an anchor keeps
    // it.
    std::unordered_map<std::string, Node*> by_uri;
    std::unordered_map<std::string, const Value*> document_by_uri;
    std::vector<Node*> pending;
    Node* root = nullptr;
    std::string root_uri;
    std::string error;

    // ---- loading -------------------------------------------------------------------------------

    const Value* load_document(const std::string& uri) {
        // A document comes from this cache, from the built-in meta-schemas or from a local file,
        // in that order. Each URI is parsed once, so a later request gets the same Value address
        // and node_of still recognises it.
        if (auto it = document_by_uri.find(uri); it != document_by_uri.end()) {
            return it->second;
        }
        // The limit counts the root document as well. Testing it before anything is opened bounds
        // a chain of references in which each document pulls in the next.
        if (documents.size() >= options.max_documents) {
            throw LoadError{"too many schema documents (more than " + std::to_string(options.max_documents) +
                            ")"};
        }
        std::string text;
        if (const std::string_view* builtin = builtin_metaschema(uri)) {
            text = std::string(*builtin);
        } else {
            std::string path;
            // The caller's mappings go first, and fallback_resolve is consulted when none of them
            // fits. Within one list the longest matching prefix wins. With "x:/" mapped to "all"
            // and "x:/s/" to "own", the URI "x:/s/a.json" reads "own/a.json".
            for (const auto* mappings : {&options.resolve, &options.fallback_resolve}) {
                std::size_t best = 0;
                for (const auto& [prefix, dir] : *mappings) {
                    if (!prefix.empty() && uri.rfind(prefix, 0) == 0 && prefix.size() >= best) {
                        // Decoding comes before the test, so an encoded ".." is seen too. The
                        // slashes added on both sides let one search find ".." as a whole step at
                        // the start, in the middle or at the end: "../b" becomes "/../b/" and is
                        // refused, while "a..b" becomes "/a..b/" and passes.
                        std::string rest = percent_decode(std::string_view(uri).substr(prefix.size()));
                        if (("/" + rest + "/").find("/../") != std::string::npos) {
                            throw LoadError{"reference " + quote_text(uri) +
                                            " leaves the folder it is mapped to"};
                        }
                        best = prefix.size();
                        path = dir;
                        if (!dir.empty() && dir.back() != '/') {
                            path += '/';
                        }
                        path += rest;
                    }
                }
                if (!path.empty()) {
                    break;
                }
            }
            // A file URI is read directly only when no mapping applied and the options allow it.
            // If path is still empty after this, no local source is known, and the reference fails
            // rather than being fetched.
            if (path.empty() && options.read_files) {
                path = path_from_file_uri(uri);
            }
            if (path.empty()) {
                throw LoadError{"cannot resolve " + quote_text(uri) +
                                ": schemas are read from local files only (map its prefix to a folder)"};
            }
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) {  // not a folder, device or pipe
                throw LoadError{"cannot read " + quote_text(path) + " for the reference " + quote_text(uri)};
            }
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                throw LoadError{"cannot read " + quote_text(path) + " for the reference " + quote_text(uri)};
            }
            // The size is found by seeking to the end, so an oversized file is refused before
            // memory is reserved for it. tellg gives -1 on failure, and the size < 0 test catches
            // that before the cast to unsigned would make it a huge number.
            in.seekg(0, std::ios::end);
            std::streamoff size = in.tellg();
            if (size < 0 || static_cast<std::uint64_t>(size) > options.max_file_bytes) {
                throw LoadError{"schema file " + quote_text(path) + " is too large"};
            }
            in.seekg(0);
            text.resize(static_cast<std::size_t>(size));
            in.read(text.data(), size);
            // A file that became shorter after its size was taken gives a short read, which puts
            // the stream in a failed state and ends here.
            if (!in) {
                throw LoadError{"cannot read " + quote_text(path)};
            }
        }
        if (!json::is_valid_utf8(text)) {
            throw LoadError{"the schema at " + quote_text(uri) + " is not UTF-8 text"};
        }
        json::ParseResult parsed = json::parse(text);
        if (!parsed.ok()) {
            throw LoadError{"the schema at " + quote_text(uri) + " is not JSON: " + parsed.error.message()};
        }
        documents.push_back(std::move(*parsed.value));
        const Value* doc = &documents.back();
        document_by_uri[uri] = doc;
        return doc;
    }

    // Compiles a pattern once for each distinct text and shares the result between nodes. One that
    // does not compile ends the loading with LoadError, so a Node holds no regex that is not ok().
    // where is the schema location quoted in that message.
    const Regex* regex(std::string_view pattern, const std::string& where) {
        auto it = regex_by_pattern.find(std::string(pattern));
        if (it != regex_by_pattern.end()) {
            return it->second;
        }
        Regex r = Regex::compile(pattern);
        if (!r.ok()) {
            throw LoadError{"the pattern " + quote_text(pattern) + " at " + where +
                            " is not a valid regular expression (" + r.error() + ")"};
        }
        regexes.push_back(std::move(r));
        regex_by_pattern[std::string(pattern)] = &regexes.back();
        return &regexes.back();
    }

    // ---- the draft and vocabularies of a resource ----------------------------------------------

    void dialect(const std::string& schema_uri, Draft& draft, std::uint32_t& vocab, int depth) {
        // A standard URI answers at once. Any other is looked up as a meta-schema, whose own
        // "$schema" gives the draft through a recursive call and whose "$vocabulary" gives the
        // groups of keywords that count. draft and vocab are the results, written into the
        // caller's variables.
        if (standard_draft(schema_uri, draft)) {
            vocab = kAllVocabs;
            return;
        }
        // Each level follows one more "$schema" link, so two meta-schemas that name each other
        // would go on without end; the call at depth 9 stops that.
        if (depth > 8) {
            throw LoadError{"meta-schemas name each other in a loop at " + quote_text(schema_uri)};
        }
        std::string resource = split_fragment(schema_uri).resource;
        if (schema_uri.find("json-schema.org/draft-03/") != std::string::npos) {
            throw LoadError{"draft 3 schemas are not supported"};
        }
        const Value* meta = nullptr;
        // A meta-schema that has been walked already, perhaps as an embedded resource, is used as
        // it is. Otherwise it is loaded as a plain document and not walked here.
        if (auto it = by_uri.find(resource); it != by_uri.end()) {
            meta = it->second->json;
        } else {
            meta = load_document(resource);
        }
        if (!meta->is_object()) {
            throw LoadError{"the meta-schema " + quote_text(schema_uri) + " is not an object"};
        }
        const Value* inner = meta->as_object().find("$schema");
        // A meta-schema that names itself offers no further link, so it counts as 2020-12, as does
        // one without "$schema". The inner vocabularies are dropped: they say how to read the
        // meta-schema, not the schemas written against it.
        if (inner && inner->is_string() && inner->as_string() != schema_uri) {
            std::uint32_t ignored;
            dialect(resolve_uri(resource, inner->as_string()), draft, ignored, depth + 1);
        } else {
            draft = Draft::Draft2020_12;
        }
        vocab = kAllVocabs;
        const Value* vocabulary = meta->as_object().find("$vocabulary");
        // Older drafts have no "$vocabulary", so the full set applies to them. From 2019-09 on the
        // object lists what counts, and the set starts empty. A 2020-12 meta-schema listing just
        // core and applicator yields 1, so that "type" and "minimum" are ignored.
        if (vocabulary && vocabulary->is_object() && draft >= Draft::Draft2019_09) {
            vocab = 0;
            for (const auto& m : vocabulary->as_object()) {
                std::string_view name = m.key;
                // The last path segment names the vocabulary. Without a slash rfind gives npos,
                // and npos + 1 wraps to 0, so the whole name is kept.
                std::string_view tail = name.substr(name.rfind('/') + 1);
                bool known = name.rfind("https://json-schema.org/draft/2020-12/vocab/", 0) == 0 ||
                             name.rfind("https://json-schema.org/draft/2019-09/vocab/", 0) == 0;
                if (known && tail == "applicator") {
                    // In 2019-09 the unevaluated keywords belong to the applicator vocabulary,
                    // while 2020-12 has a separate one for them.
                    vocab |= kApplicator | (draft == Draft::Draft2019_09 ? std::uint32_t(kUnevaluated) : 0u);
                } else if (known && tail == "validation") {
                    vocab |= kValidation;
                } else if (known && tail == "unevaluated") {
                    vocab |= kUnevaluated;
                } else if (known && tail == "format-assertion") {
                    vocab |= kFormatAssertion;
                } else if (known && (tail == "core" || tail == "meta-data" || tail == "format-annotation" ||
                                     tail == "format" || tail == "content")) {
                } else if (m.value.is_bool() && m.value.as_bool()) {
                    // An unknown vocabulary is an error only when marked true, which means that a
                    // schema must not be processed without understanding it. One marked false is
                    // skipped.
                    throw LoadError{"the meta-schema " + quote_text(schema_uri) +
                                    " requires the unsupported vocabulary " + quote_text(name)};
                }
            }
        }
    }

    // ---- walking schema documents ----------------------------------------------------------------

    struct WalkContext {
        // What a schema inherits from its surroundings. walk takes it by value, so an identifier
        // or a "$schema" changes base, draft and resource for the schema's own children and not
        // for its siblings.
        std::string base;
        Draft draft;
        std::uint32_t vocab;
        Resource* resource;
        // doc_uri and pointer make up Node::location. They follow the document even where an
        // embedded identifier changes base, which is what references resolve against.
        std::string doc_uri;
        std::string pointer;
        bool document_root;
    };

    // Registers root under uri. A second resource of the same name still gets its own Resource,
    // but by_uri goes on leading to the first.
    Resource* new_resource(const std::string& uri, Node* root) {
        resources.push_back(Resource{uri, root, {}, false});
        Resource* r = &resources.back();
        by_uri.try_emplace(uri, root);
        return r;
    }

    // Compiles one schema and what its keywords hold, depth first, and returns its node. It
    // settles draft, identifier and resource first, then definitions and references, then the
    // keywords of each active vocabulary. References are only made absolute and queued in pending,
    // so schemas that refer to each other in a circle cause no endless recursion here.
    Node* walk(const Value& v, WalkContext cx, int depth) {
        // A place reached twice, say by pointers into overlapping parts of a document, keeps its
        // first node and the context it was compiled in.
        if (auto it = node_of.find(&v); it != node_of.end()) {
            return it->second;
        }
        // Bounds the recursion by count and also by the stack that is left, since a thread with a
        // small stack can run short well before 1200 levels.
        if (depth > 1200 || stack_left() < kStackReserve) {
            throw LoadError{"the schema is nested too deeply at " + cx.doc_uri + "#" + cx.pointer};
        }
        nodes.emplace_back();
        Node* n = &nodes.back();
        node_of[&v] = n;
        n->json = &v;
        n->location = cx.doc_uri + "#" + cx.pointer;
        // A boolean at the root of a document still needs a resource, so that references to the
        // document's URI find a node.
        if (v.is_bool()) {
            n->boolean = true;
            n->bool_value = v.as_bool();
            n->resource = cx.resource;
            n->draft = cx.draft;
            if (cx.document_root) {
                n->resource = new_resource(cx.base, n);
            }
            return n;
        }
        if (!v.is_object()) {
            throw LoadError{"the schema at " + n->location + " is a " + kind_name(v) +
                            "; a schema is an object or a boolean"};
        }
        const json::Object& o = v.as_object();
        auto get = [&](std::string_view key) { return o.find(key); };

        // The dialect: "$schema" counts at the root of a document and of an embedded resource.
        const Value* id_value = get(cx.draft == Draft::Draft4 ? "id" : "$id");
        const Value* schema_value = get("$schema");
        if (schema_value && schema_value->is_string() && (cx.document_root || id_value)) {
            dialect(resolve_uri(cx.base, schema_value->as_string()), cx.draft, cx.vocab, 0);
            id_value = get(cx.draft == Draft::Draft4 ? "id" : "$id");
        }
        const Draft d = cx.draft;
        n->draft = d;
        // Up to draft 7 a "$ref" makes its neighbours void. An identifier beside it must therefore
        // not change the base against which the reference itself is resolved.
        const bool legacy_ref = d <= Draft::Draft7 && get("$ref");

        if (cx.document_root) {
            cx.resource = new_resource(cx.base, n);
        }
        if (id_value && id_value->is_string() && !legacy_ref) {
            std::string_view id = id_value->as_string();
            // Up to draft 7 an identifier such as "#item" is an anchor: it names this schema
            // within the current resource and leaves base alone.
            if (d <= Draft::Draft7 && !id.empty() && id[0] == '#') {
                by_uri.try_emplace(split_fragment(cx.base).resource + std::string(id), n);
            } else {
                std::string full = resolve_uri(cx.base, id);
                SplitUri split = split_fragment(full);
                // An identifier with both parts, like "b.json#x", is registered whole as an anchor
                // too. The part before the fragment becomes the new base.
                if (d <= Draft::Draft7 && !split.fragment.empty()) {
                    by_uri.try_emplace(full, n);
                }
                cx.base = split.resource;
                // If n is the root of its resource the document is naming itself, and the existing
                // resource takes the new name. Anywhere else the identifier opens an embedded
                // resource with dynamic anchors of its own.
                if (cx.resource && cx.resource->root == n) {
                    by_uri.try_emplace(cx.base, n);  // a document root with its own identifier
                    if (cx.resource->uri != cx.base) {
                        // Known under both names; the identifier is the base from now on.
                        cx.resource->uri = cx.base;
                    }
                } else {
                    cx.resource = new_resource(cx.base, n);
                }
            }
        }
        n->resource = cx.resource;
        if (d >= Draft::Draft2019_09) {
            // Anchors are keyed as base + "#" + name, the same form that resolve builds for a
            // plain-name fragment.
            if (const Value* a = get("$anchor"); a && a->is_string()) {
                by_uri.try_emplace(cx.base + "#" + std::string(a->as_string()), n);
            }
            // A dynamic anchor also works as an ordinary one, hence two entries. The one in the
            // resource is what eval_keywords searches for along scope_.
            if (const Value* a = get("$dynamicAnchor"); a && a->is_string() && d == Draft::Draft2020_12) {
                n->dynamic_anchor = a->as_string();
                by_uri.try_emplace(cx.base + "#" + n->dynamic_anchor, n);
                cx.resource->dynamic_anchors.try_emplace(n->dynamic_anchor, n);
            }
            // Counts only at the root of a resource, because eval_keywords jumps to a resource's
            // root and not to a schema inside it.
            if (const Value* a = get("$recursiveAnchor");
                a && a->is_bool() && a->as_bool() && d == Draft::Draft2019_09 && cx.resource->root == n) {
                cx.resource->recursive_anchor = true;
            }
        }

        // Each helper below extends a copy of the context by the steps it goes down, so that the
        // child's location comes out right, and clears document_root. The key "a/b" under
        // "properties" gives the pointer "/properties/a~1b".
        auto child_cx = [&](std::string_view keyword) {
            WalkContext c = cx;
            c.pointer += "/" + escape_pointer_token(keyword);
            c.document_root = false;
            return c;
        };
        auto sub = [&](const Value& s, const WalkContext& c) -> const Node* { return walk(s, c, depth + 1); };
        auto sub_at = [&](std::string_view keyword) -> const Node* {
            const Value* s = get(keyword);
            return s ? sub(*s, child_cx(keyword)) : nullptr;
        };
        // Walks the members of an object keyword and hands each name and node to the callback. The
        // name is a view into the stored document, so a node may keep it. A keyword of another
        // type is passed over without an error.
        auto sub_map = [&](std::string_view keyword, auto&& each) {
            const Value* s = get(keyword);
            if (!s || !s->is_object()) {
                return;
            }
            WalkContext c = child_cx(keyword);
            for (const auto& m : s->as_object()) {
                WalkContext mc = c;
                mc.pointer += "/" + escape_pointer_token(m.key);
                each(std::string_view(m.key), sub(m.value, mc));
            }
        };
        // Returns whether the keyword held an array, even an empty one, which is what has_prefix
        // records.
        auto sub_list = [&](std::string_view keyword, std::vector<const Node*>& out) {
            const Value* s = get(keyword);
            if (!s || !s->is_array()) {
                return false;
            }
            WalkContext c = child_cx(keyword);
            for (std::size_t i = 0; i < s->as_array().size(); ++i) {
                WalkContext ic = c;
                ic.pointer += "/" + std::to_string(i);
                out.push_back(sub(s->as_array()[i], ic));
            }
            return true;
        };

        // Definitions are walked whatever else the schema says, so that pointers into them resolve.
        sub_map("definitions", [](std::string_view, const Node*) {});
        // The callbacks do nothing because walking is enough: it registers the nodes, identifiers
        // and anchors. This has to come before the early return for a "$ref" that replaces its
        // siblings.
        if (d >= Draft::Draft2019_09) {
            sub_map("$defs", [](std::string_view, const Node*) {});
        }

        if (const Value* r = get("$ref"); r && r->is_string()) {
            n->ref_uri = resolve_uri(cx.base, r->as_string());
            n->ref_only = d <= Draft::Draft7;
            pending.push_back(n);
            // The node ends here with its other fields at their defaults, so sibling keywords are
            // not compiled, and eval_keywords returns right after the reference.
            if (n->ref_only) {
                return n;
            }
        }
        if (d == Draft::Draft2020_12) {
            if (const Value* r = get("$dynamicRef"); r && r->is_string()) {
                n->dynamic_ref_uri = resolve_uri(cx.base, r->as_string());
                SplitUri split = split_fragment(n->dynamic_ref_uri);
                // Only a plain-name fragment can be dynamic. With "#node" the anchor becomes
                // "node"; with "#/$defs/node" it stays empty and the reference works like "$ref".
                if (split.has_fragment && !split.fragment.empty() && split.fragment[0] != '/') {
                    n->dynamic_ref_anchor = percent_decode(split.fragment);
                }
                pending.push_back(n);
            }
        }
        if (d == Draft::Draft2019_09) {
            if (const Value* r = get("$recursiveRef"); r && r->is_string()) {
                n->recursive_ref_uri = resolve_uri(cx.base, r->as_string());
                pending.push_back(n);
            }
        }

        // With this vocabulary off the schemas inside these keywords are not walked here either,
        // so their identifiers and anchors stay unregistered.
        if (cx.vocab & kApplicator) {
            sub_list("allOf", n->all_of);
            sub_list("anyOf", n->any_of);
            sub_list("oneOf", n->one_of);
            n->not_schema = sub_at("not");
            if (d >= Draft::Draft7) {
                n->if_schema = sub_at("if");
                n->then_schema = sub_at("then");
                n->else_schema = sub_at("else");
            }
            sub_map("properties",
                    [&](std::string_view key, const Node* s) { n->properties.emplace_back(key, s); });
            // Built once the list is complete. Up to 12 names a scan will do; from 13 on the map
            // saves comparing a member name with one property after another.
            if (n->properties.size() > 12) {
                for (const auto& [key, s] : n->properties) {
                    n->property_index.emplace(key, s);
                }
            }
            // Done by hand instead of with sub_map, because each name has to be compiled as a
            // regex as well. A bad pattern is reported at the location of the keyword.
            if (const Value* pp = get("patternProperties"); pp && pp->is_object()) {
                WalkContext c = child_cx("patternProperties");
                for (const auto& m : pp->as_object()) {
                    WalkContext mc = c;
                    mc.pointer += "/" + escape_pointer_token(m.key);
                    n->pattern_properties.emplace_back(regex(m.key, c.doc_uri + "#" + c.pointer),
                                                       sub(m.value, mc));
                }
            }
            n->additional_properties = sub_at("additionalProperties");
            if (d >= Draft::Draft6) {
                n->property_names = sub_at("propertyNames");
                n->contains = sub_at("contains");
            }
            if (d >= Draft::Draft2019_09) {
                sub_map("dependentSchemas", [&](std::string_view key, const Node* s) {
                    n->dependent_schemas.emplace_back(key, s);
                });
            }
            // This keyword holds both kinds of dependency: an array lists members that must be
            // present too, anything else is a schema for the whole object. They join the same two
            // lists that the newer keywords fill.
            if (const Value* deps = get("dependencies"); deps && deps->is_object()) {
                WalkContext c = child_cx("dependencies");
                for (const auto& m : deps->as_object()) {
                    if (m.value.is_array()) {
                        std::vector<std::string_view> names;
                        for (const auto& name : m.value.as_array()) {
                            if (name.is_string()) {
                                names.push_back(name.as_string());
                            }
                        }
                        n->dependent_required.emplace_back(m.key, std::move(names));
                    } else {
                        WalkContext mc = c;
                        mc.pointer += "/" + escape_pointer_token(m.key);
                        n->dependent_schemas.emplace_back(m.key, sub(m.value, mc));
                        n->dependent_schemas_keyword = "dependencies";
                    }
                }
            }
            // Brings two spellings into one form, prefix_items for the first positions and
            // rest_items for those after. Draft 7's "items": [A, B] with "additionalItems": C ends
            // up like 2020-12's "prefixItems": [A, B] with "items": C. If an older draft gives
            // "items" as a single schema there is no prefix, and "additionalItems" is not read.
            if (d == Draft::Draft2020_12) {
                n->has_prefix = sub_list("prefixItems", n->prefix_items);
                n->prefix_keyword = "prefixItems";
                n->rest_items = sub_at("items");
                n->rest_keyword = "items";
            } else if (const Value* items = get("items")) {
                if (items->is_array()) {
                    n->has_prefix = sub_list("items", n->prefix_items);
                    n->rest_items = sub_at("additionalItems");
                    n->rest_keyword = "additionalItems";
                } else {
                    n->rest_items = sub_at("items");
                }
            }
        }
        if (cx.vocab & kUnevaluated && d >= Draft::Draft2019_09) {
            n->unevaluated_items = sub_at("unevaluatedItems");
            n->unevaluated_properties = sub_at("unevaluatedProperties");
        }

        if (cx.vocab & kValidation) {
            if (const Value* t = get("type")) {
                // A value that is not a string gives 0 and so adds nothing. A string that names no
                // type is a mistake in the schema and ends the loading.
                auto bit = [&](const Value& name) -> std::uint8_t {
                    if (!name.is_string()) {
                        return 0;
                    }
                    std::string_view s = name.as_string();
                    if (s == "null")
                        return kNull;
                    if (s == "boolean")
                        return kBoolean;
                    if (s == "object")
                        return kObject;
                    if (s == "array")
                        return kArray;
                    if (s == "number")
                        return kNumber;
                    if (s == "string")
                        return kString;
                    if (s == "integer")
                        return kInteger;
                    throw LoadError{"unknown type " + quote_text(s) + " at " + n->location + "/type"};
                };
                if (t->is_array()) {
                    for (const auto& name : t->as_array()) {
                        n->types |= bit(name);
                    }
                    if (n->types == 0) {
                        // Matches none of the TypeBit values. Being non-zero it keeps the check
                        // switched on, so that it fails for each value, whereas 0 would turn the
                        // check off.
                        n->types = 0x80;  // an empty list: no type fits
                    }
                } else {
                    n->types = bit(*t);
                }
            }
            if (d >= Draft::Draft6) {
                // "const": null gives a non-null pointer to a null value and is thus told apart
                // from an absent keyword.
                n->const_value = get("const");
            }
            if (const Value* e = get("enum"); e && e->is_array()) {
                n->enum_values = e;
            }
            auto number = [&](std::string_view key) {
                const Value* x = get(key);
                return x && x->is_number() ? x : nullptr;
            };
            n->multiple_of = number("multipleOf");
            // A divisor of zero or less is ignored. is_multiple_of requires b > 0, and the native
            // % in eval_number would divide by zero or, for the smallest int64 and -1, overflow.
            if (n->multiple_of && compare_numbers(*n->multiple_of, Value(0)) <= 0) {
                n->multiple_of = nullptr;
            }
            n->maximum = number("maximum");
            n->minimum = number("minimum");
            // Draft 4 has booleans that sharpen "maximum" and "minimum". Later drafts have
            // exclusive limits that are numbers of their own and are tested in addition.
            if (d == Draft::Draft4) {
                const Value* em = get("exclusiveMaximum");
                n->maximum_exclusive = em && em->is_bool() && em->as_bool();
                const Value* en = get("exclusiveMinimum");
                n->minimum_exclusive = en && en->is_bool() && en->as_bool();
            } else {
                n->exclusive_maximum = number("exclusiveMaximum");
                n->exclusive_minimum = number("exclusiveMinimum");
            }
            read_count(get("maxLength"), n->max_length);
            read_count(get("minLength"), n->min_length);
            if (const Value* p = get("pattern"); p && p->is_string()) {
                n->pattern = regex(p->as_string(), n->location + "/pattern");
            }
            read_count(get("maxItems"), n->max_items);
            read_count(get("minItems"), n->min_items);
            if (const Value* u = get("uniqueItems"); u && u->is_bool()) {
                n->unique_items = u->as_bool();
            }
            if (d >= Draft::Draft2019_09) {
                read_count(get("maxContains"), n->max_contains);
                read_count(get("minContains"), n->min_contains);
            }
            read_count(get("maxProperties"), n->max_properties);
            read_count(get("minProperties"), n->min_properties);
            if (const Value* r = get("required"); r && r->is_array()) {
                for (const auto& name : r->as_array()) {
                    if (name.is_string()) {
                        n->required.push_back(name.as_string());
                    }
                }
            }
            if (d >= Draft::Draft2019_09) {
                if (const Value* dr = get("dependentRequired"); dr && dr->is_object()) {
                    for (const auto& m : dr->as_object()) {
                        std::vector<std::string_view> names;
                        // A value that is not an array leaves the list empty, which demands
                        // nothing.
                        if (m.value.is_array()) {
                            for (const auto& name : m.value.as_array()) {
                                if (name.is_string()) {
                                    names.push_back(name.as_string());
                                }
                            }
                        }
                        n->dependent_required.emplace_back(m.key, std::move(names));
                    }
                }
            }
        }
        // Stands outside the validation block because checking formats depends on the option or
        // the format-assertion vocabulary alone. Otherwise format stays empty and eval_string
        // skips it.
        if (const Value* f = get("format"); f && f->is_string()) {
            if (options.assert_formats || (cx.vocab & kFormatAssertion)) {
                n->format = f->as_string();
            }
        }
        // Sums up the fields that eval_object and eval_array act on, so that eval_keywords can
        // pass them by when there is nothing to do. A new keyword handled there has to be added
        // here too, or a node with no other such keyword would not check it.
        n->has_object_keywords = !n->properties.empty() || !n->pattern_properties.empty() ||
                                 n->additional_properties || n->property_names ||
                                 n->max_properties != Node::kNone || n->min_properties != Node::kNone ||
                                 !n->required.empty() || !n->dependent_required.empty() ||
                                 !n->dependent_schemas.empty() || n->unevaluated_properties;
        n->has_array_keywords = n->has_prefix || n->rest_items || n->contains ||
                                n->max_items != Node::kNone || n->min_items != Node::kNone ||
                                n->unique_items || n->unevaluated_items;
        return n;
    }

    // ---- resolving references ----------------------------------------------------------------

    const Node* resolve(const std::string& uri, const Node* from) {
        // The fragment decides the way: a plain name is looked up as an anchor, an empty one means
        // the resource's root, and one that starts with a slash is followed as a JSON Pointer. An
        // unknown resource is loaded on demand. from supplies the location for messages and the
        // draft for a new document.
        SplitUri split = split_fragment(uri);
        std::string fragment = percent_decode(split.fragment);
        if (split.has_fragment && !fragment.empty() && fragment[0] != '/') {
            if (auto it = by_uri.find(split.resource + "#" + fragment); it != by_uri.end()) {
                return it->second;
            }
            // A resource that is already in by_uri is not loaded again, so an anchor missing there
            // is an error at once.
            if (by_uri.find(split.resource) == by_uri.end()) {
                load_and_walk(split.resource, from);
                if (auto it = by_uri.find(split.resource + "#" + fragment); it != by_uri.end()) {
                    return it->second;
                }
            }
            throw LoadError{"the reference " + quote_text(uri) + " at " + from->location +
                            " names no anchor"};
        }
        auto it = by_uri.find(split.resource);
        if (it == by_uri.end()) {
            load_and_walk(split.resource, from);
            it = by_uri.find(split.resource);
            if (it == by_uri.end()) {
                throw LoadError{"the reference " + quote_text(uri) + " at " + from->location +
                                " does not resolve"};
            }
        }
        Node* base = it->second;
        if (fragment.empty()) {
            return base;
        }
        // A JSON Pointer from the resource's root.
        const Value* at = base->json;
        std::string pointer;
        std::size_t pos = 1;
        // For "/$defs/a~1b" the tokens are "$defs", characters 1 to 5, and then "a/b". The <= lets
        // a pointer that ends in a slash yield a last empty token, so "/" names the member whose
        // name is empty.
        while (pos <= fragment.size()) {
            std::size_t next = fragment.find('/', pos);
            if (next == std::string::npos) {
                next = fragment.size();
            }
            std::string token;
            for (std::size_t i = pos; i < next; ++i) {
                // Both escapes are decoded in one pass from left to right, so "~01" gives "~1" and
                // not "/".
                if (fragment[i] == '~' && i + 1 < next &&
                    (fragment[i + 1] == '0' || fragment[i + 1] == '1')) {
                    token.push_back(fragment[i + 1] == '0' ? '~' : '/');
                    ++i;
                } else {
                    token.push_back(fragment[i]);
                }
            }
            pointer += "/" + escape_pointer_token(token);
            if (at->is_object()) {
                at = at->as_object().find(token);
            } else if (at->is_array()) {
                std::size_t index = 0;
                // Fewer than 10 characters keep index at 999999999 or less. A character that is no
                // digit spoils the sum but also clears digits, and the sum is then not used.
                bool digits = !token.empty() && token.size() < 10;
                for (char c : token) {
                    digits = digits && c >= '0' && c <= '9';
                    index = index * 10 + static_cast<std::size_t>(c - '0');
                }
                at = digits && index < at->as_array().size() ? &at->as_array()[index] : nullptr;
            } else {
                at = nullptr;
            }
            if (!at) {
                throw LoadError{"the reference " + quote_text(uri) + " at " + from->location +
                                " points at nothing"};
            }
            pos = next + 1;
        }
        if (auto found = node_of.find(at); found != node_of.end()) {
            return found->second;
        }
        // A schema in a place no keyword names: compile it in the context of the resource.
        WalkContext cx{base->resource ? base->resource->uri : split.resource,
                       base->draft,
                       kAllVocabs,
                       base->resource,
                       base->location.substr(0, base->location.find('#')),
                       base->location.substr(base->location.find('#') + 1) + pointer,
                       false};
        // The depth starts again at 0. References found in this part are queued in pending, where
        // the loop in resolve_pending picks them up.
        return walk(*at, cx, 0);
    }

    // Walks a document as a root of its own. One without "$schema" is read under the draft of the
    // schema that refers to it. A meta-schema that dialect loaded without walking is compiled here
    // once something refers to it.
    void load_and_walk(const std::string& resource_uri, const Node* from) {
        const Value* doc = load_document(resource_uri);
        if (node_of.count(doc)) {
            return;
        }
        WalkContext cx{resource_uri, from->draft, kAllVocabs, nullptr, resource_uri, "", true};
        walk(*doc, cx, 0);
    }

    // Runs until the queue is empty, since resolve may walk new schemas that add to it. A node
    // with two kinds of reference is queued twice; the first visit settles both, and the tests for
    // a null target make the second do nothing.
    void resolve_pending() {
        while (!pending.empty()) {
            Node* n = pending.back();
            pending.pop_back();
            if (!n->ref_uri.empty() && !n->ref) {
                n->ref = resolve(n->ref_uri, n);
            }
            if (!n->dynamic_ref_uri.empty() && !n->dynamic_ref) {
                n->dynamic_ref = resolve(n->dynamic_ref_uri, n);
            }
            if (!n->recursive_ref_uri.empty() && !n->recursive_ref) {
                n->recursive_ref = resolve(n->recursive_ref_uri, n);
            }
        }
    }
};

// ---- validation ------------------------------------------------------------------------------------

namespace {

// Which members or items the schemas that passed have looked at, for unevaluated*.
struct Evaluated {
    // Indexed by position in the array or object under test, so sets may be merged only between
    // schemas applied to the same value. A position past the end of seen has not been looked at,
    // and all overrides the single marks.
    std::vector<char> seen;
    bool all = false;
    void mark(std::size_t i, std::size_t size) {
        if (seen.size() < size) {
            seen.resize(size);
        }
        seen[i] = 1;
    }
    void merge(const Evaluated& other) {
        if (other.all) {
            all = true;
        }
        if (seen.size() < other.seen.size()) {
            seen.resize(other.seen.size());
        }
        for (std::size_t i = 0; i < other.seen.size(); ++i) {
            seen[i] |= other.seen[i];
        }
    }
    bool has(std::size_t i) const { return all || (i < seen.size() && seen[i]); }
};

// One step down into the value under test. key is a view of the member's name there, so the
// document must stay unchanged during the run. is_index tells which of the two fields counts.
struct PathStep {
    std::string_view key;
    std::size_t index;
    bool is_index;
};

// One run over one document. The step count and the abort state are not reset, so each run needs a
// new object, as validate provides.
class Validation {
public:
    Validation(const Schema::Impl& impl, std::vector<ValidationError>* errors, const std::atomic<bool>* stop)
        : impl_(impl), errors_(errors), stop_(stop) {}

    // An aborted run returns false and adds its reason as one more entry. The limit is raised by
    // one for this, so the reason still fits when max_errors ordinary errors are in the list
    // already.
    bool run(const Node* root, const Value& instance) {
        bool ok = eval(root, instance, nullptr);
        if (aborted_) {
            if (errors_ && errors_->size() < impl_.options.max_errors + 1) {
                errors_->push_back({pointer(), abort_location_, abort_message_});
            }
            return false;
        }
        return ok;
    }

    // The walk stopped because the thread's stack ran short, not because of the document.
    bool out_of_stack() const { return out_of_stack_; }

private:
    const Schema::Impl& impl_;
    std::vector<ValidationError>* errors_;
    const std::atomic<bool>* stop_;
    bool out_of_stack_ = false;
    // Above 0 while schemas are tried whose failure is no error by itself. It is a counter and not
    // a flag because such trials nest, for example "not" inside "anyOf".
    int quiet_ = 0;
    int depth_ = 0;
    std::uint64_t steps_ = 0;
    bool aborted_ = false;
    std::string abort_message_, abort_location_;
    std::vector<PathStep> path_;
    // The resources entered on the way to the current schema, outermost first.
    std::vector<const Resource*> scope_;
    std::vector<std::pair<const Node*, const Value*>> refs_;

    std::string pointer() const {
        std::string out;
        for (const auto& step : path_) {
            out.push_back('/');
            if (step.is_index) {
                out += std::to_string(step.index);
            } else {
                out += escape_pointer_token(step.key);
            }
        }
        return out;
    }

    // Errors past max_errors are dropped. The verdict is not affected, as it travels in the return
    // values.
    bool recording() const { return quiet_ == 0 && errors_ && errors_->size() < impl_.options.max_errors; }

    void report(const Node* n, std::string_view keyword, std::string message) {
        if (!recording()) {
            return;
        }
        std::string location = n->location;
        if (!keyword.empty()) {
            location += "/";
            location += keyword;
        }
        errors_->push_back({pointer(), std::move(location), std::move(message)});
    }

    // Ends the run for good: from here on eval returns false at once. The first reason is the one
    // that is kept.
    void abort(const Node* n, std::string message) {
        if (!aborted_) {
            aborted_ = true;
            abort_message_ = std::move(message);
            abort_location_ = n->location;
        }
    }

    // Fail-fast while nobody reads the errors.
    bool stop() const { return aborted_ || quiet_ > 0 || !errors_; }

    // Applies the target of a reference to the value. Its refs_ entry lasts as long as the
    // evaluation, so the backward search sees the references still open on this very value. It
    // ends at an entry for another value: a schema that returns to itself for a child, as a tree
    // does, makes progress and is allowed.
    bool follow(const Node* from, const Node* target, const Value& inst, Evaluated* ev, const char* keyword) {
        // The same schema on the same value further up the path: the references go round in a loop.
        for (auto it = refs_.rbegin(); it != refs_.rend() && it->second == &inst; ++it) {
            if (it->first == target) {
                abort(from, std::string("the schema refers to itself in a loop through \"") + keyword +
                                "\" without looking deeper into the document");
                return false;
            }
        }
        refs_.emplace_back(target, &inst);
        bool ok = eval(target, inst, ev);
        refs_.pop_back();
        return ok;
    }

    // Applies one schema to one value, after the limits on time, steps, nesting and stack. out, if
    // given, receives the items or members that were looked at, but only when the schema passed:
    // marks of a failed schema must not count for unevaluatedItems or unevaluatedProperties.
    bool eval(const Node* n, const Value& inst, Evaluated* out) {
        if (aborted_) {
            return false;
        }
        // The flag is read on the first step and then on each 1024th, which keeps its cost low.
        if ((steps_ & 1023) == 0 && stop_ && stop_->load(std::memory_order_relaxed)) {
            abort(n, "validation stopped before it ended");
            return false;
        }
        // Counts applied schemas, so it also bounds alternatives that multiply from level to level
        // without nesting deeply.
        if (++steps_ > impl_.options.max_steps) {
            abort(n, "validation stopped: it took more than " + std::to_string(impl_.options.max_steps) +
                         " steps");
            return false;
        }
        if (n->boolean) {
            if (!n->bool_value) {
                report(n, "", "no value is allowed here");
                return false;
            }
            return true;
        }
        if (depth_ > 3000) {
            abort(n, "validation stopped: the schema and the document nest too deeply");
            return false;
        }
        // Recorded apart from the other limits, because validate can answer this one by running
        // again on a larger stack.
        if (stack_left() < kStackReserve) {
            out_of_stack_ = true;
            abort(n, "validation stopped: the schema and the document nest too deeply for the stack");
            return false;
        }
        ++depth_;
        // Neighbouring schemas of one resource share an entry. The dynamic lookups take the
        // outermost match, so leaving out repeats changes nothing.
        bool pushed = scope_.empty() || scope_.back() != n->resource;
        if (pushed) {
            scope_.push_back(n->resource);
        }
        const bool container = inst.is_container();
        // Marks are gathered only if they are needed, by the caller through out or by an
        // unevaluated keyword of this schema. This also guarantees that ev is not null where
        // eval_keywords uses it for those keywords.
        const bool collect = container && (out || n->unevaluated_items || n->unevaluated_properties);
        Evaluated local;
        Evaluated* ev = collect ? &local : nullptr;
        bool ok = eval_keywords(n, inst, ev);
        if (pushed) {
            scope_.pop_back();
        }
        --depth_;
        if (ok && out && collect) {
            out->merge(local);
        }
        return ok && !aborted_;
    }

    // None of the alternatives matched: the errors of the closest one follow the summary, so that the
    // person sees what to change. Closest: no type mismatch on the value itself, then fewest errors.
    void explain(const Node* n, const char* keyword, const std::vector<const Node*>& alternatives,
                 const Value& inst) {
        // The alternatives have been tried quietly before; this second round records their errors.
        // As recording() holds, quiet_ is 0, and pointing errors_ at a local list is enough to
        // catch them. The round draws on the same step budget.
        const std::string summary = "matches none of the " + std::to_string(alternatives.size()) +
                                    " alternatives of \"" + keyword + "\"";
        if (!recording()) {
            return;
        }
        std::vector<ValidationError>* saved = errors_;
        const std::string here = pointer();
        std::vector<ValidationError> best;
        std::size_t best_score = 0;
        bool have = false;
        for (const Node* alternative : alternatives) {
            std::vector<ValidationError> attempt;
            errors_ = &attempt;
            eval(alternative, inst, nullptr);
            std::size_t score = attempt.size();
            for (const auto& e : attempt) {
                if (e.instance_location == here && e.schema_location.size() >= 5 &&
                    e.schema_location.compare(e.schema_location.size() - 5, 5, "/type") == 0) {
                    // A wrong type on the value itself weighs as much as 1000 errors. For a
                    // string, an alternative that wants an object scores 1001 and one that fails
                    // on its pattern scores 1, so the second is shown.
                    score += 1000;
                }
            }
            // On equal scores the earlier alternative stays. An attempt without errors has nothing
            // to show and is passed over.
            if (!attempt.empty() && (!have || score < best_score)) {
                best = std::move(attempt);
                best_score = score;
                have = true;
            }
        }
        errors_ = saved;
        report(n, keyword,
               have && best_score < 1000 ? summary + "; the closest fails with the errors below" : summary);
        if (!have || best_score >= 1000) {
            return;  // every alternative wants another type: the summary says it all
        }
        // The summary may have taken the last free place, so room is tested before each error.
        for (auto& e : best) {
            if (errors_->size() >= impl_.options.max_errors) {
                break;
            }
            errors_->push_back(std::move(e));
        }
    }

    // Tests one value against the keywords of a schema. failed() notes a failure and tells whether
    // to leave at once: while errors are collected the remaining keywords are still checked,
    // otherwise the first failure decides. ev gathers marks from the schemas applied to this same
    // value and is null when they are not needed.
    bool eval_keywords(const Node* n, const Value& inst, Evaluated* ev) {
        bool valid = true;
        auto failed = [&]() {
            valid = false;
            return stop();
        };

        if (n->ref) {
            if (!follow(n, n->ref, inst, ev, "$ref") && failed()) {
                return false;
            }
            if (n->ref_only) {
                return valid;
            }
        }
        if (n->dynamic_ref) {
            const Node* target = n->dynamic_ref;
            // The reference is an ordinary one unless its target carries the same dynamic anchor;
            // then the outermost resource with that anchor takes over. If schema B extends a tree
            // schema A and both declare "node", a run that starts in B has B first in scope_, so
            // A's "#node" leads to B's node.
            if (!n->dynamic_ref_anchor.empty() && target->dynamic_anchor == n->dynamic_ref_anchor) {
                for (const Resource* r : scope_) {
                    auto it = r->dynamic_anchors.find(n->dynamic_ref_anchor);
                    if (it != r->dynamic_anchors.end()) {
                        target = it->second;
                        break;
                    }
                }
            }
            if (!follow(n, target, inst, ev, "$dynamicRef") && failed()) {
                return false;
            }
        }
        if (n->recursive_ref) {
            const Node* target = n->recursive_ref;
            // The target must be the root of a resource with "$recursiveAnchor": true. The
            // outermost such resource on the path then replaces it; otherwise the reference stays
            // where it points.
            if (target->resource && target->resource->root == target && target->resource->recursive_anchor) {
                for (const Resource* r : scope_) {
                    if (r->recursive_anchor) {
                        target = r->root;
                        break;
                    }
                }
            }
            if (!follow(n, target, inst, ev, "$recursiveRef") && failed()) {
                return false;
            }
        }

        if (n->types && !type_matches(n->types, inst)) {
            report(n, "type", "expected " + type_list(n->types) + ", found " + kind_name(inst));
            if (failed()) {
                return false;
            }
        }
        if (n->const_value && !json_equal(*n->const_value, inst)) {
            report(n, "const", "expected " + short_text(*n->const_value) + ", found " + short_text(inst));
            if (failed()) {
                return false;
            }
        }
        if (n->enum_values) {
            bool found = false;
            for (const auto& candidate : n->enum_values->as_array()) {
                if (json_equal(candidate, inst)) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                report(n, "enum", enum_message(*n->enum_values, inst));
                if (failed()) {
                    return false;
                }
            }
        }
        // Keywords for one kind of value let other kinds pass, here and in the next three tests:
        // "minimum": 5 has nothing to say about the text "a".
        if (inst.is_number() && !eval_number(n, inst) && failed()) {
            return false;
        }
        if (inst.is_string() && !eval_string(n, inst) && failed()) {
            return false;
        }
        if (inst.is_array() && n->has_array_keywords && !eval_array(n, inst, ev) && failed()) {
            return false;
        }
        if (inst.is_object() && n->has_object_keywords && !eval_object(n, inst, ev) && failed()) {
            return false;
        }

        for (const Node* s : n->all_of) {
            if (!eval(s, inst, ev) && failed()) {
                return false;
            }
        }
        if (!n->any_of.empty()) {
            bool any = false;
            // Quiet, because one failed alternative is no error. Without ev the first match
            // settles the matter. With ev the others run too, as each one that passes adds to what
            // counts as evaluated.
            ++quiet_;
            for (const Node* s : n->any_of) {
                if (eval(s, inst, ev)) {
                    any = true;
                    if (!ev) {
                        break;
                    }
                }
            }
            --quiet_;
            if (!any) {
                explain(n, "anyOf", n->any_of, inst);
                if (failed()) {
                    return false;
                }
            }
        }
        if (!n->one_of.empty()) {
            std::vector<std::size_t> matched;
            // Two matches are enough to fail, and the message names both, so the loop ends there.
            // kept holds the marks of the latest match and reaches ev only if that match was the
            // single one.
            Evaluated kept;
            ++quiet_;
            for (std::size_t i = 0; i < n->one_of.size(); ++i) {
                Evaluated branch;
                if (eval(n->one_of[i], inst, ev ? &branch : nullptr)) {
                    matched.push_back(i);
                    kept = std::move(branch);
                    if (matched.size() > 1) {
                        break;
                    }
                }
            }
            --quiet_;
            if (matched.size() != 1) {
                if (matched.empty()) {
                    explain(n, "oneOf", n->one_of, inst);
                } else {
                    report(n, "oneOf",
                           "matches alternatives " + std::to_string(matched[0]) + " and " +
                               std::to_string(matched[1]) + " of \"oneOf\"; exactly one must match");
                }
                if (failed()) {
                    return false;
                }
            } else if (ev) {
                ev->merge(kept);
            }
        }
        if (n->not_schema) {
            ++quiet_;
            // Null for the marks: what a schema under "not" looks at does not count as evaluated.
            bool matched = eval(n->not_schema, inst, nullptr);
            --quiet_;
            if (matched) {
                report(n, "not", "matches the schema of \"not\", which it must not");
                if (failed()) {
                    return false;
                }
            }
        }
        if (n->if_schema) {
            // A failed condition is no error and merely selects the branch, so it runs quietly.
            // The branch itself runs with the errors on, since its failures are failures of the
            // value. A missing branch passes.
            ++quiet_;
            Evaluated condition;
            bool holds = eval(n->if_schema, inst, ev ? &condition : nullptr);
            --quiet_;
            if (holds && ev) {
                ev->merge(condition);
            }
            const Node* branch = holds ? n->then_schema : n->else_schema;
            if (branch && !eval(branch, inst, ev) && failed()) {
                return false;
            }
        }
        // An aborted evaluation returns false, which "not" and "if" above read as an ordinary
        // answer. This check keeps the verdict from being built on it.
        if (aborted_) {
            return false;
        }
        // Last: what no other keyword evaluated.
        if (inst.is_array() && n->unevaluated_items) {
            const json::Array& a = inst.as_array();
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (ev->has(i)) {
                    continue;
                }
                path_.push_back({{}, i, true});
                bool ok = eval_item(n, n->unevaluated_items, a[i], "unevaluatedItems", i);
                path_.pop_back();
                if (!ok && failed()) {
                    return false;
                }
            }
            // Each item has now been looked at, so the unevaluatedItems of an enclosing schema
            // finds nothing left to test.
            ev->all = true;
        }
        if (inst.is_object() && n->unevaluated_properties) {
            const json::Object& o = inst.as_object();
            for (std::size_t i = 0; i < o.size(); ++i) {
                if (ev->has(i)) {
                    continue;
                }
                if (!eval_member(n, n->unevaluated_properties, o[i], "unevaluatedProperties") && failed()) {
                    return false;
                }
            }
            ev->all = true;
        }
        return valid;
    }

    // A stored integer satisfies both "integer" and "number". A double satisfies "integer" if it
    // has no fractional part, so 1.0 passes and 1.5 does not.
    static bool type_matches(std::uint8_t types, const Value& v) {
        switch (v.kind()) {
            case Value::Kind::Null:
                return types & kNull;
            case Value::Kind::Bool:
                return types & kBoolean;
            case Value::Kind::Integer:
                return types & (kNumber | kInteger);
            case Value::Kind::Double:
                return (types & kNumber) || ((types & kInteger) && number_is_integral(v));
            case Value::Kind::String:
                return types & kString;
            case Value::Kind::Array:
                return types & kArray;
            case Value::Kind::Object:
                return types & kObject;
        }
        return false;
    }

    // Joins the names for a message, in the order of the table and not of the schema: three bits
    // may give "object, string or null". The list is empty for the marker 0x80.
    static std::string type_list(std::uint8_t types) {
        static const std::pair<std::uint8_t, const char*> names[] = {
            {kObject, "object"}, {kArray, "array"},     {kString, "string"}, {kInteger, "integer"},
            {kNumber, "number"}, {kBoolean, "boolean"}, {kNull, "null"}};
        std::vector<const char*> listed;
        for (const auto& [bit, name] : names) {
            if (types & bit) {
                listed.push_back(name);
            }
        }
        if (listed.empty()) {
            return "no type at all";
        }
        std::string out;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            out += i == 0 ? "" : (i + 1 == listed.size() ? " or " : ", ");
            out += listed[i];
        }
        return out;
    }

    static std::string enum_message(const Value& values, const Value& inst) {
        const json::Array& a = values.as_array();
        if (a.size() == 1) {
            return "expected " + short_text(a[0]) + ", found " + short_text(inst);
        }
        if (a.size() <= 6) {
            std::string out = "expected one of ";
            for (std::size_t i = 0; i < a.size(); ++i) {
                out += (i ? ", " : "") + short_text(a[i], 30);
            }
            return out + "; found " + short_text(inst);
        }
        return short_text(inst) + " is not one of the " + std::to_string(a.size()) + " allowed values";
    }

    bool eval_number(const Node* n, const Value& inst) {
        bool valid = true;
        // Reports a failed test and returns whether to go on: true if the test passed or if
        // further errors are still wanted.
        auto check = [&](bool ok, const char* keyword, const std::string& message) {
            if (!ok) {
                report(n, keyword, message);
                valid = false;
            }
            return ok || !stop();
        };
        auto text = [](const Value& v) { return Decimal::from_value(v).text(); };
        if (n->multiple_of) {
            bool ok;
            // With both values in int64 range the native remainder is exact, and walk has dropped
            // divisors that are not above zero. 7 % 2 is 1 and fails, -6 % 3 is 0 and passes.
            // Other pairs go through Decimal.
            if (inst.is_integer() && n->multiple_of->is_integer() && inst.integer_fits_int64() &&
                n->multiple_of->integer_fits_int64()) {
                ok = inst.as_int64() % n->multiple_of->as_int64() == 0;
            } else {
                ok = is_multiple_of(Decimal::from_value(inst), Decimal::from_value(*n->multiple_of));
            }
            if (!check(ok, "multipleOf", text(inst) + " is not a multiple of " + text(*n->multiple_of))) {
                return false;
            }
        }
        if (n->maximum) {
            int c = compare_numbers(inst, *n->maximum);
            // Draft 4's flag turns <= into <, but the error stays at "maximum", the keyword that
            // holds the number.
            if (n->maximum_exclusive) {
                if (!check(c < 0, "maximum", text(inst) + " is not less than " + text(*n->maximum))) {
                    return false;
                }
            } else if (!check(c <= 0, "maximum",
                              text(inst) + " is greater than the maximum " + text(*n->maximum))) {
                return false;
            }
        }
        if (n->minimum) {
            int c = compare_numbers(inst, *n->minimum);
            if (n->minimum_exclusive) {
                if (!check(c > 0, "minimum", text(inst) + " is not greater than " + text(*n->minimum))) {
                    return false;
                }
            } else if (!check(c >= 0, "minimum",
                              text(inst) + " is less than the minimum " + text(*n->minimum))) {
                return false;
            }
        }
        if (n->exclusive_maximum &&
            !check(compare_numbers(inst, *n->exclusive_maximum) < 0, "exclusiveMaximum",
                   text(inst) + " is not less than " + text(*n->exclusive_maximum))) {
            return false;
        }
        if (n->exclusive_minimum &&
            !check(compare_numbers(inst, *n->exclusive_minimum) > 0, "exclusiveMinimum",
                   text(inst) + " is not greater than " + text(*n->exclusive_minimum))) {
            return false;
        }
        return valid;
    }

    bool eval_string(const Node* n, const Value& inst) {
        bool valid = true;
        std::string_view s = inst.as_string();
        if (n->max_length != Node::kNone || n->min_length != Node::kNone) {
            std::size_t length = utf8_length(s);
            if (length > n->max_length) {
                report(n, "maxLength",
                       "text has " + plural(length, "character", "characters") + "; at most " +
                           std::to_string(n->max_length) + " allowed");
                valid = false;
                if (stop()) {
                    return false;
                }
            }
            if (n->min_length != Node::kNone && length < n->min_length) {
                report(n, "minLength",
                       "text has " + plural(length, "character", "characters") + "; at least " +
                           std::to_string(n->min_length) + " required");
                valid = false;
                if (stop()) {
                    return false;
                }
            }
        }
        if (n->pattern) {
            Regex::Result r = n->pattern->search(s);
            // A search that ends in Error fails the value instead of letting it pass, since
            // whether the text matches is then unknown.
            if (r != Regex::Result::Match) {
                report(n, "pattern",
                       r == Regex::Result::Error ? "the pattern " + quote_text(n->pattern->pattern()) +
                                                       " ran out of its matching budget on " + quote_text(s)
                                                 : quote_text(s) + " does not match the pattern " +
                                                       quote_text(n->pattern->pattern()));
                valid = false;
                if (stop()) {
                    return false;
                }
            }
        }
        // Only the result Invalid fails the value. As this is the last test, there is nothing left
        // to stop.
        if (!n->format.empty() && check_format(n->format, s) == FormatCheck::Invalid) {
            report(n, "format", quote_text(s) + " is not a valid " + n->format);
            valid = false;
        }
        return valid;
    }

    // The caller has already put the index on path_. A false schema is reported at the parent's
    // keyword, as "item 2 is not allowed here" says more than a bare refusal. No marks are passed
    // on, because they would count positions inside the item and not in this array.
    bool eval_item(const Node* parent, const Node* s, const Value& item, const char* keyword,
                   std::size_t index) {
        if (s->boolean && !s->bool_value) {
            report(parent, keyword, "item " + std::to_string(index) + " is not allowed here");
            return false;
        }
        return eval(s, item, nullptr);
    }

    // Like eval_item for an object member, except that it pushes and pops the path step itself,
    // since the member brings its own name.
    bool eval_member(const Node* parent, const Node* s, const json::Member& m, const char* keyword) {
        path_.push_back({m.key, 0, false});
        bool ok;
        if (s->boolean && !s->bool_value) {
            report(parent, keyword, quote_text(m.key) + " is not allowed here");
            ok = false;
        } else {
            ok = eval(s, m.value, nullptr);
        }
        path_.pop_back();
        return ok;
    }

    // Checks size and uniqueness, then the items by position, then "contains". A prefix item is
    // marked even if it fails, which keeps unevaluatedItems from reporting it a second time.
    bool eval_array(const Node* n, const Value& inst, Evaluated* ev) {
        const json::Array& a = inst.as_array();
        const std::size_t size = a.size();
        bool valid = true;
        auto fail = [&](const char* keyword, std::string message) {
            report(n, keyword, std::move(message));
            valid = false;
            return stop();
        };
        if (size > n->max_items &&
            fail("maxItems", "array has " + plural(size, "item", "items") + "; at most " +
                                 std::to_string(n->max_items) + " allowed")) {
            return false;
        }
        if (n->min_items != Node::kNone && size < n->min_items &&
            fail("minItems", "array has " + plural(size, "item", "items") + "; at least " +
                                 std::to_string(n->min_items) + " required")) {
            return false;
        }
        if (n->unique_items && size > 1) {
            std::size_t first = 0, second = 0;
            if (!all_unique(a, first, second) &&
                fail("uniqueItems", "items " + std::to_string(first) + " and " + std::to_string(second) +
                                        " are equal; the items must be unique")) {
                return false;
            }
        }
        // Items below prefix have a schema each, the rest share rest_items. With 2 prefix schemas
        // and 5 items, 0 and 1 go the first way and 2 to 4 the second; with a single item just the
        // first schema is used.
        std::size_t prefix = n->has_prefix ? std::min(size, n->prefix_items.size()) : 0;
        for (std::size_t i = 0; i < prefix; ++i) {
            path_.push_back({{}, i, true});
            bool ok = eval_item(n, n->prefix_items[i], a[i], n->prefix_keyword, i);
            path_.pop_back();
            if (ev) {
                ev->mark(i, size);
            }
            if (!ok) {
                valid = false;
                if (stop()) {
                    return false;
                }
            }
        }
        if (n->rest_items) {
            for (std::size_t i = prefix; i < size; ++i) {
                path_.push_back({{}, i, true});
                bool ok = eval_item(n, n->rest_items, a[i], n->rest_keyword, i);
                path_.pop_back();
                if (!ok) {
                    valid = false;
                    if (stop()) {
                        return false;
                    }
                }
            }
            // rest_items covers each item after the prefix, so the whole array counts as
            // evaluated. With no item beyond the prefix the single marks already say everything.
            if (ev && prefix < size) {
                ev->all = true;
            }
        }
        if (n->contains) {
            std::uint64_t matches = 0;
            ++quiet_;
            for (std::size_t i = 0; i < size; ++i) {
                path_.push_back({{}, i, true});
                bool ok = eval(n->contains, a[i], nullptr);
                path_.pop_back();
                if (ok) {
                    ++matches;
                    // In 2020-12 an item that matches "contains" counts as evaluated; in 2019-09
                    // it does not.
                    if (ev && n->draft >= Draft::Draft2020_12) {
                        ev->mark(i, size);
                    }
                }
            }
            --quiet_;
            // Without "minContains" one match is needed. With an explicit 0 the test below cannot
            // fail, and "contains" then serves just for the maximum and the marks.
            std::uint64_t minimum = n->min_contains == Node::kNone ? 1 : n->min_contains;
            if (matches < minimum) {
                if (fail("contains", matches == 0 ? std::string("no item matches the schema of \"contains\"")
                                                  : plural(matches, "item matches", "items match") +
                                                        " the schema of \"contains\"; at least " +
                                                        std::to_string(minimum) + " required")) {
                    return false;
                }
            }
            if (n->max_contains != Node::kNone && matches > n->max_contains &&
                fail("maxContains", plural(matches, "item matches", "items match") +
                                        " the schema of \"contains\"; at most " +
                                        std::to_string(n->max_contains) + " allowed")) {
                return false;
            }
        }
        return valid;
    }

    // On a duplicate, first < second is the equal pair with the lowest first position and then the
    // lowest second. Both ways of searching agree on this, so the message does not depend on the
    // length of the array.
    static bool all_unique(const json::Array& a, std::size_t& first, std::size_t& second) {
        const std::size_t size = a.size();
        // Up to 16 items mean at most 120 comparisons, which is done without hashing or extra
        // memory.
        if (size <= 16) {
            for (std::size_t i = 0; i < size; ++i) {
                for (std::size_t j = i + 1; j < size; ++j) {
                    if (json_equal(a[i], a[j])) {
                        first = i;
                        second = j;
                        return false;
                    }
                }
            }
            return true;
        }
        std::vector<std::pair<std::size_t, std::size_t>> hashed;
        hashed.reserve(size);
        for (std::size_t i = 0; i < size; ++i) {
            // Equal values have equal hashes, so after sorting they stand in one run, and
            // json_equal is needed only within a run. It cannot be left out, as different values
            // may share a hash.
            hashed.emplace_back(json_hash(a[i]), i);
        }
        std::sort(hashed.begin(), hashed.end());
        bool unique = true;
        for (std::size_t i = 0; i < size;) {
            std::size_t j = i + 1;
            while (j < size && hashed[j].first == hashed[i].first) {
                ++j;
            }
            for (std::size_t x = i; x < j; ++x) {
                for (std::size_t y = x + 1; y < j; ++y) {
                    if (json_equal(a[hashed[x].second], a[hashed[y].second])) {
                        std::size_t p = std::min(hashed[x].second, hashed[y].second);
                        std::size_t q = std::max(hashed[x].second, hashed[y].second);
                        // Runs are ordered by hash and not by position, so a pair found later may
                        // lie earlier in the array: after (4, 9) the pair (1, 20) takes its place.
                        if (unique || p < first || (p == first && q < second)) {
                            first = p;
                            second = q;
                        }
                        unique = false;
                    }
                }
            }
            i = j;
        }
        return unique;
    }

    // Checks counts and required names first, then the members, then their names and the dependent
    // schemas. A missing member is reported at the object, since it has no path of its own.
    bool eval_object(const Node* n, const Value& inst, Evaluated* ev) {
        const json::Object& o = inst.as_object();
        const std::size_t size = o.size();
        bool valid = true;
        auto fail = [&](const char* keyword, std::string message) {
            report(n, keyword, std::move(message));
            valid = false;
            return stop();
        };
        if (size > n->max_properties &&
            fail("maxProperties", "object has " + plural(size, "member", "members") + "; at most " +
                                      std::to_string(n->max_properties) + " allowed")) {
            return false;
        }
        if (n->min_properties != Node::kNone && size < n->min_properties &&
            fail("minProperties", "object has " + plural(size, "member", "members") + "; at least " +
                                      std::to_string(n->min_properties) + " required")) {
            return false;
        }
        for (std::string_view name : n->required) {
            if (!o.find(name) && fail("required", "missing required member " + quote_text(name))) {
                return false;
            }
        }
        for (const auto& [name, needed] : n->dependent_required) {
            if (!o.find(name)) {
                continue;
            }
            for (std::string_view other : needed) {
                if (!o.find(other) &&
                    fail(n->dependent_schemas_keyword == std::string_view("dependencies")
                             ? "dependencies"
                             : "dependentRequired",
                         "member " + quote_text(name) + " requires the member " + quote_text(other))) {
                    return false;
                }
            }
        }
        const bool members =
            !n->properties.empty() || !n->pattern_properties.empty() || n->additional_properties;
        if (members) {
            for (std::size_t i = 0; i < size; ++i) {
                const json::Member& m = o[i];
                // A member may be tested by "properties" and by several patterns at once; matched
                // records that at least one of them applied. With a property "a" and the pattern
                // "^b", the member "ab" fits neither and falls to "additionalProperties".
                bool matched = false;
                if (const Node* p = n->find_property(m.key)) {
                    matched = true;
                    // The comma expression sets valid to false before it asks stop(), so the
                    // failure is noted even when the loop goes on.
                    if (!eval_member(n, p, m, "properties") && (valid = false, stop())) {
                        return false;
                    }
                }
                for (const auto& [re, s] : n->pattern_properties) {
                    Regex::Result r = re->search(m.key);
                    if (r == Regex::Result::Error) {
                        if (fail("patternProperties", "the pattern " + quote_text(re->pattern()) +
                                                          " ran out of its matching budget on " +
                                                          quote_text(m.key))) {
                            return false;
                        }
                        continue;
                    }
                    if (r == Regex::Result::Match) {
                        matched = true;
                        if (!eval_member(n, s, m, "patternProperties") && (valid = false, stop())) {
                            return false;
                        }
                    }
                }
                if (!matched && n->additional_properties) {
                    matched = true;
                    if (!eval_member(n, n->additional_properties, m, "additionalProperties") &&
                        (valid = false, stop())) {
                        return false;
                    }
                }
                // A member that no keyword applied to stays unmarked and is left to
                // unevaluatedProperties, here or in an enclosing schema.
                if (matched && ev) {
                    ev->mark(i, size);
                }
            }
        }
        if (n->property_names) {
            for (const auto& m : o) {
                ++quiet_;
                // The name is tested as a string value of its own. Inner errors would speak of a
                // text that has no place in the document, so they stay quiet and one error at the
                // member stands for them.
                bool ok = eval(n->property_names, Value(std::string_view(m.key)), nullptr);
                --quiet_;
                if (!ok) {
                    path_.push_back({m.key, 0, false});
                    bool stop_now =
                        fail("propertyNames", "the member name " + quote_text(m.key) +
                                                  " does not match the schema of \"propertyNames\"");
                    path_.pop_back();
                    if (stop_now) {
                        return false;
                    }
                }
            }
        }
        for (const auto& [name, s] : n->dependent_schemas) {
            // Applies to the whole object and not to the member that triggers it, so its marks go
            // into the same ev.
            if (o.find(name) && !eval(s, inst, ev) && (valid = false, stop())) {
                return false;
            }
        }
        return valid;
    }
};

}  // namespace

// ---- the public face ---------------------------------------------------------------------------------

Schema::Schema(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Schema::~Schema() = default;

// Works on a copy, so the caller's value need not outlive the Schema. The copy is entered under
// the root URI without its fragment, so that references to that URI find it instead of loading a
// file. References are resolved before a Schema exists, and on LoadError the result is null.
std::unique_ptr<Schema> Schema::compile(const json::Value& schema, const std::string& uri,
                                        const SchemaOptions& options, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->root_uri = split_fragment(uri).resource;
    try {
        impl->documents.push_back(schema);
        const Value* doc = &impl->documents.back();
        impl->document_by_uri[impl->root_uri] = doc;
        Impl::WalkContext cx{
            impl->root_uri, options.default_draft, kAllVocabs, nullptr, impl->root_uri, "", true};
        impl->root = impl->walk(*doc, cx, 0);
        impl->resolve_pending();
    } catch (const LoadError& e) {
        if (error) {
            *error = e.message;
        }
        return nullptr;
    }
    return std::unique_ptr<Schema>(new Schema(std::move(impl)));
}

// Reads and parses the file, then hands it to compile with the file's own URI as base, so that
// relative references start from its place. Each failure gives null, with a message if error is
// not null.
std::unique_ptr<Schema> Schema::load_file(const std::string& path, const SchemaOptions& options,
                                          std::string* error) {
    std::error_code ec;
    // An absolute path without "." and ".." steps makes the base URI independent of the working
    // directory in later use.
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) {
        absolute = path;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {  // a folder or a pipe would never end
        if (error) {
            *error = "cannot read the schema " + quote_text(path) + " (not a regular file)";
        }
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot read the schema " + quote_text(path);
        }
        return nullptr;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (text.size() > options.max_file_bytes) {
        if (error) {
            *error = "the schema " + quote_text(path) + " is too large";
        }
        return nullptr;
    }
    if (!json::is_valid_utf8(text)) {
        if (error) {
            *error = "the schema " + quote_text(path) + " is not UTF-8 text";
        }
        return nullptr;
    }
    json::ParseResult parsed = json::parse(text);
    if (!parsed.ok()) {
        if (error) {
            *error = "the schema " + quote_text(path) + " is not JSON: " + parsed.error.message();
        }
        return nullptr;
    }
    // A schema file that names itself with a web address ("$id": "https://example.com/schemas/a.json")
    // usually lies beside the files its relative references name: that address's folder reads from the
    // schema's own folder, after the mappings given.
    SchemaOptions with_home = options;
    if (parsed.value->is_object()) {
        const Value* id = parsed.value->as_object().find("$id");
        if (!id) {
            // The draft is not worked out yet at this point, so both spellings of the identifier
            // are tried.
            id = parsed.value->as_object().find("id");
        }
        if (id && id->is_string()) {
            std::string base = split_fragment(id->as_string()).resource;
            auto slash = base.rfind('/');
            auto colon = base.find(':');
            // The last slash has to come after the scheme's colon for the identifier to have a
            // folder; "urn:x" has none and is left out. For "x:/s/a.json" the colon is at 1 and
            // the slash at 4, so the prefix "x:/s/" is mapped to the folder of the schema file.
            if (colon != std::string::npos && slash != std::string::npos && slash > colon &&
                base.compare(0, 5, "file:") != 0) {
                with_home.fallback_resolve.emplace_back(
                    base.substr(0, slash + 1), std::filesystem::path(absolute).parent_path().string());
            }
        }
    }
    return compile(*parsed.value, file_uri_from_path(absolute), with_home, error);
}

Draft Schema::draft() const {
    return impl_->root->draft;
}

bool Schema::validate(const json::Value& instance, std::vector<ValidationError>* errors,
                      const std::atomic<bool>* stop) const {
    // Remembers how many entries the caller's list had before, so that a second run can drop the
    // errors of the first without touching those.
    const std::size_t kept = errors ? errors->size() : 0;
    bool ok = false;
    bool out_of_stack = false;
    {
        Validation v(*impl_, errors, stop);
        ok = v.run(impl_->root, instance);
        out_of_stack = v.out_of_stack();
    }
    // A second run is tried only if the stack was the reason and this thread has less than half of
    // the large stack left; with more than that, little would be gained.
    if (!out_of_stack || stack_left() >= kLargeStack / 2) {
        return ok;
    }
    // A deep document on a thread with a small stack: the same validation again on a thread whose
    // stack has room for it (its own guard still ends anything deeper with an error).
    bool again = false;
    const bool ran = run_on_large_stack(kLargeStack, [&] {
        if (errors) {
            errors->resize(kept);
        }
        // A new object is needed, as the first one has used up steps and is marked as aborted.
        Validation v(*impl_, errors, stop);
        again = v.run(impl_->root, instance);
    });
    // If the second run did not take place, the first answer stands: false, with the reason in
    // errors.
    return ran ? again : ok;
}

bool Schema::check_against_metaschema(std::vector<ValidationError>* errors) const {
    // compile stores the schema itself before any other document, so the front of the deque is the
    // one to check.
    const Value& doc = impl_->documents.front();
    std::string meta = metaschema_uri(draft());
    if (doc.is_object()) {
        // The document's own "$schema", standard or not, takes precedence over the standard
        // meta-schema of its draft.
        if (const Value* s = doc.as_object().find("$schema"); s && s->is_string()) {
            meta = resolve_uri(impl_->root_uri, s->as_string());
        }
    }
    // A small schema that refers to the meta-schema lets compile do the loading and resolving as
    // for any other reference. Its "$schema" names the standard meta-schema of the same draft, so
    // that "$ref" is read by that draft's rules.
    Value wrapper{json::Object()};
    wrapper.as_object().set("$schema", Value(metaschema_uri(draft())));
    wrapper.as_object().set("$ref", Value(meta));
    std::string error;
    std::unique_ptr<Schema> checker =
        compile(wrapper, "urn:morvane:metaschema-check", impl_->options, &error);
    if (!checker) {
        if (errors) {
            errors->push_back({"", meta, "the meta-schema cannot be used: " + error});
        }
        return false;
    }
    return checker->validate(doc, errors);
}

}  // namespace morvane::schema
