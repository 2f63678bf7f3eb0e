// Two bare key/value trees with the tree mapping, its type icons and colour rules, and no window:
// what the tree subsystem is given in the editor, set up for tests.
#pragma once

#include <QTreeWidget>
#include <memory>

#include "tree/colors.h"
#include "tree/tree_mapping.h"

namespace morvane {

namespace test {

struct BareTrees {
    TypeIcons type_icons = load_type_icons();
    ColorRules::Patterns color_patterns = make_color_patterns();
    ColorRules colors{color_patterns};
    TreeMapping mapping{type_icons, colors};
    std::unique_ptr<QTreeWidget> tree_owner = std::make_unique<QTreeWidget>();
    std::unique_ptr<QTreeWidget> split_owner = std::make_unique<QTreeWidget>();
    QTreeWidget* tree = tree_owner.get();
    QTreeWidget* split_tree = split_owner.get();

    QIcon type_icon(const QString& name) const { return icon_of_type(type_icons, name); }
    void populate_tree(const json::Value& value, QTreeWidget* target = nullptr) {
        mapping.fill(target != nullptr ? target : tree, value);
    }
    void populate_tree(const json::Value& value, QTreeWidgetItem* parent) {
        mapping.append_children(parent, value);
    }
    json::Value tree_to_dict(QTreeWidgetItem* item = nullptr, QTreeWidget* tree_widget = nullptr) const {
        if (item != nullptr) {
            return mapping.read_item(item);
        }
        return mapping.read(tree_widget != nullptr ? tree_widget : tree);
    }
    QList<QList<int>> get_expanded_items(QTreeWidget* t) const { return TreeMapping::expanded_paths(t); }
    void restore_expanded_items(QTreeWidget* t, const QList<QList<int>>& paths) const {
        TreeMapping::restore_expanded(t, paths);
    }
};

}  // namespace test

}  // namespace morvane
