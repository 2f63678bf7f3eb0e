/*
 * Records which children of which tree items were changed, inserted or removed since start(), so
 * that a refresh can patch those places alone. The tree model's signals feed the record, and
 * note_changed() can also be called directly. Each touched parent gets one entry, holding its
 * changed children and, once rows come or go, its present child order in terms of the old one.
 * Whatever the record cannot follow ends it through stop(), and nothing more is noted until the
 * next start().
 */
#include "split/tree_change_log.h"

#include <QAbstractItemModel>
#include <QSet>
#include <QTreeWidget>
#include <algorithm>

namespace morvane {

namespace {

// Past these the record is dropped: patching that many places is no cheaper than reading it all.
constexpr std::size_t kMaxParents = 48;
// Counted for each parent separately, not over the whole tree.
constexpr std::size_t kMaxChanged = 256;

// The item itself counts as inside when it is one of the roots.
bool inside(const QTreeWidgetItem* item, const QSet<const QTreeWidgetItem*>& roots) {
    for (const QTreeWidgetItem* i = item; i != nullptr; i = i->parent()) {
        if (roots.contains(i)) {
            return true;
        }
    }
    return false;
}

}  // namespace

TreeChangeLog::TreeChangeLog(QTreeWidget* tree, QObject* parent) : QObject(parent), tree_(tree) {
    QAbstractItemModel* model = tree_->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &TreeChangeLog::rows_inserted);
    // Heard before the removal, while the rows can still be looked up and the items' parent links
    // are whole.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TreeChangeLog::rows_about_to_be_removed);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                data_changed(top_left, bottom_right);
            });
    // Changes announced only as a whole.
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &TreeChangeLog::stop);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &TreeChangeLog::stop);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TreeChangeLog::stop);
    connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, &TreeChangeLog::stop);
    connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, &TreeChangeLog::stop);
}

void TreeChangeLog::start() {
    parents_.clear();
    recording_ = true;
}

void TreeChangeLog::stop() {
    parents_.clear();
    parents_.shrink_to_fit();
    recording_ = false;
}

// Walks up to the invalid index, which stands for the invisible root, then down by row: row 2
// under top-level row 0 is root, child 0, child 2.
QTreeWidgetItem* TreeChangeLog::item_of(const QModelIndex& index) const {
    if (!index.isValid()) {
        return tree_->invisibleRootItem();
    }
    QTreeWidgetItem* parent = item_of(index.parent());
    return parent != nullptr ? parent->child(index.row()) : nullptr;
}

// The pointer returned holds only until parents_ next grows, shrinks or is cleared. Null means the
// recording has just been stopped.
TreeChangeLog::Parent* TreeChangeLog::parent_record(QTreeWidgetItem* item) {
    for (Parent& record : parents_) {
        if (record.item == item) {
            return &record;
        }
    }
    if (parents_.size() >= kMaxParents) {
        stop();
        return nullptr;
    }
    // An old count of -1 means that no row has come or gone yet, so the child order is not
    // tracked.
    parents_.push_back(Parent{item, -1, {}, {}});
    return &parents_.back();
}

// A slot holds either an old row number with no item, or -1 with the inserted item.
void TreeChangeLog::start_slots(Parent& record, int old_count) {
    record.old_count = old_count;
    record.order.resize(static_cast<std::size_t>(old_count));
    for (int i = 0; i < old_count; ++i) {
        record.order[static_cast<std::size_t>(i)] = Slot{i, nullptr};
    }
}

void TreeChangeLog::rows_inserted(const QModelIndex& parent, int first, int last) {
    if (!recording_) {
        return;
    }
    QTreeWidgetItem* item = item_of(parent);
    Parent* record = item != nullptr ? parent_record(item) : nullptr;
    if (record == nullptr) {
        stop();
        return;
    }
    const int count = last - first + 1;
    if (record->old_count < 0) {
        // The rows are already in, so they are subtracted: 5 children after inserting 2 means 3
        // before.
        start_slots(*record, item->childCount() - count);
    }
    if (first < 0 || static_cast<std::size_t>(first) > record->order.size()) {
        stop();
        return;
    }
    std::vector<Slot> added;
    added.reserve(static_cast<std::size_t>(count));
    for (int row = first; row <= last; ++row) {
        added.push_back(Slot{-1, item->child(row)});
    }
    // With the old order 0, 1, 2, an insertion at rows 1 to 2 gives 0, new, new, 1, 2.
    record->order.insert(record->order.begin() + first, added.begin(), added.end());
}

void TreeChangeLog::rows_about_to_be_removed(const QModelIndex& parent, int first, int last) {
    if (!recording_) {
        return;
    }
    QTreeWidgetItem* item = item_of(parent);
    if (item == nullptr || first < 0 || last >= item->childCount()) {
        stop();
        return;
    }
    // Whatever is recorded at or below the removed items goes with them.
    QSet<const QTreeWidgetItem*> removed;
    for (int row = first; row <= last; ++row) {
        removed.insert(item->child(row));
    }
    // The record holds bare pointers, so entries for these items must go before the items do.
    std::erase_if(parents_, [&](const Parent& record) { return inside(record.item, removed); });
    for (Parent& record : parents_) {
        std::erase_if(record.changed,
                      [&](const QTreeWidgetItem* changed) { return inside(changed, removed); });
    }
    // Looked up only after the erasing above, which shifts the entries and would leave an earlier
    // pointer on the wrong one.
    Parent* record = parent_record(item);
    if (record == nullptr) {
        return;
    }
    if (record->old_count < 0) {
        start_slots(*record, item->childCount());
    }
    if (static_cast<std::size_t>(last) >= record->order.size()) {
        stop();
        return;
    }
    // The end is exclusive, hence the + 1: removing rows 1 to 2 from 0, 1, 2, 3 leaves 0, 3.
    record->order.erase(record->order.begin() + first, record->order.begin() + last + 1);
}

void TreeChangeLog::data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right) {
    if (!recording_) {
        return;
    }
    if (!top_left.isValid() || top_left.parent() != bottom_right.parent()) {
        stop();
        return;
    }
    QTreeWidgetItem* parent = item_of(top_left.parent());
    // note_changed() may stop the recording at a limit, which ends the loop too.
    for (int row = top_left.row(); row <= bottom_right.row() && recording_; ++row) {
        QTreeWidgetItem* item = parent != nullptr ? parent->child(row) : nullptr;
        if (item == nullptr) {
            stop();
            return;
        }
        note_changed(item);
    }
}

void TreeChangeLog::note_changed(QTreeWidgetItem* item) {
    if (!recording_) {
        return;
    }
    if (item == nullptr || item->treeWidget() != tree_) {
        stop();
        return;
    }
    // parent() is null for a top-level item. Using the invisible root matches item_of(), so row
    // changes and data changes at the top level share one entry.
    QTreeWidgetItem* parent = item->parent() != nullptr ? item->parent() : tree_->invisibleRootItem();
    Parent* record = parent_record(parent);
    if (record == nullptr) {
        return;
    }
    // One edit can arrive twice, from dataChanged and from a direct call, but is kept once. A
    // repeat does not count towards the limit.
    if (std::find(record->changed.begin(), record->changed.end(), item) == record->changed.end()) {
        if (record->changed.size() >= kMaxChanged) {
            stop();
            return;
        }
        record->changed.push_back(item);
    }
}

}  // namespace morvane
