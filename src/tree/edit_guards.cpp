/*
 * Answers, before an edit is made, whether it would repeat a key or go too deep; the items are
 * read and never changed here. The key checks list the keys a container would hold after the edit
 * and look for the first repeat, with a rename treated as one item leaving and one key arriving.
 * The depth check adds the containers down to the target to those inside what is put there. The
 * checks return their result without showing anything, so the caller has to stop the edit and call
 * the message functions.
 */
#include "tree/edit_guards.h"

#include "json/reader.h"
#include "tree/tree_mapping.h"

#include <QHash>
#include <QMessageBox>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <vector>

namespace morvane {

using morvane::json::Value;

namespace tree {

namespace {

// The invisible root item carries no type, so the tree's kRootIsArrayProperty answers for it. An
// unset property gives false, which leaves the decision to the keys in first_repeat.
bool recorded_as_object(const QTreeWidgetItem* parent) {
    const QTreeWidget* tree = parent->treeWidget();
    if (parent->parent() == nullptr && tree != nullptr && parent == tree->invisibleRootItem()) {
        const QVariant from_array = tree->property(kRootIsArrayProperty);
        return from_array.isValid() && !from_array.toBool();
    }
    return item_type(parent) == ValueType::Object;
}

// With `object` false the keys decide: "0", "1", "1" pass as an array, while "0", "a", "a" return
// "a". With `object` true, "1", "1" return "1", since whole numbers are then ordinary member
// names.
std::optional<QString> first_repeat(const QStringList& keys, bool object) {
    if (!object) {
        bool all_whole = true;
        for (const QString& key : keys) {
            if (!key_is_whole_number(key)) {
                all_whole = false;
                break;
            }
        }
        if (all_whole) {
            return std::nullopt;  // an array: its keys are positions, not member names
        }
    }
    QSet<QString> seen;
    seen.reserve(keys.size());
    for (const QString& key : keys) {
        if (seen.contains(key)) {
            return key;
        }
        seen.insert(key);
    }
    return std::nullopt;
}

}  // namespace

// Items in `leaving` are matched by pointer, not by key. With children a and b, b leaving and a
// arriving, the list is a, a and the result is "a". Repeats within `arriving` are found as well.
std::optional<QString> repeated_key(const QTreeWidgetItem* parent, const QStringList& arriving,
                                    const QList<const QTreeWidgetItem*>& leaving) {
    QStringList keys;
    keys.reserve(parent->childCount() + arriving.size());
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* child = parent->child(i);
        if (!leaving.contains(child)) {
            keys.append(child->text(0));
        }
    }
    keys.append(arriving);
    return first_repeat(keys, recorded_as_object(parent));
}

// Because the item itself leaves, renaming it to its present key is no repeat. Qt gives a
// top-level item no parent, hence the step to the invisible root item.
std::optional<QString> repeated_key_on_rename(const QTreeWidgetItem* item, const QString& key) {
    const QTreeWidgetItem* parent = item->parent();
    if (parent == nullptr) {
        const QTreeWidget* tree = item->treeWidget();
        if (tree == nullptr) {
            return std::nullopt;
        }
        parent = tree->invisibleRootItem();
    }
    return repeated_key(parent, {key}, {item});
}

// The count starts at 1 for the root container, which the parent() chain never reaches: a
// top-level item gives 2, its child 3.
int nesting_at(const QTreeWidgetItem* parent) {
    const QTreeWidget* tree = parent->treeWidget();
    if (tree != nullptr && parent == tree->invisibleRootItem()) {
        return 1;  // the root container
    }
    int nesting = 1;
    for (const QTreeWidgetItem* p = parent; p != nullptr; p = p->parent()) {
        ++nesting;
    }
    return nesting;
}

int nesting_of(const Value& value) {
    // Iterative, so that a value deeper than any limit is measured without deep recursion.
    const int cap = static_cast<int>(json::kMaxDepth) + 2;
    int deepest = 0;
    std::vector<std::pair<const Value*, int>> stack{{&value, 0}};
    while (!stack.empty()) {
        const auto [v, depth] = stack.back();
        stack.pop_back();
        if (!v->is_container()) {
            continue;
        }
        const int here = depth + 1;
        deepest = std::max(deepest, here);
        // Going deeper cannot change the verdict: nesting_at is at least 1, so a value of this
        // depth already fails fits_nesting.
        if (here >= cap) {
            continue;
        }
        if (v->is_array()) {
            for (const Value& element : v->as_array()) {
                if (element.is_container()) {
                    stack.emplace_back(&element, here);
                }
            }
        } else {
            for (const auto& member : v->as_object()) {
                if (member.value.is_container()) {
                    stack.emplace_back(&member.value, here);
                }
            }
        }
    }
    return deepest;
}

int nesting_of(const QTreeWidgetItem* item) {
    int deepest = 0;
    std::vector<std::pair<const QTreeWidgetItem*, int>> stack{{item, 0}};
    while (!stack.empty()) {
        const auto [i, depth] = stack.back();
        stack.pop_back();
        // Children make an item a container whatever its type says; without children it needs a
        // container type and an empty value column.
        const bool container =
            i->childCount() > 0 || (i->text(1).isEmpty() && is_container_type(item_type(i)));
        if (!container) {
            continue;
        }
        deepest = std::max(deepest, depth + 1);
        for (int c = 0; c < i->childCount(); ++c) {
            stack.emplace_back(i->child(c), depth + 1);
        }
    }
    return deepest;
}

// The limit itself is still allowed, and a scalar adds 0.
bool fits_nesting(const QTreeWidgetItem* parent, int nesting) {
    return nesting_at(parent) + nesting <= static_cast<int>(json::kMaxDepth);
}

void show_repeated_key(QWidget* parent, const QString& key) {
    QMessageBox::warning(parent, QStringLiteral("Duplicate Key"),
                         QStringLiteral("This object already has a member with the key \"%1\".\n"
                                        "Rename one of them first: an object keeps one value per key.")
                             .arg(key));
}

void show_too_deep(QWidget* parent) {
    QMessageBox::warning(parent, QStringLiteral("Nesting Too Deep"),
                         QStringLiteral("This change would nest the document more than %1 levels deep, "
                                        "and a document that deep could not be opened again.")
                             .arg(json::kMaxDepth));
}

}  // namespace tree

}  // namespace morvane
