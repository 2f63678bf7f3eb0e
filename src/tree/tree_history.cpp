/*
 * Records tree edits as undo steps and replays them. A Scope brackets an edit: begin() listens to
 * the model, row notifications become Ops, and the outermost end() turns these into splices for
 * the document's history. An Op takes old values at once but keeps new items as pointers, read at
 * the end. apply() replays splices on the enabled view tree or, in the text view, on the value
 * read from the code. Each splice counts rows as the ones before it left them, so their order must
 * be kept.
 */
#include "tree/tree_history.h"

#include "tree/tree_editing.h"
#include "tree/tree_mapping.h"
#include "ui/document_host.h"
#include "ui/json_text.h"

#include <QAbstractItemModel>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace morvane {

using morvane::json::Object;
using morvane::json::Value;
using morvane::ui::ValueEntry;
using morvane::ui::ValueSplice;

namespace {

QTreeWidgetItem* parent_or_root(QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    return parent != nullptr ? parent : item->treeWidget()->invisibleRootItem();
}

// Positions from the top level down to `item`; empty for the invisible root item.
QList<int> path_to(const QTreeWidgetItem* item) {
    // The third child of the second top-level item gives {1, 2}.
    QList<int> path;
    for (const QTreeWidgetItem* i = item; i != nullptr; i = i->parent()) {
        const QTreeWidgetItem* parent = i->parent();
        if (parent != nullptr) {
            path.prepend(parent->indexOfChild(const_cast<QTreeWidgetItem*>(i)));
        } else if (i->treeWidget() != nullptr && i != i->treeWidget()->invisibleRootItem()) {
            path.prepend(i->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(i)));
        }
    }
    return path;
}

QTreeWidgetItem* item_at(QTreeWidget* tree, const QList<int>& path) {
    QTreeWidgetItem* at = tree->invisibleRootItem();
    for (const int i : path) {
        if (i < 0 || i >= at->childCount()) {
            return nullptr;
        }
        at = at->child(i);
    }
    return at;
}

}  // namespace

TreeHistory::TreeHistory(morvane::ui::DocumentHistory& history, TreeEditing& editing)
    : history_(history), editing_(editing) {
    history_.set_applier(this);
}

TreeHistory::~TreeHistory() {
    // The connected lambdas hold `this` but have the model as their context, so they could outlive
    // this object.
    for (const auto& c : std::as_const(connections_)) {
        QObject::disconnect(c);
    }
    if (history_.applier() == this) {
        history_.set_applier(nullptr);
    }
}

// `watched` is for edits that change an item in place: its old value has to be read before the
// edit. Without a history the scope does nothing.
TreeHistory::Scope::Scope(TreeHistory* history, QTreeWidget* tree, QTreeWidgetItem* watched)
    : history_(history) {
    if (history_ != nullptr) {
        history_->begin(tree);
        if (watched != nullptr) {
            history_->watch(watched);
        }
    }
}

TreeHistory::Scope::~Scope() {
    if (history_ != nullptr) {
        history_->end();
    }
}

ValueEntry TreeHistory::entry_of(const QTreeWidgetItem* item) const {
    return {item->text(0), editing_.mapping().read_item(item)};
}

// The value of a tracked item is read at the end, so a change to it or anywhere below it needs no
// Op of its own.
bool TreeHistory::covered(const QTreeWidgetItem* item) const {
    for (const QTreeWidgetItem* i = item; i != nullptr; i = i->parent()) {
        if (tracked_.contains(i)) {
            return true;
        }
    }
    return false;
}

void TreeHistory::begin(QTreeWidget* tree) {
    // The depth is counted even while a step is being applied, so that each end() finds its
    // begin(); only the outermost scope starts a recording.
    if (depth_++ > 0 || history_.applying()) {
        return;
    }
    if (seal_code_edits) {
        seal_code_edits();
    }
    tree_ = tree;
    ops_.clear();
    tracked_.clear();
    lost_ = false;
    if (tree == nullptr) {
        return;
    }
    QAbstractItemModel* model = tree->model();
    // Removals are caught before they happen, while the items can still be read; insertions
    // afterwards, when the items have their rows. An invalid parent index stands for the top
    // level, hence the fallback to the invisible root.
    connections_.append(QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, model,
                                         [this, tree](const QModelIndex& parent, int first, int last) {
                                             QTreeWidgetItem* p = tree->itemFromIndex(parent);
                                             rows_removing(p != nullptr ? p : tree->invisibleRootItem(),
                                                           first, last);
                                         }));
    connections_.append(QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                                         [this, tree](const QModelIndex& parent, int first, int last) {
                                             QTreeWidgetItem* p = tree->itemFromIndex(parent);
                                             rows_inserted(p != nullptr ? p : tree->invisibleRootItem(),
                                                           first, last);
                                         }));
    connections_.append(QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                                         [this, tree](const QModelIndex& top_left, const QModelIndex&) {
                                             data_changed(tree->itemFromIndex(top_left));
                                         }));
    connections_.append(
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, model, [this] { lost_ = true; }));
}

// Records the item as replaced by itself: the removed entry holds its value now, the inserted
// pointer gives its value when the scope ends. Must be called before the change.
void TreeHistory::watch(QTreeWidgetItem* item) {
    if (depth_ == 0 || history_.applying() || item == nullptr || item->treeWidget() != tree_ ||
        covered(item)) {
        return;
    }
    QTreeWidgetItem* parent = parent_or_root(item);
    Op op;
    op.parent_path = path_to(parent);
    op.row = parent->indexOfChild(item);
    op.removed.push_back(entry_of(item));
    op.inserted.append(item);
    tracked_.insert(item);
    ops_.push_back(std::move(op));
}

void TreeHistory::rows_removing(QTreeWidgetItem* parent, int first, int last) {
    if (covered(parent)) {
        return;
    }
    // The entries are read now, because the items are gone once the rows are. Removing rows 2 to 3
    // gives one Op with row 2 and two entries.
    Op op;
    op.parent_path = path_to(parent);
    op.row = first;
    for (int i = first; i <= last && i < parent->childCount(); ++i) {
        const QTreeWidgetItem* child = parent->child(i);
        if (tracked_.contains(child)) {
            lost_ = true;  // an item read at the end would be gone by then
        }
        op.removed.push_back(entry_of(child));
    }
    ops_.push_back(std::move(op));
}

void TreeHistory::rows_inserted(QTreeWidgetItem* parent, int first, int last) {
    if (covered(parent)) {
        return;
    }
    Op op;
    op.parent_path = path_to(parent);
    op.row = first;
    for (int i = first; i <= last && i < parent->childCount(); ++i) {
        // Only the pointer is kept, since the item may still be changed before the scope ends;
        // tracking it makes such changes part of this Op.
        op.inserted.append(parent->child(i));
        tracked_.insert(parent->child(i));
    }
    ops_.push_back(std::move(op));
}

// The notification comes after the change, so the old value of an untracked item can no longer be
// read and the step could not be undone.
void TreeHistory::data_changed(QTreeWidgetItem* item) {
    if (item != nullptr && !covered(item)) {
        lost_ = true;
    }
}

void TreeHistory::end() {
    if (depth_ == 0 || --depth_ > 0 || history_.applying()) {
        return;
    }
    for (const auto& c : std::as_const(connections_)) {
        QObject::disconnect(c);
    }
    connections_.clear();
    std::vector<Op> ops = std::move(ops_);
    ops_.clear();
    tracked_.clear();
    if (lost_) {
        // Better no history than one that would put back something else.
        history_.clear();
        return;
    }
    std::vector<ValueSplice> splices;
    for (Op& op : ops) {
        ValueSplice splice;
        splice.parent_path = std::move(op.parent_path);
        splice.row = op.row;
        splice.removed = std::move(op.removed);
        for (const QTreeWidgetItem* item : std::as_const(op.inserted)) {
            splice.inserted.push_back(entry_of(item));
        }
        // Both sides have one entry, so leaving this splice out shifts no rows for the ones after
        // it.
        if (splice.removed.size() == 1 && splice.inserted.size() == 1 &&
            splice.removed[0].key == splice.inserted[0].key &&
            splice.removed[0].value == splice.inserted[0].value) {
            continue;  // changed and changed back (a refused value)
        }
        if (splice.removed.empty() && splice.inserted.empty()) {
            continue;
        }
        splices.push_back(std::move(splice));
    }
    history_.push_splices(std::move(splices));
}

bool TreeHistory::apply_to_tree(QTreeWidget* tree, const std::vector<ValueSplice>& splices, bool forward) {
    bool ok = true;
    QTreeWidgetItem* shown = nullptr;
    editing_.quietly(tree, [&] {
        // Undo is the same exchange with the sides swapped. A splice with one removed and three
        // inserted entries takes one and puts three going forward, and takes three and puts one
        // going back.
        const auto apply_one = [&](const ValueSplice& s, const std::vector<ValueEntry>& take,
                                   const std::vector<ValueEntry>& put) {
            QTreeWidgetItem* parent = item_at(tree, s.parent_path);
            const int count = static_cast<int>(take.size());
            // Tested before the first item is taken, so a splice that does not fit leaves its
            // parent as it was.
            if (parent == nullptr || s.row < 0 || s.row + count > parent->childCount()) {
                return false;
            }
            // takeChild closes the gap, so the next item to go is again at the same row.
            for (int i = 0; i < count; ++i) {
                delete parent->takeChild(s.row);
            }
            QList<QTreeWidgetItem*> items;
            for (const ValueEntry& entry : put) {
                // Each entry is wrapped in an object of its own, so two entries can never meet
                // under one key.
                Object holder;
                holder.set(entry.key.toStdString(), entry.value);
                const QList<QTreeWidgetItem*> made = editing_.mapping().make_items(Value(std::move(holder)));
                for (QTreeWidgetItem* item : made) {
                    item->setText(0, entry.key);
                    items.append(item);
                }
            }
            if (!items.isEmpty()) {
                parent->insertChildren(s.row, items);
                shown = items.first();
            } else {
                // After a pure removal the item that moved up is shown, else the container. If row
                // 4 went and four children are left, row 4 is not below the count and the parent
                // is taken.
                shown = s.row < parent->childCount()
                            ? parent->child(s.row)
                            : (parent != tree->invisibleRootItem() ? parent : nullptr);
            }
            return true;
        };
        if (forward) {
            for (const ValueSplice& s : splices) {
                if (!(ok = apply_one(s, s.removed, s.inserted))) {
                    return;
                }
            }
        } else {
            // The last splice was made on rows as the earlier ones left them, so it has to be
            // undone first.
            for (auto it = splices.rbegin(); it != splices.rend(); ++it) {
                if (!(ok = apply_one(*it, it->inserted, it->removed))) {
                    return;
                }
            }
        }
    });
    if (shown != nullptr) {
        for (QTreeWidgetItem* p = shown->parent(); p != nullptr; p = p->parent()) {
            p->setExpanded(true);
        }
        tree->setCurrentItem(shown);
        tree->scrollToItem(shown);
    }
    // Runs after quietly(), once for all splices, and also when a splice did not fit.
    editing_.after_edit(tree);
    return ok;
}

bool TreeHistory::apply(const std::vector<ValueSplice>& splices, bool forward) {
    DocumentHost& host = editing_.host();
    QTreeWidget* tree = host.view_tree();
    if (tree != nullptr && tree->isEnabled()) {
        return apply_to_tree(tree, splices, forward);
    }
    if (host.view() == ViewKind::Text && read_code_view && show_in_code_view) {
        std::optional<Value> value = read_code_view();
        if (!value || !morvane::ui::apply_splices(*value, splices, forward)) {
            return false;
        }
        // Must come before set_document, which is given the value by move.
        show_in_code_view(*value);
        host.set_document(std::move(*value));
        return true;
    }
    return false;
}

}  // namespace morvane
