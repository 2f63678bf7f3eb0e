/*
 * Connects two code editors, a document host and a settings store. Cursor moves lead to a tint of
 * the cursor's row, text changes in the code view set the host's modified flag, and a theme change
 * rebuilds both highlighters. The highlighters arrive through a separate setter, and until then a
 * recolouring does nothing.
 */
#include "editor/editor_glue.h"

#include <QColor>
#include <QList>
#include <QSettings>
#include <QTextEdit>
#include <QTextFormat>

#include "editor/code_editor.h"
#include "editor/json_syntax_highlighter.h"
#include "ui/document_host.h"
#include "ui/settings_keys.h"
#include "ui/theme.h"

namespace morvane {

EditorGlue::EditorGlue(DocumentHost& host, QSettings* settings, CodeEditor* text_editor,
                       CodeEditor* split_text, QObject* parent)
    : QObject(parent), host_(host), settings_(settings), text_editor_(text_editor), split_text_(split_text) {}

void EditorGlue::set_highlighters(JsonSyntaxHighlighter* text_highlighter,
                                  JsonSyntaxHighlighter* split_highlighter) {
    text_highlighter_ = text_highlighter;
    split_highlighter_ = split_highlighter;
}

void EditorGlue::highlight_current_line() {
    const QVariant wanted = settings_->value(settings_keys::highlight_current_line,
                                             settings_keys::default_highlight_current_line);
    // With the setting off this leaves an existing tint in place; set_current_line_tint(false) is
    // what clears it.
    if (!wanted.toBool()) {
        return;
    }
    CodeEditor* editor = host_.view() == ViewKind::Text ? text_editor_ : split_text_;
    if (editor == nullptr) {
        return;
    }
    QList<QTextEdit::ExtraSelection> selections;
    // A read-only editor gets the empty list, which removes the tint it may still carry.
    if (!editor->isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(current_theme_is_light() ? QColor(0xE0, 0xE0, 0xE0)
                                                                : QColor(0x40, 0x40, 0x40));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = editor->textCursor();
        // Without a selection the format covers just the cursor's row; the copy keeps the user's
        // own selection intact.
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    editor->setExtraSelections(selections);
    emit current_line_highlighted();
}

void EditorGlue::on_text_changed() {
    if (host_.view() != ViewKind::Text) {
        return;
    }
    // Every change counts, whether or not the text reads yet: a half-typed edit is still the
    // user's work, and closing or opening another document must ask before it is lost.
    host_.set_modified(true);
}

void EditorGlue::refresh_syntax_highlighting(bool is_light_theme) {
    // Either pointer is null until set_highlighters has supplied it.
    for (JsonSyntaxHighlighter* h : {text_highlighter_, split_highlighter_}) {
        if (h == nullptr) {
            continue;
        }
        h->is_light_theme = is_light_theme;
        h->create_formats();
        h->rehighlight_document();
    }
}

void EditorGlue::set_current_line_tint(bool enabled) {
    for (CodeEditor* editor : {text_editor_, split_text_}) {
        // Disconnecting first keeps repeated calls with true from stacking connections, which
        // would run the slot several times per cursor move.
        disconnect(editor, &QPlainTextEdit::cursorPositionChanged, this, &EditorGlue::highlight_current_line);
        if (enabled) {
            connect(editor, &QPlainTextEdit::cursorPositionChanged, this,
                    &EditorGlue::highlight_current_line);
        } else {
            editor->setExtraSelections({});
        }
    }
}

}  // namespace morvane
