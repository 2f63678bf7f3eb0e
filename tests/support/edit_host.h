// A document host for tests of the tree editing without a window: the document value, the modified
// flag, the view with its tree, and a real parent widget for dialogs and message boxes.
#pragma once

#include <QMessageBox>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

#include "support/bare_trees.h"
#include "tree/tree_editing.h"
#include "ui/document_host.h"

namespace morvane {

namespace test {

class EditHost : public DocumentHost {
public:
    json::Value& document() override { return data; }
    void set_document(json::Value value) override {
        data = std::move(value);
        ++documents_set;
    }
    bool is_modified() const override { return modified; }
    void set_modified(bool m = true) override { modified = m; }
    ViewKind view() const override { return current_view; }
    QTreeWidget* view_tree() const override { return view_tree_widget; }
    CodeEditor* view_code_editor() const override { return nullptr; }
    QWidget* dialog_parent() override { return &parent; }
    void show_error(const QString& text) override {
        QMessageBox::critical(&parent, QStringLiteral("Error"), text);
    }

    json::Value data;
    bool modified = false;
    int documents_set = 0;
    ViewKind current_view = ViewKind::Tree;
    QTreeWidget* view_tree_widget = nullptr;
    QWidget parent;
};

// Bare trees with a tree editing over them: `tree` is the main tree, `split_tree` stands for the
// split tree, whose refreshes are counted instead of writing a code pane.
struct EditingFixture {
    EditingFixture() {
        host.view_tree_widget = trees.tree;
        SplitTreeLink link;
        link.tree = trees.split_tree;
        link.refresh_text = [this] {
            ++split_refreshes;
            host.data = trees.mapping.read(trees.split_tree);
            host.modified = true;
        };
        link.without_refresh = [this](const std::function<void()>& change) {
            ++quiet_changes;
            change();
        };
        editing = std::make_unique<TreeEditing>(host, trees.mapping, trees.tree, std::move(link));
        for (QTreeWidget* t : {trees.tree, trees.split_tree}) {
            t->setColumnCount(2);
            QObject::connect(t, &QTreeWidget::itemChanged, editing.get(), &TreeEditing::handle_item_changed);
            QObject::connect(t, &QTreeWidget::itemClicked, editing.get(), &TreeEditing::handle_tree_click);
            QObject::connect(t, &QTreeWidget::itemDoubleClicked, editing.get(), &TreeEditing::edit_item);
            QObject::connect(t, &QTreeWidget::itemDoubleClicked, editing.get(),
                             &TreeEditing::handle_tree_double_click);
            t->setSelectionMode(QAbstractItemView::ExtendedSelection);
            t->setDragDropMode(QAbstractItemView::InternalMove);
            editing->route_events(t);
        }
    }

    BareTrees trees;
    EditHost host;
    std::unique_ptr<TreeEditing> editing;
    int split_refreshes = 0;
    int quiet_changes = 0;
};

}  // namespace test

}  // namespace morvane
