/*
 * Keeps the undo history as a list of steps with a position in it, and works out and applies the
 * splices that value steps are made of. A splice is taken back by applying it with its two lists
 * swapped. Steps below the position can be undone, those from it on redone. A second position
 * marks the saved state and must be adjusted whenever steps are dropped or renumbered. While a
 * step is being applied, new steps are refused, so its own changes are not recorded.
 */
#include "ui/document_history.h"

#include "ui/json_text.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <limits>

namespace morvane {

namespace ui {

using morvane::json::Array;
using morvane::json::Object;
using morvane::json::Value;

namespace {

// Only for containers: whatever is not an array is read as an object, so callers check
// is_container() first.
std::size_t size_of(const Value& container) {
    return container.is_array() ? container.as_array().size() : container.as_object().size();
}

const Value& child_of(const Value& container, std::size_t i) {
    return container.is_array() ? container.as_array()[i] : container.as_object()[i].value;
}

// Both containers are of one kind here. Object members must match by key too, so a renamed key
// counts as a change.
bool same_entry(const Value& a, std::size_t i, const Value& b, std::size_t j) {
    if (a.is_object() && a.as_object()[i].key != b.as_object()[j].key) {
        return false;
    }
    return child_of(a, i) == child_of(b, j);
}

// An array element gets its position as key; apply_one() ignores that key and goes by row.
ValueEntry entry_of(const Value& container, std::size_t i) {
    if (container.is_array()) {
        return {QString::number(static_cast<qulonglong>(i)), container.as_array()[i]};
    }
    const auto& member = container.as_object()[i];
    return {to_qstring(std::string_view(member.key)), member.value};
}

// Trims the equal entries at both ends and records what lies between. [1,2,3] to [1,9,3] has
// prefix 1 and suffix 1, so row 1 gives up 2 and takes 9. At most one splice results, since a
// level either descends or writes its own.
void diff_containers(const Value& a, const Value& b, QList<int>& path, std::vector<ValueSplice>& out) {
    const std::size_t n = size_of(a);
    const std::size_t m = size_of(b);
    std::size_t prefix = 0;
    while (prefix < n && prefix < m && same_entry(a, prefix, b, prefix)) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // The suffix must not reach into the prefix, or repeated entries would count twice: [1,1] to
    // [1,1,1] has prefix 2 and suffix 0, so one element is inserted at row 2.
    while (suffix < n - prefix && suffix < m - prefix && same_entry(a, n - 1 - suffix, b, m - 1 - suffix)) {
        ++suffix;
    }
    if (prefix == n && prefix == m) {
        return;
    }
    // A lone differing entry that is the same kind of container under the same key is entered
    // instead of replaced whole, which keeps the splice small.
    if (n - prefix - suffix == 1 && m - prefix - suffix == 1) {
        const Value& x = child_of(a, prefix);
        const Value& y = child_of(b, prefix);
        const bool same_key = a.is_array() || a.as_object()[prefix].key == b.as_object()[prefix].key;
        if (same_key && x.is_container() && y.is_container() && x.is_array() == y.is_array()) {
            path.append(static_cast<int>(prefix));
            diff_containers(x, y, path, out);
            path.removeLast();
            return;
        }
    }
    ValueSplice splice;
    splice.parent_path = path;
    splice.row = static_cast<int>(prefix);
    for (std::size_t i = prefix; i < n - suffix; ++i) {
        splice.removed.push_back(entry_of(a, i));
    }
    for (std::size_t i = prefix; i < m - suffix; ++i) {
        splice.inserted.push_back(entry_of(b, i));
    }
    out.push_back(std::move(splice));
}

// An empty path gives the root itself; null means a position out of range or a place that is no
// container.
Value* container_at(Value& root, const QList<int>& path) {
    Value* at = &root;
    for (const int i : path) {
        if (!at->is_container() || i < 0 || static_cast<std::size_t>(i) >= size_of(*at)) {
            return nullptr;
        }
        at = at->is_array() ? &at->as_array()[static_cast<std::size_t>(i)]
                            : &at->as_object().member_at(static_cast<std::size_t>(i)).value;
    }
    return at->is_container() ? at : nullptr;
}

// Only the size of take matters: that many rows are erased without comparing their contents. The
// range is checked first, so a bad path or row changes nothing.
bool apply_one(Value& document, const QList<int>& path, int row, const std::vector<ValueEntry>& take,
               const std::vector<ValueEntry>& put) {
    Value* container = container_at(document, path);
    if (container == nullptr || row < 0) {
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(row);
    const std::size_t count = take.size();
    if (at + count > size_of(*container)) {
        return false;
    }
    if (container->is_array()) {
        Array& array = container->as_array();
        array.erase(array.begin() + at, array.begin() + at + count);
        for (std::size_t i = 0; i < put.size(); ++i) {
            array.insert(array.begin() + at + i, put[i].value);
        }
        return true;
    }
    Object& object = container->as_object();
    object.erase_at(at, at + count);
    for (std::size_t i = 0; i < put.size(); ++i) {
        const std::string key = put[i].key.toStdString();
        // A position equal to size() means the key is absent. The check follows the erase, so a
        // member can be replaced by one with the same key.
        if (object.position_of(key) != object.size()) {
            return false;  // the document would lose a member
        }
        object.insert_at(at + i, key, put[i].value);
    }
    return true;
}

}  // namespace

std::vector<ValueSplice> diff_values(const Value& before, const Value& after, bool* whole) {
    std::vector<ValueSplice> out;
    if (whole != nullptr) {
        *whole = false;
    }
    if (!before.is_container() || !after.is_container() || before.is_array() != after.is_array()) {
        if (whole != nullptr) {
            *whole = !(before == after);
        }
        return out;
    }
    QList<int> path;
    diff_containers(before, after, path, out);
    return out;
}

bool apply_splices(Value& document, const std::vector<ValueSplice>& splices, bool forward) {
    if (forward) {
        for (const ValueSplice& s : splices) {
            if (!apply_one(document, s.parent_path, s.row, s.removed, s.inserted)) {
                return false;
            }
        }
        return true;
    }
    // Later splices count rows in the result of earlier ones. After one row is inserted at 0 and
    // another at 3, removing the first one first would shift the other to row 2.
    for (auto it = splices.rbegin(); it != splices.rend(); ++it) {
        if (!apply_one(document, it->parent_path, it->row, it->inserted, it->removed)) {
            return false;
        }
    }
    return true;
}

std::size_t value_bytes(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::String:
            return sizeof(Value) + value.as_string().size();
        case Value::Kind::Array: {
            std::size_t total = sizeof(Value);
            for (const Value& v : value.as_array()) {
                total += value_bytes(v);
            }
            return total;
        }
        case Value::Kind::Object: {
            std::size_t total = sizeof(Value);
            for (const auto& m : value.as_object().members()) {
                total += sizeof(m) + m.key.size() + value_bytes(m.value);
            }
            return total;
        }
        default:
            return sizeof(Value);
    }
}

std::size_t splice_bytes(const std::vector<ValueSplice>& splices) {
    std::size_t total = 0;
    for (const ValueSplice& s : splices) {
        total += sizeof(s) + static_cast<std::size_t>(s.parent_path.size()) * sizeof(int);
        for (const auto* list : {&s.removed, &s.inserted}) {
            for (const ValueEntry& e : *list) {
                total += sizeof(e) + static_cast<std::size_t>(e.key.size()) * 2 + value_bytes(e.value);
            }
        }
    }
    return total;
}

// Afterwards steps_.size() equals index_. A saved position of exactly index_ stays valid, because
// none of the dropped steps is needed to reach it.
void DocumentHistory::drop_redo() {
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(index_), steps_.end());
    if (saved_ > index_ && saved_ != std::numeric_limits<std::size_t>::max()) {
        saved_ = std::numeric_limits<std::size_t>::max();  // the saved state can no longer be reached
    }
}

void DocumentHistory::push(std::unique_ptr<HistoryStep> step) {
    if (applying_ || !step) {
        return;
    }
    drop_redo();
    // The last step is now the one at index_ - 1. It is not offered the new one while the document
    // is as saved: merging leaves index_ unchanged, so the edited document would still count as
    // saved.
    if (index_ > 0 && index_ != saved_ && steps_.back()->merge(*step)) {
        emit changed();
        return;
    }
    steps_.push_back(std::move(step));
    index_ = steps_.size();
    emit changed();
}

void DocumentHistory::push_splices(std::vector<ValueSplice> splices) {
    if (splices.empty() || applier_ == nullptr) {
        return;
    }
    push(std::make_unique<ValueStep>(*applier_, std::move(splices)));
}

void DocumentHistory::finish_step() {
    if (after_step_) {
        after_step_(at_saved_state());
    }
    emit changed();
}

bool DocumentHistory::undo() {
    if (!can_undo() || applying_) {
        return false;
    }
    bool done = false;
    {
        const QScopedValueRollback<bool> guard(applying_, true);
        done = steps_[index_ - 1]->undo();
    }
    if (!done) {
        // What the views show no longer matches the step: it and the steps before it go.
        steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(index_));
        // The remaining steps are renumbered from 0 and a saved position among them moves along:
        // with index_ 2, a saved_ of 3 becomes 1. One below index_ is lost.
        saved_ = saved_ >= index_ && saved_ != std::numeric_limits<std::size_t>::max()
                     ? saved_ - index_
                     : std::numeric_limits<std::size_t>::max();
        index_ = 0;
        emit changed();
        return false;
    }
    // index_ moves before finish_step(), which reads it through at_saved_state().
    --index_;
    finish_step();
    return true;
}

bool DocumentHistory::redo() {
    if (!can_redo() || applying_) {
        return false;
    }
    bool done = false;
    {
        const QScopedValueRollback<bool> guard(applying_, true);
        done = steps_[index_]->redo();
    }
    if (!done) {
        drop_redo();
        emit changed();
        return false;
    }
    ++index_;
    finish_step();
    return true;
}

void DocumentHistory::clear() {
    steps_.clear();
    index_ = 0;
    saved_ = 0;
    emit changed();
}

void DocumentHistory::mark_saved() {
    saved_ = index_;
    emit changed();
}

std::size_t DocumentHistory::bytes() const {
    std::size_t total = 0;
    for (const auto& step : steps_) {
        total += step->bytes();
    }
    return total;
}

void DocumentHistory::seal_text_steps(const void* editor, const QString& current_text) {
    if (applying_ || editor == nullptr) {
        return;
    }
    std::size_t first = index_;
    // Finds the unbroken run of this editor's steps below index_: with index_ 5 and only steps 3
    // and 4 belonging to it, first becomes 3.
    while (first > 0 && steps_[first - 1]->text_editor() == editor) {
        --first;
    }
    const bool redo_has_text = index_ < steps_.size() && steps_[index_]->text_editor() == editor;
    if (first == index_ && !redo_has_text) {
        return;
    }
    // Code edits undone before are dropped: they were made on a text that is about to go.
    const std::size_t saved = saved_;
    // This call may overwrite saved_, which is why its old value was copied for the decision at
    // the end.
    drop_redo();
    if (first == index_) {
        emit changed();
        return;
    }
    const std::size_t top = index_;
    QString before = current_text;
    // Newest first, because each step expects the text as it was right after that step.
    for (std::size_t i = index_; i > first; --i) {
        steps_[i - 1]->revert_text(before);
    }
    auto old_value = read_json_text(before);
    auto new_value = read_json_text(current_text);
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(first), steps_.end());
    index_ = first;
    bool whole = false;
    std::vector<ValueSplice> splices;
    if (old_value.ok() && new_value.ok()) {
        splices = diff_values(*old_value.value, *new_value.value, &whole);
    } else {
        whole = true;
    }
    if (whole) {
        // A text that does not read, or a root that changed kind: the steps before cannot be
        // reached from here.
        steps_.clear();
        index_ = 0;
        saved_ = std::numeric_limits<std::size_t>::max();
        emit changed();
        return;
    }
    // When the edits leave the value equal, no step replaces them and index_ stays at first.
    if (!splices.empty() && applier_ != nullptr) {
        steps_.push_back(std::make_unique<ValueStep>(*applier_, std::move(splices)));
        index_ = steps_.size();
    }
    // The saved state stays reachable when it lay before the sealed edits or right after them.
    if (saved == top) {
        saved_ = index_;
    } else if (saved <= first) {
        saved_ = saved;
    } else {
        // A saved state inside the sealed run has no index left: with first 3 and top 5, a saved
        // position of 4 lay between steps that are now one.
        saved_ = std::numeric_limits<std::size_t>::max();
    }
    emit changed();
}

}  // namespace ui

}  // namespace morvane
