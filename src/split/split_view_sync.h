// Keeps the split view's code pane and tree pane in step: a valid text refills the tree in place,
// a tree edit rewrites the text; both write the document and mark it modified. Also the pane limits
// and the pane swap.
#pragma once

#include "json/value.h"
#include "json/writer.h"

#include <QHash>
#include <QObject>
#include <cstdint>
#include <optional>

class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

class CodeEditor;
class DocumentHost;
class TreeMapping;
class TreeOverlay;
class TreeChangeLog;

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
    // The tree-to-text refresh without the shortcut of patching only what changed: reads the whole
    // tree and rewrites the whole text (what every refresh ends in, patched or not).
    void rewrite_text_from_tree();
    // How many tree-to-text refreshes patched only what changed (for diagnostics and tests).
    std::size_t patched_refreshes() const { return patched_refreshes_; }
    // Shows `document` in both panes: its written text in the code pane, its items in the tree. The
    // text is written from the document, so neither is read back from the other.
    void load_document(const morvane::json::Value& document);
    // Clears the tree and fills it from `value` without starting the tree-to-text refresh.
    void rebuild_tree(const morvane::json::Value& value);
    // Refills the tree from `value` keeping its expanded items, without starting the refresh.
    void refill_tree_keeping_expanded(const morvane::json::Value& value);
    void swap_layout();
    void enforce_limits();
    // Expands every item of the tree. The tree announces nothing meanwhile: a million containers
    // would each be reported as expanded, to be remembered one by one for the next refill.
    void expand_all();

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
    // The text-to-tree refresh. `validated`: run for a text change, right after the code pane's
    // validation has read the same text.
    void refresh_tree_from_text(bool validated);
    void refresh_text_from_tree();
    // Brings the document and the code pane up to the tree by patching only the parts the tree's
    // changes since the last refresh touch; false when that is not possible (nothing is changed
    // then that the whole rewrite does not put right).
    bool patch_text_from_tree();
    // The tree, the document and the code pane stand for the same value as of now: the changes of
    // the tree are recorded from here on.
    void note_text_written_from_tree();
    // Forgets the record of the tree's changes: the next refresh rewrites the whole text.
    void forget_tree_changes();
    morvane::json::Layout text_layout() const;
    // After a whole refill from `value`: the tree shows `value` exactly as filling it would.
    void note_tree_filled_from(const morvane::json::Value* value);
    // Expands whatever a rebuild would expand because of the expansions and collapses seen since
    // the last refill.
    void apply_expansion_changes();

    DocumentHost& host_;
    const TreeMapping& mapping_;
    CodeEditor* split_text_;
    QTreeWidget* split_tree_;
    QSplitter* splitter_;
    TreeOverlay* overlay_ = nullptr;
    bool rebuilding_ = false;
    bool loading_ = false;  // load_document() sets the text: the text-to-tree refresh waits

    // What lets a keystroke refill only the items for the part of the document that changed.
    // tree_clean_: since the last refill nothing but expanded and selected items has changed in the
    // tree (any change its model reports clears it). shown_hash_: a hash of the value the tree was
    // filled from; the document value is compared against it before it is taken for that value.
    // expansion_changes_: items expanded or collapsed since then (valid only while the tree is
    // clean, since items are removed only through the model).
    bool refilling_ = false;
    bool tree_clean_ = false;
    std::optional<std::uint64_t> shown_hash_;
    QHash<QTreeWidgetItem*, bool> expansion_changes_;

    // What lets a tree edit patch the document and the code pane instead of reading the whole tree
    // and writing the whole text. While changes_ records, the document is the reading of the tree
    // at its start and the code pane's text is the document written in written_layout_; the
    // document is still the one written then while it has the same top-level storage and size.
    TreeChangeLog* changes_ = nullptr;
    bool writing_text_ = false;
    morvane::json::Layout written_layout_ = morvane::json::Layout::Beautified;
    const void* written_storage_ = nullptr;
    std::size_t written_size_ = 0;
    std::size_t patched_refreshes_ = 0;
};

}  // namespace morvane
