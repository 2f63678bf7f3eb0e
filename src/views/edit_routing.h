// The Edit menu's Undo, Redo, Cut, Copy, Paste and Delete, routed to the view the user works in: the
// code editor of the code view, the tree of the tree view; in the split view the code pane for Undo
// and Redo, and for the others whichever pane has the focus. On the home page they do nothing.
#pragma once

#include <functional>

class QTreeWidget;
class QWidget;

namespace morvane {

class TreeClipboard;
class UndoHistory;

namespace views {

class DocumentViews;

class EditRouting {
public:
    // `focus` gives the window's focus widget.
    EditRouting(const DocumentViews& views, UndoHistory& undo, TreeClipboard& clipboard,
                std::function<QWidget*()> focus);

    // The tree that Cut, Copy, Paste and Delete act on: the main tree in the tree view, the split
    // tree in the split view while its code pane does not have the focus; nullptr otherwise.
    QTreeWidget* clipboard_tree() const;

    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void remove();

private:
    const DocumentViews& views_;
    UndoHistory& undo_;
    TreeClipboard& clipboard_;
    std::function<QWidget*()> focus_;
};

}  // namespace views

}  // namespace morvane
