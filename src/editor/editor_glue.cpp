// The main window's side of the code editors: the current-line tint, reacting to edits in the code
// view, and re-colouring both editors after a theme change.
#include <QColor>
#include <QList>
#include <QTextEdit>
#include <QTextFormat>

#include "app/morvane.h"
#include "editor/code_editor.h"
#include "editor/json_syntax_highlighter.h"
#include "settings/settings_keys.h"

void Morvane::highlight_current_line() {
    if (!settings->value(settings_keys::highlight_current_line, true).toBool()) {
        return;
    }
    CodeEditor* editor = current_view == QLatin1String("text") ? text_editor : split_text;
    if (editor == nullptr) {
        return;
    }
    QList<QTextEdit::ExtraSelection> selections;
    if (!editor->isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(get_system_theme() ? QColor(0xE0, 0xE0, 0xE0)
                                                          : QColor(0x40, 0x40, 0x40));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = editor->textCursor();
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    editor->setExtraSelections(selections);
}

void Morvane::on_text_changed() {
    if (current_view != QLatin1String("text")) {
        return;
    }
    if (text_editor->text_reads_as_json(text_editor->document_text())) {
        set_modified(true);
    }
}

void Morvane::refresh_syntax_highlighting() {
    for (JsonSyntaxHighlighter* h : {highlighter, split_highlighter}) {
        if (h == nullptr) {
            continue;
        }
        h->is_light_theme = is_light_theme;
        h->create_formats();
        h->rehighlight_document();
    }
}
