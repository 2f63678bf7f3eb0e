// Keeps the split view's code pane and tree pane in step: a valid text refills the tree in place,
// a tree edit rewrites the text; both write the document and mark it modified. Also the pane limits
// and the pane swap.
#pragma once

#include "json/value.h"

#include <QObject>

class CodeEditor;
class DocumentHost;
class QSplitter;
class QTreeWidget;
class TreeMapping;
class TreeOverlay;

class SplitViewSync : public QObject {
    Q_OBJECT
public:
    SplitViewSync(DocumentHost& host, const TreeMapping& mapping, CodeEditor* split_text,
                  QTreeWidget* split_tree, QSplitter* splitter, QObject* parent = nullptr);

    // Connects the panes' signals: tree edits and row insertions/removals refresh the text, text
    // edits refresh the tree, splitter moves keep the pane limits.
    void connect_signals();
    // The cover shown over the tree pane while the text does not read.
    void set_overlay(TreeOverlay* overlay) { overlay_ = overlay; }

    void update_split_view(bool from_tree);
    // Clears the tree and fills it from `value` without starting the tree-to-text refresh.
    void rebuild_tree(const morvane::json::Value& value);
    // Refills the tree from `value` keeping its expanded items, without starting the refresh.
    void refill_tree_keeping_expanded(const morvane::json::Value& value);
    void swap_layout();
    void enforce_limits();

    // True while the tree is being rebuilt from a value: its model's row signals are ignored.
    bool rebuilding() const { return rebuilding_; }
    // Runs `change` on the tree as a rebuild: its row insertions and removals start no refresh.
    template <typename F>
    void as_rebuild(F&& change) {
        const bool was = rebuilding_;
        rebuilding_ = true;
        change();
        rebuilding_ = was;
    }

private:
    void show_tree_usable(bool usable);

    DocumentHost& host_;
    const TreeMapping& mapping_;
    CodeEditor* split_text_;
    QTreeWidget* split_tree_;
    QSplitter* splitter_;
    TreeOverlay* overlay_ = nullptr;
    bool rebuilding_ = false;
};
