// The window's side of its two code editors: the current-line tint in the editor of the current
// view, marking the document modified on code-view edits, and recolouring both highlighters.
#pragma once

#include <QObject>

class QSettings;

namespace morvane {

class CodeEditor;
class DocumentHost;
class JsonSyntaxHighlighter;

class EditorGlue : public QObject {
    Q_OBJECT
public:
    EditorGlue(DocumentHost& host, QSettings* settings, CodeEditor* text_editor, CodeEditor* split_text,
               QObject* parent = nullptr);

    void set_highlighters(JsonSyntaxHighlighter* text_highlighter, JsonSyntaxHighlighter* split_highlighter);

    // Tints the cursor's line in the editor of the current view (code view, else the split pane).
    void highlight_current_line();
    // A code-view edit that leaves readable JSON marks the document modified.
    void on_text_changed();
    // Recolours both highlighters for the theme and re-applies them to their whole documents.
    void refresh_syntax_highlighting(bool is_light_theme);
    // Connects (once) or disconnects the cursor-row tint of both editors.
    void set_current_line_tint(bool enabled);

signals:
    // The current-line tint ran.
    void current_line_highlighted();

private:
    DocumentHost& host_;
    QSettings* settings_;
    CodeEditor* text_editor_;
    CodeEditor* split_text_;
    JsonSyntaxHighlighter* text_highlighter_ = nullptr;
    JsonSyntaxHighlighter* split_highlighter_ = nullptr;
};

}  // namespace morvane
