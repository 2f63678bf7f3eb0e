// The key/value tree of the tree view and of the split view: a QTreeWidget with a status row under
// its items that shows where the selected item stands (its normalized JSONPath, shortened in the
// middle when the row is too narrow), and that jumps to a key as the user types its first letters.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QTreeWidget>

namespace morvane {

class ElidedLabel;

namespace tree {

// The first item in display order whose key starts with `prefix` (case-insensitive), looking at
// the items shown (not hidden, all ancestors expanded) from `from` on (from the one after it when
// `after_from` is set), wrapping around once. `from` nullptr starts at the first item shown.
// nullptr when no item shown matches or `prefix` is empty.
QTreeWidgetItem* find_key_prefix(QTreeWidget* tree, QTreeWidgetItem* from, const QString& prefix,
                                 bool after_from);

// The text the status row shows for the selection of `tree`: the path of the current item when it
// is selected, else of the first selected item; empty when nothing is selected.
QString selection_path_text(QTreeWidget* tree);

}  // namespace tree

class KeyValueTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit KeyValueTree(QWidget* parent = nullptr);
    ~KeyValueTree() override;

    // The status row under the items; its text is the selected item's path.
    ElidedLabel* path_label() const { return path_label_; }
    // The key prefix typed so far (empty once the typing pauses longer than the keyboard input
    // interval).
    QString typed_prefix() const { return prefix_; }

    // Jumps to the next key starting with the letters typed (see find_key_prefix): a pause longer
    // than the application's keyboard input interval, or a move to another item since the last
    // letter, starts a new prefix after the current item;
    // letters typed quickly extend it from the current item; the same letter typed again steps to
    // the next key that starts with it.
    void keyboardSearch(const QString& search) override;

protected:
    void updateGeometries() override;

private:
    void show_path();
    void show_path_soon();

    ElidedLabel* path_label_ = nullptr;
    bool path_pending_ = false;
    // What keeps the path row up to date; cut when the tree is destroyed.
    QList<QMetaObject::Connection> following_;
    QString prefix_;
    QElapsedTimer typed_;
    // The current item when the last letter was typed.
    QPersistentModelIndex typed_at_;
    bool typed_at_item_ = false;  // there was a current item then (it may have gone since)
};

}  // namespace morvane
