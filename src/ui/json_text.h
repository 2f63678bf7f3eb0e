// The one bridge between the document's UTF-8 strings and Qt's UTF-16 texts, and between JSON text
// and the texts of the code editors.
#pragma once

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace morvane {

namespace ui {

// A document string as a QString. A lone surrogate (a "\ud800" escape read from JSON, kept in the
// string as its three-byte form) becomes that one UTF-16 code unit, not three replacement
// characters.
QString to_qstring(std::string_view utf8);
// A QString as a document string; a lone surrogate code unit is kept in the same three-byte form.
std::string to_utf8(QStringView text);
// The same into `out` (replacing its content), which keeps its buffer from one call to the next.
void to_utf8(QStringView text, std::string& out);

// Unicode white space trimmed from both ends.
QStringView trimmed(QStringView text);

}  // namespace ui

// Reads an editor's text (UTF-16) with the JSON reader.
morvane::json::ParseResult read_json_text(const QString& text);

// The JSON text of `value` to load into a code editor. A text document cannot hold a raw line or
// paragraph separator (U+2028, U+2029) or a frame mark (U+FDD0, U+FDD1) inside a line, so inside
// strings they are written as escapes such as \u2028, which read back as the same characters;
// everything else is the writer's text.
QString json_text_for_editor(const morvane::json::Value& value,
                             morvane::json::Layout layout = morvane::json::Layout::Beautified);
// The same for text the writer has already written (all of it or a part, such as a member written
// at its depth).
QString editor_text_of_written(const std::string& written);

}  // namespace morvane
