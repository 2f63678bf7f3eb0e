// The format mode of a code editor, as the program uses it: an enum, with the names under which the
// mode is held in the editor's `current_mode` and passed to `change_mode`.
#pragma once

#include "json/writer.h"

#include <QString>
#include <QStringView>

namespace morvane {

namespace editor {

enum class FormatMode {
    Beautify,  // one item per line, indented (the mode at start)
    Minify,    // no white space
};

// "beautify" or "minify".
QString format_mode_name(FormatMode mode);
// The mode a name stands for: "minify" is Minify, any other text the start mode, Beautify.
FormatMode format_mode_from_name(QStringView name);
// The layout the writer gives a text in this mode.
morvane::json::Layout layout_of(FormatMode mode);

}  // namespace editor

}  // namespace morvane
