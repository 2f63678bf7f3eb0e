/*
 * Turns a tree item into path text on the clipboard, and typed path text back into a selected item
 * scrolled into view. go_to_path runs GoToPathDialog modally with its own handler on the Go
 * button: the text is parsed into steps, the steps are looked up in the tree, and a hit closes the
 * dialog. The item found then goes to reveal_item.
 */
#include "tree/path_navigation.h"

#include "tree/tree_paths.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace morvane {

GoToPathDialog::GoToPathDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Go to Path"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("JSONPath ($['a'][0]) or JSON Pointer (/a/0):")));
    path_edit = new QLineEdit();
    path_edit->setObjectName(QStringLiteral("path_edit"));
    layout->addWidget(path_edit);
    error_label = new QLabel();
    error_label->setObjectName(QStringLiteral("error_label"));
    error_label->setStyleSheet(QStringLiteral("color: #e74c3c;"));
    error_label->hide();
    layout->addWidget(error_label);
    // This row has no parent until addLayout below hands it, and the buttons in it, to the dialog.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    ok_button = new QPushButton(QStringLiteral("Go"));
    ok_button->setDefault(true);
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    // go_to_path cuts exactly this connection by its signal and slot; connected through a lambda
    // instead, it would survive and close the dialog on a bad path.
    connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, sizeHint().height());
}

namespace tree {

// A null item leaves the clipboard as it was.
void copy_json_path(const QTreeWidgetItem* item) {
    if (item != nullptr) {
        QGuiApplication::clipboard()->setText(json_path_of(item));
    }
}

void copy_json_pointer(const QTreeWidgetItem* item) {
    if (item != nullptr) {
        QGuiApplication::clipboard()->setText(json_pointer_of(item));
    }
}

void reveal_item(QTreeWidgetItem* item) {
    QTreeWidget* tree = item != nullptr ? item->treeWidget() : nullptr;
    if (tree == nullptr) {
        return;
    }
    // Only the ancestors are opened; the item's own expanded state stays.
    for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) {
        p->setExpanded(true);
    }
    tree->clearSelection();
    tree->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    tree->scrollToItem(item);
}

QTreeWidgetItem* go_to_path(QTreeWidget* tree, QWidget* dialog_parent) {
    if (tree == nullptr) {
        return nullptr;
    }
    GoToPathDialog dialog(dialog_parent);
    if (QTreeWidgetItem* current = tree->currentItem()) {
        dialog.path_edit->setText(json_path_of(current));
        dialog.path_edit->selectAll();
    }
    QTreeWidgetItem* found = nullptr;
    // The dialog stays open until a path names an item, or the user cancels.
    QObject::disconnect(dialog.ok_button, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Enter arrives here too, since Go is the default button. Capturing locals by reference works
    // because exec() below returns before they go out of scope.
    QObject::connect(dialog.ok_button, &QPushButton::clicked, &dialog, [&] {
        QString error;
        const auto steps = parse_path(dialog.path_edit->text(), &error);
        if (!steps) {
            dialog.error_label->setText(QStringLiteral("Not a path: ") + error);
            dialog.error_label->show();
            return;
        }
        // After a miss `found` is null again, so a later Cancel returns nullptr and leaves the
        // selection alone.
        found = item_at_path(tree, *steps);
        if (found == nullptr) {
            dialog.error_label->setText(QStringLiteral("No item at this path"));
            dialog.error_label->show();
            return;
        }
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted || found == nullptr) {
        return nullptr;
    }
    reveal_item(found);
    return found;
}

}  // namespace tree

}  // namespace morvane
