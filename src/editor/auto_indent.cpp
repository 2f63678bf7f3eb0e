/*
 * Works out indentation edits from the text alone and returns them as a string to insert or a
 * count to remove, leaving the change itself to the caller. Only spaces and tabs count as
 * indentation.
 */
#include "editor/auto_indent.h"

#include "editor/bracket_match.h"

#include <algorithm>

namespace morvane {

namespace editor {

namespace {

bool is_indent_char(QChar c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

QString line_break_for(QStringView line, qsizetype column, QStringView unit) {
    const QStringView before_cursor = line.first(std::clamp<qsizetype>(column, 0, line.size()));
    qsizetype indent = 0;
    while (indent < before_cursor.size() && is_indent_char(before_cursor[indent])) {
        ++indent;
    }
    QString inserted = QStringLiteral("\n");
    inserted += before_cursor.first(indent);
    qsizetype last = before_cursor.size() - 1;
    // Blanks after the bracket do not hide it: in `[  ` with the cursor at column 3, `last` ends
    // on 0.
    while (last >= 0 && is_indent_char(before_cursor[last])) {
        --last;
    }
    if (last >= 0 && is_opening_bracket(before_cursor[last]) && outside_strings(line, last)) {
        inserted += unit;
    }
    return inserted;
}

qsizetype outdent_before_closing(QStringView before_cursor, QStringView unit) {
    if (before_cursor.isEmpty()) {
        return 0;
    }
    for (const QChar c : before_cursor) {
        if (!is_indent_char(c)) {
            return 0;
        }
    }
    if (before_cursor.back() == u'\t') {
        return 1;
    }
    // The floor of one lets an empty unit still take back a space; a four-space unit after six
    // spaces gives 4.
    const qsizetype width = unit == u"\t" ? 4 : std::max<qsizetype>(unit.size(), 1);
    qsizetype spaces = 0;
    while (spaces < before_cursor.size() && spaces < width &&
           before_cursor[before_cursor.size() - 1 - spaces] == u' ') {
        ++spaces;
    }
    return spaces;
}

}  // namespace editor

}  // namespace morvane
