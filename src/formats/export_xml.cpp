/*
 * Turns a JSON object into XML text by a depth-first walk that appends to a single string as it
 * goes. An object becomes an element with one child per member, in member order; any other value,
 * arrays included, becomes display text that is checked and then escaped. One flag selects the
 * compact or the beautified form, and the beautified one is stricter about names and characters.
 * The first problem stops the walk: the message is kept in the writer, false passes up through the
 * recursion, and the partial text is dropped.
 */
#include "formats/export_xml.h"

#include "formats/export_common.h"
#include "formats/export_display.h"

#include <cstdint>

namespace morvane::formats {

namespace {

// Decodes the code point starting at text[i] (valid UTF-8, or the three-byte form of a lone
// surrogate) and advances i past it.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // A byte past the end counts as 0, so a sequence cut short is not read out of range. The index
    // can still end up beyond the size, which is why callers loop on "i < size" and not on "!=".
    auto cont = [&](std::size_t k) -> std::uint32_t {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) & 0x3Fu : 0u;
    };
    std::uint32_t cp;
    if (b0 < 0x80) {
        cp = b0;
        i += 1;
    } else if (b0 < 0xE0) {
        cp = ((b0 & 0x1Fu) << 6) | cont(1);
        i += 2;
    } else if (b0 < 0xF0) {
        // The bytes ED A0 80 give 0xD000 | 0x800 | 0 = 0xD800: surrogates are decoded like any
        // other value and left for the caller to judge.
        cp = ((b0 & 0x0Fu) << 12) | (cont(1) << 6) | cont(2);
        i += 3;
    } else {
        cp = ((b0 & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        i += 4;
    }
    return cp;
}

// The gaps matter: 0xD7 and 0xF7 are the multiplication and division signs, and 0x37E is the Greek
// question mark.
bool is_name_start(std::uint32_t c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(std::uint32_t c) {
    return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The first character of the text that XML 1.0 cannot carry, or 0.
std::uint32_t first_non_xml_char(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Printable ASCII skips the decoder; control characters and multi-byte sequences go
        // through it.
        if (b >= 0x20 && b < 0x80) {
            ++i;
            continue;
        }
        const std::uint32_t c = next_code_point(text, i);
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                        (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
        if (!ok) {
            return c;
        }
    }
    return 0;
}

// Text content: '&', '<' and '>' as entity references; a carriage return as a character
// reference, since a reader turns a raw one into a line feed.
void append_text(std::string& out, std::string_view text) {
    // Start of the run not yet copied. For "a<b" the '<' at index 1 flushes "a", adds the entity
    // and sets this to 2; the final append copies "b". Scanning bytes is enough, as no byte of a
    // multi-byte UTF-8 sequence equals one of these ASCII characters.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '\r':
                entity = "&#13;";
                break;
            default:
                continue;
        }
        out.append(text, start, i - start);
        out += entity;
        start = i + 1;
    }
    out.append(text, start, std::string_view::npos);
}

class XmlWriter {
public:
    XmlWriter(std::string& out, bool beautify) : out_(out), beautify_(beautify) {}

    // Writes one element and, through recursion, all below it, so stack use grows with the nesting
    // of the value. On false, error_ is set and out_ holds an unfinished document that must not be
    // used.
    bool element(std::string_view name, const json::Value* value, int depth) {
        // Even the one-line form, which writes names as they are, stays UTF-8: a lone surrogate has
        // no form in it.
        if (const std::uint32_t surrogate = detail::lone_surrogate(name)) {
            error_ = "the key \"" + detail::without_lone_surrogates(name) + "\" holds the character " +
                     detail::code_point_name(surrogate) + ", which XML cannot carry";
            return false;
        }
        // Runs after the surrogate check, so the message can quote the name unchanged.
        if (beautify_) {
            if (!is_xml_element_name(name)) {
                error_ = "the key \"" + std::string(name) + "\" is not a valid XML element name";
                return false;
            }
            out_.append(static_cast<std::size_t>(depth) * 2, ' ');
        }
        out_.push_back('<');
        out_ += name;
        if (value->is_object()) {
            const json::Object& object = value->as_object();
            if (object.empty()) {
                return close_empty();
            }
            out_.push_back('>');
            if (beautify_) {
                out_.push_back('\n');
            }
            for (const json::Member& member : object) {
                // The message set by the innermost failing element is passed up untouched.
                if (!element(member.key, &member.value, depth + 1)) {
                    return false;
                }
            }
            if (beautify_) {
                out_.append(static_cast<std::size_t>(depth) * 2, ' ');
            }
        } else {
            // One buffer serves all elements, which works because this branch makes no recursive
            // call that could overwrite it.
            scratch_.clear();
            append_display_text(scratch_, *value);
            // An empty string thus looks the same in the output as an empty object.
            if (scratch_.empty()) {
                return close_empty();
            }
            if (const std::uint32_t surrogate = detail::lone_surrogate(scratch_)) {
                error_ = "the text of \"" + detail::without_lone_surrogates(name) +
                         "\" holds the character " + detail::code_point_name(surrogate) +
                         ", which XML cannot carry";
                return false;
            }
            if (beautify_) {
                if (const std::uint32_t bad = first_non_xml_char(scratch_)) {
                    error_ = "the text of \"" + std::string(name) + "\" holds the character " +
                             detail::code_point_name(bad) + ", which XML cannot carry";
                    return false;
                }
            }
            out_.push_back('>');
            // Escaping comes last, since the checks above must see the original characters.
            append_text(out_, scratch_);
        }
        out_ += "</";
        out_ += name;
        out_.push_back('>');
        if (beautify_) {
            out_.push_back('\n');
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // Ends the line itself, because callers return its result at once and skip the newline at the
    // end of element().
    bool close_empty() {
        out_ += beautify_ ? "/>\n" : " />";
        return true;
    }

    std::string& out_;
    bool beautify_;
    std::string scratch_;
    std::string error_;
};

}  // namespace

bool is_xml_element_name(std::string_view name) {
    // Needed before decoding, which reads the first byte without a bounds check.
    if (name.empty()) {
        return false;
    }
    std::size_t i = 0;
    if (!is_name_start(next_code_point(name, i))) {
        return false;
    }
    while (i < name.size()) {
        if (!is_name_char(next_code_point(name, i))) {
            return false;
        }
    }
    return true;
}

ExportResult dict_to_xml(const json::Value& value, bool beautify) {
    if (!value.is_object()) {
        return ExportResult::failure("XML export needs an object at the top of the document");
    }
    std::string out;
    if (beautify) {
        // No encoding is named; an XML reader then assumes UTF-8.
        out += "<?xml version=\"1.0\"?>\n";
    }
    XmlWriter writer(out, beautify);
    if (!writer.element("root", &value, 0)) {
        return ExportResult::failure(writer.error());
    }
    return ExportResult::success(std::move(out));
}

}  // namespace morvane::formats
