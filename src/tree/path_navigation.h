// Copying where an item stands (JSONPath, JSON Pointer) and going to the item a typed path names.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

// Asks for a JSONPath or a JSON Pointer.
class GoToPathDialog : public QDialog {
    Q_OBJECT
public:
    explicit GoToPathDialog(QWidget* parent = nullptr);

    QLineEdit* path_edit = nullptr;
    QLabel* error_label = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

namespace tree {

// Puts the item's JSONPath (normalized) / JSON Pointer on the clipboard.
void copy_json_path(const QTreeWidgetItem* item);
void copy_json_pointer(const QTreeWidgetItem* item);

// Asks for a path and selects and reveals the item of `tree` it names. A path that does not read,
// or that names no item, is said in the dialog, which stays open. Returns the item gone to.
QTreeWidgetItem* go_to_path(QTreeWidget* tree, QWidget* dialog_parent);

// Selects `item` alone, makes it current and scrolls it into view, expanding its ancestors.
void reveal_item(QTreeWidgetItem* item);

}  // namespace tree

}  // namespace morvane
