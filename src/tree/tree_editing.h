// Editing in the two key/value trees: the click and double-click handlers and the value-change
// handler, the add and edit dialogs, deleting, the window-wide keys, the Delete key and moving items
// by drag and drop.
//
// Every edit marks the document modified. An edit of the split tree reaches the split view's code
// pane through exactly one tree-to-text refresh: the handlers' own writes to items are made with
// the tree's signals blocked, and structural changes are made as rebuilds whose row notifications
// the split view ignores, followed by one explicit refresh.
#pragma once

#include "json/value.h"
#include "tree/tree_mapping.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QDropEvent;
class QKeyEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

class DocumentHost;
class TreeHistory;

// What the editing needs of the split view, to which the tree folder may not link: its tree, the
// tree-to-text refresh, and a way to change the tree without its row changes starting a refresh.
struct SplitTreeLink {
    QTreeWidget* tree = nullptr;
    std::function<void()> refresh_text;
    std::function<void(const std::function<void()>&)> without_refresh;
};

class TreeEditing : public QObject {
    Q_OBJECT
public:
    TreeEditing(DocumentHost& host, const TreeMapping& mapping, QTreeWidget* main_tree, SplitTreeLink split,
                QObject* parent = nullptr);

    // Routes the key presses of `tree` to handle_tree_key_press and its drops to handleDropEvent,
    // and gives it the item delegate that shortens long texts and checks keys renamed in place.
    void route_events(QTreeWidget* tree);

    // --- in-place editing -----------------------------------------------------------------------
    void handle_tree_click(QTreeWidgetItem* item, int column);
    void edit_item(QTreeWidgetItem* item, int column);
    void handle_tree_double_click(QTreeWidgetItem* item, int column);
    void handle_item_changed(QTreeWidgetItem* item, int column);

    // --- dialogs ---------------------------------------------------------------------------------
    // `tree` absent: the main tree. Returns the new item, or nullptr when nothing was added.
    QTreeWidgetItem* add_item_dialog(QTreeWidgetItem* parent_item, QTreeWidget* tree = nullptr);
    bool edit_item_dialog(QTreeWidgetItem* item);

    // --- structural edits -------------------------------------------------------------------------
    void delete_item(QTreeWidgetItem* item);
    void force_delete_items(QTreeWidget* tree);
    void delete_selected_items();
    void add_item_shortcut();
    void edit_item_shortcut();
    // Returns true when the event was handled (always for a drop: it replaces the tree's own).
    bool handleDropEvent(QDropEvent* event, QTreeWidget* tree);
    static bool isChildOf(const QTreeWidgetItem* child, const QTreeWidgetItem* parent);
    // Returns true when the key was taken (Delete), false when the tree's own handling should run.
    bool handle_tree_key_press(QKeyEvent* event, QTreeWidget* tree);

    // --- shared with the clipboard and the menus --------------------------------------------------
    // Where an item added or pasted at `chosen` goes: under it when it is a container, beside it
    // (under its parent, right after it) when it holds a single value, which an addition must not
    // replace. `row` -1: at the end.
    struct Place {
        QTreeWidgetItem* parent = nullptr;  // nullptr: the top level
        int row = -1;
    };
    static Place place_for_new_items(QTreeWidget* tree, QTreeWidgetItem* chosen);
    // The invisible root item for the top level.
    static const QTreeWidgetItem* container_of(QTreeWidget* tree, const Place& place);
    // The selected items of `tree` without those inside another selected item's subtree, in the
    // order the tree reports them.
    static QList<QTreeWidgetItem*> selected_roots(const QTreeWidget* tree);
    // Removes `items` (none inside another) from `tree` as one change.
    void remove_items(QTreeWidget* tree, const QList<QTreeWidgetItem*>& items);
    // Appends `items` under `parent` (nullptr: the top level of `tree`) as one change; `row` >= 0
    // puts them at that position instead.
    void insert_items(QTreeWidget* tree, QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& items,
                      int row = -1);
    // Checks, with a message naming the reason, that `items` can go under `place` of `tree`: no
    // key met twice in an object, no nesting beyond the reader's limit. `leaving`: items that go
    // from that place in the same change.
    bool accepts_items(QTreeWidget* tree, const Place& place, const QList<QTreeWidgetItem*>& items,
                       const QList<const QTreeWidgetItem*>& leaving = {});
    // After a change of `tree`: the document is marked modified and, for the split tree, the code
    // pane is rewritten once.
    void after_edit(QTreeWidget* tree);

    // Runs `change` on `tree` so that its row notifications start no split view refresh.
    void quietly(QTreeWidget* tree, const std::function<void()>& change);
    // Where the edits are recorded as undo steps (none: not recorded).
    void set_history(TreeHistory* history) { history_ = history; }
    TreeHistory* history() const { return history_; }

    QTreeWidget* main_tree() const { return main_tree_; }
    QTreeWidget* split_tree() const { return split_.tree; }
    DocumentHost& host() const { return host_; }
    const TreeMapping& mapping() const { return mapping_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After a deletion: marked modified, the document re-read from the main tree, or the split
    // view's code pane rewritten.
    void after_deletion(QTreeWidget* tree);
    void flip_bool_text(QTreeWidgetItem* item, bool any_other_to_true);
    // Icons for a value text typed into an item that records no type, as the filling shows it.
    void show_inferred_icons(QTreeWidgetItem* item);
    // The string or colour icon and swatch for the text of a string item.
    void show_string_icons(QTreeWidgetItem* item);
    // Stores the value an item holds before an in-place edit, unless a value is stored already.
    void remember_value(QTreeWidgetItem* item);
    void pick_color(QTreeWidgetItem* item);
    // Writes the dialog's result into `item` (detached or in a tree) under the chosen type.
    void apply_item_value(QTreeWidgetItem* item, const QString& key, morvane::tree::ValueType type,
                          const morvane::json::Value& value, bool normalise);

    DocumentHost& host_;
    const TreeMapping& mapping_;
    QTreeWidget* main_tree_;
    SplitTreeLink split_;
    TreeHistory* history_ = nullptr;
    // The trees whose events are routed here, each with the viewport it had when routed. The
    // event filter compares against these pointers and never calls into a tree, which may be in
    // the middle of its destruction when its last events arrive.
    struct RoutedTree {
        QTreeWidget* tree;
        QPointer<QWidget> viewport;
    };
    QList<RoutedTree> routed_;
};

}  // namespace morvane
