// The one undo history of the open document. Every edit, in a tree or in a code editor, becomes a
// step that records only what it changed: a tree edit as splices (rows of one container taken out
// and put in, each as key and value), a code edit as the text it replaced and the text it put in.
// The history outlives view switches; a step applies to whatever view shows the document then.
#pragma once

#include "json/value.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace morvane {

namespace ui {

// One member or element: its key text (for an array element, the key shown for it) and value.
struct ValueEntry {
    QString key;
    morvane::json::Value value;
};

// Rows [row, row + removed.size()) of the container at `parent_path` (positions from the top level
// down; empty: the top level) are replaced by `inserted`.
struct ValueSplice {
    QList<int> parent_path;
    int row = 0;
    std::vector<ValueEntry> removed;
    std::vector<ValueEntry> inserted;
};

// The splices that turn `before` into `after`, each as small as the two values allow: one splice
// per container whose members differ, reaching down while a single member differs. A root whose
// kind changes (or that is no container) gives no splice: `whole` is then set.
std::vector<ValueSplice> diff_values(const morvane::json::Value& before, const morvane::json::Value& after,
                                     bool* whole = nullptr);
// Applies `splices` to `document`, in order (forward) or undone in reverse order (backward).
// False, with `document` possibly changed in part, when a splice names no container or rows.
bool apply_splices(morvane::json::Value& document, const std::vector<ValueSplice>& splices, bool forward);
// The bytes a splice list keeps, roughly (for the benchmark's report).
std::size_t splice_bytes(const std::vector<ValueSplice>& splices);
std::size_t value_bytes(const morvane::json::Value& value);

// One undoable step.
class HistoryStep {
public:
    virtual ~HistoryStep() = default;
    // False when the step cannot be applied to what the views now show; the history then drops it
    // and everything beyond it in that direction.
    virtual bool undo() = 0;
    virtual bool redo() = 0;
    // Takes `next` into this step when both are parts of one edit (typing in a row). Only the last
    // step is offered the next one.
    virtual bool merge(const HistoryStep& /*next*/) { return false; }
    // A code edit of the editor `editor` (an opaque identity), or nullptr for other steps.
    virtual const void* text_editor() const { return nullptr; }
    // For a code edit: turns `text` (the text after the step) back into the text before it.
    virtual void revert_text(QString& /*text*/) const {}
    virtual std::size_t bytes() const = 0;
};

// Applies value splices to the views that show the document now (tree, split or code view).
class SpliceApplier {
public:
    virtual ~SpliceApplier() = default;
    virtual bool apply(const std::vector<ValueSplice>& splices, bool forward) = 0;
};

// A step recorded as splices of the document value.
class ValueStep : public HistoryStep {
public:
    ValueStep(SpliceApplier& applier, std::vector<ValueSplice> splices)
        : applier_(applier), splices_(std::move(splices)) {}
    bool undo() override { return applier_.apply(splices_, false); }
    bool redo() override { return applier_.apply(splices_, true); }
    std::size_t bytes() const override { return splice_bytes(splices_); }
    const std::vector<ValueSplice>& splices() const { return splices_; }

private:
    SpliceApplier& applier_;
    std::vector<ValueSplice> splices_;
};

class DocumentHistory : public QObject {
    Q_OBJECT
public:
    explicit DocumentHistory(QObject* parent = nullptr) : QObject(parent) {}

    void set_applier(SpliceApplier* applier) { applier_ = applier; }
    SpliceApplier* applier() const { return applier_; }
    // Called after every undo and redo with whether the document is back at its saved state.
    void set_after_step(std::function<void(bool at_saved_state)> after) { after_step_ = std::move(after); }

    // Adds a step that has already been done; the steps undone before are dropped.
    void push(std::unique_ptr<HistoryStep> step);
    void push_splices(std::vector<ValueSplice> splices);
    bool can_undo() const { return index_ > 0; }
    bool can_redo() const { return index_ < steps_.size(); }
    bool undo();
    bool redo();
    // Forgets every step (open, new, revert, close).
    void clear();
    // The document as it stands is the saved one.
    void mark_saved();
    bool at_saved_state() const { return saved_ == index_; }
    // True while a step is being undone or redone: the changes it makes are no new steps.
    bool applying() const { return applying_; }

    // The code edits of `editor` on top of the history stop being applicable as text (its text is
    // about to be replaced as a whole, or the view is left): they become one value step, computed
    // from `current_text` (the text they produced) and the text before them. Code edits undone
    // before are dropped. Nothing happens when there are none.
    void seal_text_steps(const void* editor, const QString& current_text);

    std::size_t size() const { return steps_.size(); }
    std::size_t index() const { return index_; }
    std::size_t bytes() const;

signals:
    void changed();

private:
    void drop_redo();
    void finish_step();

    std::vector<std::unique_ptr<HistoryStep>> steps_;
    std::size_t index_ = 0;
    // The index at which the document is as saved; npos when no index is.
    std::size_t saved_ = 0;
    bool applying_ = false;
    SpliceApplier* applier_ = nullptr;
    std::function<void(bool)> after_step_;
};

}  // namespace ui

}  // namespace morvane
