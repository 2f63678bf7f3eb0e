// Tree edits as undo steps. While an edit runs, the tree's model reports the rows it takes out
// (read as key and value before they go) and puts in (read once the edit is over); items changed
// in place are read before the edit (watch) and after it. The step keeps only those rows.
//
// Undoing a step puts the recorded rows back into the tree of the current view (the main tree or
// the split tree, which both show the document item for item), or into the document of the code
// view, whose text is then written again.
#pragma once

#include "ui/document_history.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

class DocumentHost;
class TreeEditing;
class TreeMapping;

class TreeHistory : public morvane::ui::SpliceApplier {
public:
    TreeHistory(morvane::ui::DocumentHistory& history, TreeEditing& editing);
    ~TreeHistory() override;

    // What the code view needs: its text read as a value, and a value shown as its text.
    std::function<std::optional<morvane::json::Value>()> read_code_view;
    std::function<void(const morvane::json::Value&)> show_in_code_view;
    // Run before a tree edit starts: code edits still open as text become a value step first.
    std::function<void()> seal_code_edits;

    // An edit of `tree` starts / ends. Edits nest; the outermost end pushes the step.
    void begin(QTreeWidget* tree);
    void end();
    // `item` is about to change in place: it is read now, and again at the end.
    void watch(QTreeWidgetItem* item);

    bool apply(const std::vector<morvane::ui::ValueSplice>& splices, bool forward) override;

    morvane::ui::DocumentHistory& history() { return history_; }

    // Runs an edit of `tree` as one step, watching `item` (may be nullptr).
    class Scope {
    public:
        Scope(TreeHistory* history, QTreeWidget* tree, QTreeWidgetItem* watched = nullptr);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TreeHistory* history_;
    };

private:
    struct Op {
        QList<int> parent_path;
        int row = 0;
        std::vector<morvane::ui::ValueEntry> removed;
        QList<QTreeWidgetItem*> inserted;
    };
    bool covered(const QTreeWidgetItem* item) const;
    void rows_removing(QTreeWidgetItem* parent, int first, int last);
    void rows_inserted(QTreeWidgetItem* parent, int first, int last);
    void data_changed(QTreeWidgetItem* item);
    morvane::ui::ValueEntry entry_of(const QTreeWidgetItem* item) const;
    bool apply_to_tree(QTreeWidget* tree, const std::vector<morvane::ui::ValueSplice>& splices, bool forward);

    morvane::ui::DocumentHistory& history_;
    TreeEditing& editing_;
    int depth_ = 0;
    QPointer<QTreeWidget> tree_;
    QList<QMetaObject::Connection> connections_;
    std::vector<Op> ops_;
    QSet<const QTreeWidgetItem*> tracked_;
    // Something changed that was not read before it did: the step cannot be recorded.
    bool lost_ = false;
};

}  // namespace morvane
