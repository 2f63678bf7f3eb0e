// XML export: an element "root" holding one element per key, named by the key; nested objects
// become nested elements, every other value the element's display text.
#pragma once

#include "formats/export_text.h"

#include <string>
#include <string_view>

namespace morvane::formats {

// Writes the element tree of an object. On one line (no declaration, "<a />" for an empty
// element), names written exactly as the keys are, whether or not they are XML names. Beautified:
// an XML declaration, one element per line indented by 2 spaces, text-only elements on one line,
// "<a/>" for an empty one; a key that is not an XML element name, or a text holding a character
// XML cannot carry, fails instead. Fails when the value is not an object.
ExportResult dict_to_xml(const json::Value& value, bool beautify);

// An XML 1.0 Name without ':' (a name with a prefix would need a namespace declaration).
bool is_xml_element_name(std::string_view name);

}  // namespace morvane::formats
