/*
 * Joins three recorders to one history_: one for tree edits and one for each of the two code
 * editors, so undo() and redo() step through a single shared sequence. The tree recorder also
 * receives callbacks through which it can seal pending code edits and read or replace the text
 * editor's content. DocumentHost supplies the current view, which decides whether a step is
 * allowed and which editor is sealed.
 */
#include "split/undo_history.h"

#include "editor/code_editor.h"
#include "editor/text_history.h"
#include "tree/tree_editing.h"
#include "tree/tree_history.h"
#include "ui/document_host.h"
#include "ui/json_text.h"

namespace morvane {

UndoHistory::UndoHistory(DocumentHost& host, TreeEditing& editing, CodeEditor* text_editor,
                         CodeEditor* split_text, QObject* parent)
    : QObject(parent), host_(host), history_(this) {
    tree_history_ = std::make_unique<TreeHistory>(history_, editing);
    editing.set_history(tree_history_.get());
    text_history_ = new TextHistory(history_, text_editor, this);
    split_history_ = new TextHistory(history_, split_text, this);
    tree_history_->seal_code_edits = [this] { seal_code_edits(); };
    // Text that does not parse gives nullopt, which stays distinct from a JSON null that was read
    // successfully.
    tree_history_->read_code_view = [text_editor]() -> std::optional<morvane::json::Value> {
        auto result = read_json_text(text_editor->document_text());
        if (!result.ok()) {
            return std::nullopt;
        }
        return std::move(*result.value);
    };
    tree_history_->show_in_code_view = [text_editor](const morvane::json::Value& value) {
        text_editor->load_text(
            json_text_for_editor(value, morvane::editor::layout_of(text_editor->format_mode())), true);
    };
    // Undoing back to the saved state clears the modified mark: save, edit, undo ends unmodified.
    history_.set_after_step([this](bool at_saved_state) { host_.set_modified(!at_saved_state); });
}

// Defined here because unique_ptr needs the complete TreeHistory type to delete it.
UndoHistory::~UndoHistory() = default;

void UndoHistory::undo() {
    if (host_.view() == ViewKind::Diagram) {
        return;
    }
    history_.undo();
}

void UndoHistory::redo() {
    if (host_.view() == ViewKind::Diagram) {
        return;
    }
    history_.redo();
}

void UndoHistory::seal_code_edits() {
    switch (host_.view()) {
        case ViewKind::Text:
            text_history_->seal();
            break;
        case ViewKind::Split:
            split_history_->seal();
            break;
        default:
            break;
    }
}

void UndoHistory::clear() {
    history_.clear();
}

void UndoHistory::mark_saved() {
    history_.mark_saved();
}

}  // namespace morvane
