// Indentation as the code editor keeps it while typing: a new line starts where the line before it
// did, one level deeper after an opening bracket, and a closing bracket typed on a blank line moves
// it one level back.
#pragma once

#include <QString>
#include <QStringView>

namespace morvane {

namespace editor {

// What Enter puts in at `column` of `line`: a line feed and the line's indentation, plus `unit`
// when the last thing before the cursor is an opening bracket outside strings.
QString line_break_for(QStringView line, qsizetype column, QStringView unit);

// How many characters before the cursor a closing bracket typed now takes back: one level of
// indentation when the line is blank up to the cursor (a tab, or up to `unit`'s width of spaces),
// otherwise none.
qsizetype outdent_before_closing(QStringView before_cursor, QStringView unit);

}  // namespace editor

}  // namespace morvane
