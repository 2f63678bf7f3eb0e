// The document's undo history with everything that records into it and applies it: the edits of
// both trees and of both code editors. One per window; the views it reaches are handed over here.
#pragma once

#include "ui/document_history.h"

#include <QObject>
#include <memory>

namespace morvane {

class CodeEditor;
class DocumentHost;
class TextHistory;
class TreeEditing;
class TreeHistory;

class UndoHistory : public QObject {
    Q_OBJECT
public:
    UndoHistory(DocumentHost& host, TreeEditing& editing, CodeEditor* text_editor, CodeEditor* split_text,
                QObject* parent = nullptr);
    ~UndoHistory() override;

    // Undo and redo in the view the user works in (nothing in the diagram or on the home page).
    void undo();
    void redo();
    // Code edits still kept as text in the editor of the current view become a value step (before
    // the view is left).
    void seal_code_edits();
    // Open, new, revert, close: the history starts afresh.
    void clear();
    // The document was saved as it stands.
    void mark_saved();

    morvane::ui::DocumentHistory& history() { return history_; }

private:
    DocumentHost& host_;
    morvane::ui::DocumentHistory history_;
    std::unique_ptr<TreeHistory> tree_history_;
    TextHistory* text_history_ = nullptr;
    TextHistory* split_history_ = nullptr;
};

}  // namespace morvane
