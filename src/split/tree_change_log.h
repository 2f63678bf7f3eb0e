// The changes made to the items of a tree since a point, as its model announces them: for each item
// whose children were inserted or removed, the order its children stand in now (each either one of
// the children it had at that point, by its position then, or an item put in since); and the items
// whose own texts, icons, flags or data changed. With the reading of the tree at that point this is
// enough to know its reading now while reading again only what changed.
//
// Items are held by pointer. An item removed from the tree takes out of the record everything at or
// below it, so no pointer outlives its item's place in the tree. Changes the model announces only
// as a whole (rows moved, layout changed, reset) and records grown past a few dozen places end the
// recording: nothing is known then until the next start().
#pragma once

#include <QModelIndex>
#include <QObject>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

class TreeChangeLog : public QObject {
    Q_OBJECT
public:
    // One child position of a changed item, in the order the children stand now.
    struct Slot {
        int old_index;          // its position at the start; -1 for an item put in since
        QTreeWidgetItem* item;  // the item put in (null for a child from the start)
    };
    // An item whose children changed (the tree's invisible root item for the top level).
    struct Parent {
        QTreeWidgetItem* item = nullptr;
        int old_count = -1;       // how many children it had at the start; -1: none inserted or removed
        std::vector<Slot> order;  // its children as they stand now, when old_count >= 0
        std::vector<QTreeWidgetItem*> changed;  // children whose own data changed
    };

    explicit TreeChangeLog(QTreeWidget* tree, QObject* parent = nullptr);

    // Starts a new, empty record.
    void start();
    // Ends the recording until the next start().
    void stop();
    bool recording() const { return recording_; }
    bool empty() const { return parents_.empty(); }
    const std::vector<Parent>& parents() const { return parents_; }

    // Records that the own data of `item` changed. The model announces it too, but to its first
    // listeners (the tree widget's itemChanged among them) before this record hears of it.
    void note_changed(QTreeWidgetItem* item);

private:
    void rows_inserted(const QModelIndex& parent, int first, int last);
    void rows_about_to_be_removed(const QModelIndex& parent, int first, int last);
    void data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right);

    QTreeWidgetItem* item_of(const QModelIndex& index) const;
    // The record of `item`'s children, made when first asked for; null once the record is full.
    Parent* parent_record(QTreeWidgetItem* item);
    // Starts the order of `record`: its `old_count` children as they stood.
    static void start_slots(Parent& record, int old_count);

    QTreeWidget* tree_;
    bool recording_ = false;
    std::vector<Parent> parents_;
};

}  // namespace morvane
