// The find and replace dialog: plain-text search in the code editor of the current view, with
// wrap-around, case and whole-word options, single replacement and Replace All.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QString>
#include <QTextDocument>
#include <functional>
#include <utility>
#include <vector>

class QPlainTextEdit;

namespace morvane {

class CodeEditor;

namespace editor {

// A span of document positions [start, end).
struct TextSpan {
    int start = 0;
    int end = 0;
    bool operator==(const TextSpan&) const = default;
};

// The matches that replacing `needle` by `replacement` one occurrence after the other would
// replace, searching each time with QTextDocument::find from the end of the previous replacement:
// `raw_text` is the document's raw text (paragraph separators between blocks), spans are
// positions in it before any replacement. Matches never cross a block; a whole-word match is
// judged against the text as earlier replacements have left it. An empty needle matches nothing.
std::vector<TextSpan> plan_replacements(const QString& raw_text, const QString& needle,
                                        const QString& replacement, QTextDocument::FindFlags flags);

// Replaces every occurrence of `needle` in `editor` by `replacement` from the start of the
// document, as plan_replacements() finds them, in one edit block: one undo step, and one
// textChanged for the whole operation. The editor's cursor is left where its text has moved.
// Returns the number of replacements.
int replace_all_in(QPlainTextEdit* editor, const QString& needle, const QString& replacement,
                   QTextDocument::FindFlags flags);

}  // namespace editor

class FindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    // The code editor the actions work on, or nullptr (tree and diagram views): then they do nothing.
    using EditorProvider = std::function<CodeEditor*()>;

    // `target_editor` is asked before every action; `mark_modified` marks the document modified
    // after a replacement.
    FindReplaceDialog(EditorProvider target_editor, std::function<void()> mark_modified,
                      QWidget* parent = nullptr);

    // The editor a view searches: the code view's editor for "text", the split view's code pane for
    // "split", none for any other view.

    void find_text(bool backward = false);
    void replace_text();
    void replace_all();

    QLineEdit* find_input = nullptr;
    QLineEdit* replace_input = nullptr;
    QCheckBox* case_sensitive = nullptr;
    QCheckBox* whole_word = nullptr;
    QPushButton* find_next_button = nullptr;
    QPushButton* find_previous_button = nullptr;
    QPushButton* replace_button = nullptr;
    QPushButton* replace_all_button = nullptr;
    QShortcut* find_next_shortcut = nullptr;
    QShortcut* find_previous_shortcut = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextDocument::FindFlags search_flags() const;
    // The editor's own find with the dialog's flags; true when a match is now selected.
    bool find_once(CodeEditor* editor, bool backward);

    EditorProvider target_editor_;
    std::function<void()> mark_modified_;
};

}  // namespace morvane
