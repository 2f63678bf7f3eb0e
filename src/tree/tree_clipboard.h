// Copy, cut, paste and delete of tree items through the system clipboard. The clipboard holds one
// JSON object in the beautified form: one member per copied item, its key text and its reading.
#pragma once

class QTreeWidget;

namespace morvane {

class TreeEditing;

class TreeClipboard {
public:
    explicit TreeClipboard(TreeEditing& editing) : editing_(editing) {}

    // Puts the selected items of `tree` on the clipboard; nothing without a selection.
    void copy_items(QTreeWidget* tree);
    // Copies the selected items, then deletes them after the question.
    void cut_items(QTreeWidget* tree);
    // Adds the members of the JSON object on the clipboard as new items under the current item of
    // `tree` (or at its top level), or says why it cannot.
    void paste_items(QTreeWidget* tree);
    // Deletes the selected items of `tree` once the user confirms.
    void delete_items(QTreeWidget* tree);

private:
    TreeEditing& editing_;
};

}  // namespace morvane
