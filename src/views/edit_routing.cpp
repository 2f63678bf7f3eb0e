/*
 * Sends each Edit menu command to the undo history, the tree clipboard or a code editor. Undo and
 * redo depend only on whether a document is shown. The other four ask clipboard_tree() first and
 * turn to the code editor of the current view when it gives nullptr. The target is worked out anew
 * at every call, so a change of view or focus needs no notice here.
 */
#include "views/edit_routing.h"

#include <QTextCursor>
#include <QTreeWidget>

#include "editor/code_editor.h"
#include "split/undo_history.h"
#include "tree/tree_clipboard.h"
#include "views/document_views.h"

namespace morvane {

namespace views {

EditRouting::EditRouting(const DocumentViews& views, UndoHistory& undo, TreeClipboard& clipboard,
                         std::function<QWidget*()> focus)
    : views_(views), undo_(undo), clipboard_(clipboard), focus_(std::move(focus)) {}

QTreeWidget* EditRouting::clipboard_tree() const {
    if (!views_.document_shown()) {
        return nullptr;
    }
    if (views_.current == ViewKind::Tree) {
        return views_.pages().tree;
    }
    // Whatever has the focus other than the code pane counts as the tree, so with no focus widget
    // at all the split tree is still the target.
    if (views_.current == ViewKind::Split && focus_() != views_.pages().split_text) {
        return views_.pages().split_tree;
    }
    return nullptr;
}

void EditRouting::undo() {
    if (views_.document_shown()) {
        undo_.undo();
    }
}

void EditRouting::redo() {
    if (views_.document_shown()) {
        undo_.redo();
    }
}

void EditRouting::cut() {
    if (!views_.document_shown()) {
        return;  // the home page holds no document to edit
    }
    if (QTreeWidget* t = clipboard_tree()) {
        clipboard_.cut_items(t);
    } else if (CodeEditor* editor = views_.code_editor_of(views_.current)) {
        editor->cut();
    }
}

void EditRouting::copy() {
    if (QTreeWidget* t = clipboard_tree()) {
        clipboard_.copy_items(t);
    } else if (CodeEditor* editor = views_.code_editor_of(views_.current)) {
        editor->copy();
    }
}

void EditRouting::paste() {
    if (!views_.document_shown()) {
        return;  // nothing to paste into on the home page
    }
    if (QTreeWidget* t = clipboard_tree()) {
        clipboard_.paste_items(t);
    } else if (CodeEditor* editor = views_.code_editor_of(views_.current)) {
        editor->paste();
    }
}

void EditRouting::remove() {
    if (!views_.document_shown()) {
        return;  // the home page holds no document to edit
    }
    if (QTreeWidget* t = clipboard_tree()) {
        clipboard_.delete_items(t);
    } else if (CodeEditor* editor = views_.code_editor_of(views_.current)) {
        // Removing through the cursor leaves the system clipboard untouched, unlike cut(), and
        // changes nothing when no text is selected.
        editor->textCursor().removeSelectedText();
    }
}

}  // namespace views

}  // namespace morvane
