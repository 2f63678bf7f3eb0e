// XML to a document value, on Qt's QXmlStreamReader.
//
// Mapping: the result is {root name: root value}. An element with neither attributes nor child
// elements is its text as a string, or null when that text is empty or only white space. Any
// other element is an object: "@name" for each attribute, then each child under its own name (a
// name seen again turns that key into an array of the children in order), then "#text" for its
// own text when that is not blank. Text pieces (CDATA included) are joined and trimmed of XML
// white space (space, tab, CR, LF) at both ends. Comments and processing instructions are
// dropped. Names are kept as written, prefix and colon included; namespace declarations are
// ordinary attributes.
//
// Entities: the five predefined ones and character references only. A document type declaration
// that declares entities is refused before anything is expanded, so entity expansion cannot blow
// up; a reference to an undeclared entity is an error.
#include "formats/convert.h"
#include "formats/out_of_memory.h"

#include "json/reader.h"

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace morvane::formats {

namespace {

using json::Array;
using json::Object;
using json::Value;

void append_utf8(std::string& out, QStringView text) {
    // Most names and texts are ASCII: copy those directly, hand the rest to Qt.
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && p[i] < 0x80) {
        ++i;
    }
    if (i == n) {
        const std::size_t old = out.size();
        out.resize(old + static_cast<std::size_t>(n));
        char* dst = out.data() + old;
        for (qsizetype k = 0; k < n; ++k) {
            dst[k] = static_cast<char>(p[k]);
        }
        return;
    }
    const QByteArray bytes = text.toUtf8();
    out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string utf8(QStringView text) {
    std::string out;
    append_utf8(out, text);
    return out;
}

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(std::string&& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_xml_space(text[begin])) {
        ++begin;
    }
    while (end > begin && is_xml_space(text[end - 1])) {
        --end;
    }
    if (begin == 0 && end == text.size()) {
        return std::move(text);
    }
    return text.substr(begin, end - begin);
}

struct Frame {
    std::string name;
    Object members;  // attributes and children
    std::string text;
    bool has_members = false;
};

// Depth of a value in nested arrays/objects (a scalar is 0).
std::size_t depth_of(const Value& value) {
    std::size_t deepest = 0;
    if (value.is_array()) {
        for (const Value& item : value.as_array()) {
            deepest = std::max(deepest, depth_of(item));
        }
        return deepest + 1;
    }
    if (value.is_object()) {
        for (const auto& member : value.as_object()) {
            deepest = std::max(deepest, depth_of(member.value));
        }
        return deepest + 1;
    }
    return 0;
}

void add_child(Frame& parent, const std::string& name, Value child) {
    parent.has_members = true;
    if (Value* existing = parent.members.find(name)) {
        // A converted element is never an array, so an array here holds earlier namesakes.
        if (existing->is_array()) {
            existing->as_array().push_back(std::move(child));
        } else {
            Array both;
            both.reserve(2);
            both.push_back(std::move(*existing));
            both.push_back(std::move(child));
            *existing = Value(std::move(both));
        }
        return;
    }
    parent.members.set(name, std::move(child));
}

Value finish(Frame& frame) {
    std::string text = trimmed(std::move(frame.text));
    if (!frame.has_members) {
        return text.empty() ? Value() : Value(text);
    }
    if (!text.empty()) {
        frame.members.set("#text", Value(text));
    }
    return Value(std::move(frame.members));
}

std::string position(const QXmlStreamReader& reader) {
    return " at line " + std::to_string(reader.lineNumber()) + ", column " +
           std::to_string(reader.columnNumber());
}

}  // namespace

namespace {

Converted xml_document(std::string_view text) {
    QXmlStreamReader reader;
    // Names stay as written: no prefix resolution, so an undeclared prefix is no error either.
    reader.setNamespaceProcessing(false);
    // The text is UTF-8 whatever its declaration says: handing the reader a (empty) string first
    // locks its decoder to UTF-8 before the bytes arrive.
    reader.addData(QString());
    reader.addData(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));

    std::vector<Frame> stack;
    std::optional<Value> root;
    std::string root_name;
    std::size_t deepest = 0;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
                if (!reader.entityDeclarations().isEmpty()) {
                    return Converted::failure("the document type declares entities, which are not supported" +
                                              position(reader));
                }
                break;
            case QXmlStreamReader::EntityReference:
                return Converted::failure("the entity '" + utf8(reader.name()) + "' is not defined" +
                                          position(reader));
            case QXmlStreamReader::StartElement: {
                if (stack.size() >= json::kMaxDepth) {
                    return Converted::failure("the elements are nested more than " +
                                              std::to_string(json::kMaxDepth) + " deep" + position(reader));
                }
                Frame& frame = stack.emplace_back();
                append_utf8(frame.name, reader.qualifiedName());
                deepest = std::max(deepest, stack.size());
                const QXmlStreamAttributes attributes = reader.attributes();
                if (!attributes.isEmpty()) {
                    frame.has_members = true;
                    for (const QXmlStreamAttribute& attribute : attributes) {
                        std::string key = "@";
                        append_utf8(key, attribute.qualifiedName());
                        frame.members.set(std::move(key), Value(utf8(attribute.value())));
                    }
                }
                break;
            }
            case QXmlStreamReader::EndElement: {
                Value value = finish(stack.back());
                std::string name = std::move(stack.back().name);
                stack.pop_back();
                if (stack.empty()) {
                    root = std::move(value);
                    root_name = std::move(name);
                } else {
                    add_child(stack.back(), name, std::move(value));
                }
                break;
            }
            case QXmlStreamReader::Characters:
                if (!stack.empty()) {
                    append_utf8(stack.back().text, reader.text());
                }
                break;
            default:
                break;  // comments, processing instructions, the declaration
        }
    }
    if (reader.hasError()) {
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !root && stack.empty()) {
            return Converted::failure("the document holds no element");
        }
        std::string message = reader.errorString().toStdString();
        if (!message.empty() && message.back() == '.') {
            message.pop_back();
        }
        return Converted::failure(message + position(reader));
    }
    if (!root) {
        return Converted::failure("the document holds no element");
    }
    Object top;
    top.set(std::move(root_name), std::move(*root));
    Value result(std::move(top));
    // Each element adds at most two levels (its object and the array of its namesakes), so only
    // deep documents need to be measured.
    if (2 * deepest + 1 > json::kMaxDepth && depth_of(result) > json::kMaxDepth) {
        return Converted::failure("the elements are nested too deep for a JSON document (more than " +
                                  std::to_string(json::kMaxDepth) + " levels)");
    }
    return Converted::success(std::move(result));
}

}  // namespace

Converted xml_to_json(std::string_view text) {
    return converted_within_memory([&] { return xml_document(text); });
}

}  // namespace morvane::formats
