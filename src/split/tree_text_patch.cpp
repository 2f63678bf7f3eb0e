#include "split/tree_text_patch.h"

#include "tree/tree_mapping.h"
#include "ui/json_text.h"

#include <QSet>
#include <QTreeWidget>
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvane {

using morvane::json::Layout;
using morvane::json::Object;
using morvane::json::Value;

namespace {

// Finds values in text the writer wrote (any of its layouts): the text is taken as well formed,
// and anything unexpected makes the search fail.
class Scanner {
public:
    // Where one member or element stands: its key (or its value, in an array) and its end.
    struct Entry {
        qsizetype start = 0;
        qsizetype end = 0;
    };

    explicit Scanner(QStringView text) : d_(text.utf16()), n_(text.size()) {}

    // The start of the value at `path` (positions among members or elements, from the top).
    bool locate(const std::vector<int>& path, qsizetype& start) {
        pos_ = 0;
        blanks();
        for (const int row : path) {
            if (pos_ >= n_ || (d_[pos_] != u'{' && d_[pos_] != u'[')) {
                return false;
            }
            const bool object = d_[pos_] == u'{';
            ++pos_;
            // The entries before it skipped whole, the wanted one up to its value.
            for (int index = 0;; ++index) {
                blanks();
                if (object && !past_key()) {
                    return false;
                }
                if (index == row) {
                    break;
                }
                if (!value()) {
                    return false;
                }
                blanks();
                if (!at(u',')) {
                    return false;
                }
                ++pos_;
            }
        }
        start = pos_;
        return pos_ < n_;
    }

    // The end of the value starting at `at`.
    bool value_end(qsizetype at, qsizetype& end) {
        pos_ = at;
        if (!value()) {
            return false;
        }
        end = pos_;
        return true;
    }

    // The entries at the (ascending) positions `wanted` of the container opening at `open`.
    bool entries(qsizetype open, const std::vector<int>& wanted, std::vector<Entry>& found) {
        if (open >= n_ || (d_[open] != u'{' && d_[open] != u'[')) {
            return false;
        }
        const bool object = d_[open] == u'{';
        pos_ = open + 1;
        blanks();
        if (wanted.empty() || at(object ? u'}' : u']')) {
            return true;
        }
        std::size_t next = 0;
        for (int index = 0; next < wanted.size(); ++index) {
            Entry entry;
            entry.start = pos_;
            if (object && !past_key()) {
                return false;
            }
            if (!value()) {
                return false;
            }
            entry.end = pos_;
            if (index == wanted[next]) {
                found.push_back(entry);
                ++next;
            }
            blanks();
            if (!at(u',')) {
                break;
            }
            ++pos_;
            blanks();
        }
        return true;
    }

private:
    bool at(char16_t c) const { return pos_ < n_ && d_[pos_] == c; }

    // From a member's key to the start of its value.
    bool past_key() {
        if (!string()) {
            return false;
        }
        blanks();
        if (!at(u':')) {
            return false;
        }
        ++pos_;
        blanks();
        return true;
    }

    void blanks() {
        while (pos_ < n_ &&
               (d_[pos_] == u' ' || d_[pos_] == u'\n' || d_[pos_] == u'\r' || d_[pos_] == u'\t')) {
            ++pos_;
        }
    }

    // From the opening quote at `i`: the position of the closing one, or n_.
    qsizetype string_close(qsizetype i) const {
        for (++i; i < n_; ++i) {
            const char16_t c = d_[i];
            if (c == u'\\') {
                ++i;
            } else if (c == u'"') {
                return i;
            }
        }
        return n_;
    }

    bool string() {
        if (!at(u'"')) {
            return false;
        }
        const qsizetype close = string_close(pos_);
        if (close >= n_) {
            return false;
        }
        pos_ = close + 1;
        return true;
    }

    bool value() {
        if (pos_ >= n_) {
            return false;
        }
        const char16_t first = d_[pos_];
        if (first == u'"') {
            return string();
        }
        if (first == u'{' || first == u'[') {
            int depth = 0;
            for (qsizetype i = pos_; i < n_; ++i) {
                const char16_t c = d_[i];
                if (c == u'"') {
                    i = string_close(i);
                } else if (c == u'{' || c == u'[') {
                    ++depth;
                } else if (c == u'}' || c == u']') {
                    if (--depth == 0) {
                        pos_ = i + 1;
                        return true;
                    }
                }
            }
            return false;
        }
        const qsizetype start = pos_;
        while (pos_ < n_) {
            const char16_t c = d_[pos_];
            if (c == u',' || c == u']' || c == u'}' || c == u' ' || c == u'\n' || c == u'\r' || c == u'\t') {
                break;
            }
            ++pos_;
        }
        return pos_ > start;
    }

    const char16_t* d_;
    qsizetype n_;
    qsizetype pos_ = 0;
};

// The texts of values, keys and separators exactly as the writer puts them at a nesting depth.
class Fragments {
public:
    explicit Fragments(Layout layout) : layout_(layout) {}

    // A value whose first character stands at nesting depth `depth`.
    QString value(const Value& v, int depth) const {
        std::string text;
        morvane::json::write_at_depth(text, v, static_cast<std::size_t>(depth), {layout_});
        return editor_text_of_written(text);
    }

    // A member or element of a container at depth `depth` - 1.
    QString entry(const std::string* key, const Value& v, int depth) const {
        if (key == nullptr) {
            return value(v, depth);
        }
        std::string text;
        morvane::json::write_member_at_depth(text, *key, v, static_cast<std::size_t>(depth), {layout_});
        return editor_text_of_written(text);
    }

    // Between two entries at depth `depth`.
    QString separator(int depth) const {
        std::string text;
        morvane::json::append_entry_separator(text, static_cast<std::size_t>(depth), layout_);
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }

private:
    Layout layout_;
};

// Where `item` stands: its position among its siblings, from the top down. False for an item that
// is not in `tree`.
bool path_of(const QTreeWidgetItem* item, const QTreeWidget* tree, std::vector<int>& path) {
    path.clear();
    if (item == tree->invisibleRootItem()) {
        return true;
    }
    if (item->treeWidget() != tree) {
        return false;
    }
    for (const QTreeWidgetItem* i = item; i != nullptr; i = i->parent()) {
        const QTreeWidgetItem* parent = i->parent();
        const int row = parent != nullptr ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(i))
                                          : tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(i));
        if (row < 0) {
            return false;
        }
        path.push_back(row);
    }
    std::reverse(path.begin(), path.end());
    return true;
}

std::size_t size_of(const Value& v) {
    return v.is_object() ? v.as_object().size() : (v.is_array() ? v.as_array().size() : 0);
}

// The value at `path` in `document`, walking down the tree beside it: every container on the way
// must have as many members or elements as its item has children, so that positions in the tree
// are positions in the value (a repeated key in the tree would shift them).
Value* value_at(Value& document, QTreeWidget* tree, const std::vector<int>& path) {
    Value* v = &document;
    const QTreeWidgetItem* item = tree->invisibleRootItem();
    for (const int row : path) {
        if (!v->is_container() || size_of(*v) != static_cast<std::size_t>(item->childCount()) ||
            row >= item->childCount()) {
            return nullptr;
        }
        item = item->child(row);
        if (v->is_array()) {
            v = &v->as_array()[static_cast<std::size_t>(row)];
        } else {
            // The const access keeps the object's key index: no key changes here.
            const Object& object = std::as_const(*v).as_object();
            v = const_cast<Value*>(&object[static_cast<std::size_t>(row)].value);
        }
    }
    return v;
}

// One replacement in the text: [from, to) by `with`.
struct Edit {
    qsizetype from, to;
    QString with;
};

// Replacements closer than this are made as one: the code pane then changes once for an edit of
// the tree, however many places it touched nearby.
constexpr qsizetype kMergeGap = 2048;

// `edits` (ascending, apart) cut down to the characters that change (never splitting a surrogate
// pair), those that change nothing dropped, neighbours merged.
std::vector<Edit> tightened(QStringView text, const std::vector<Edit>& edits) {
    std::vector<Edit> out;
    for (const Edit& edit : edits) {
        const qsizetype old_size = edit.to - edit.from;
        const qsizetype new_size = edit.with.size();
        const auto [prefix, suffix] = common_ends(text.mid(edit.from, old_size), edit.with);
        if (prefix + suffix == old_size && prefix + suffix == new_size) {
            continue;
        }
        Edit cut{edit.from + prefix, edit.to - suffix, edit.with.mid(prefix, new_size - prefix - suffix)};
        if (!out.empty() && cut.from - out.back().to <= kMergeGap) {
            Edit& last = out.back();
            last.with += text.mid(last.to, cut.from - last.to);
            last.with += cut.with;
            last.to = cut.to;
        } else {
            out.push_back(std::move(cut));
        }
    }
    return out;
}

struct Run {
    int old_first, old_end;  // the entries replaced, by their positions before
    int now_first, now_end;  // the entries in their place, by their positions now
};

class Patcher {
public:
    Patcher(const TreeMapping& mapping, QTreeWidget* tree, Layout layout, Value& document, PatchedText& text)
        : mapping_(mapping), tree_(tree), fragments_(layout), document_(document), text_(text) {}

    bool run(const TreeChangeLog& log) {
        const QTreeWidgetItem* root = tree_->invisibleRootItem();
        // Items read whole: those put in and those whose own data changed. A change at or below
        // one of them is part of that reading.
        QSet<const QTreeWidgetItem*> read_whole;
        for (const TreeChangeLog::Parent& record : log.parents()) {
            for (const TreeChangeLog::Slot& slot : record.order) {
                if (slot.item != nullptr) {
                    read_whole.insert(slot.item);
                }
            }
            for (const QTreeWidgetItem* item : record.changed) {
                read_whole.insert(item);
            }
        }
        std::vector<std::pair<std::vector<int>, const TreeChangeLog::Parent*>> work;
        for (const TreeChangeLog::Parent& record : log.parents()) {
            bool covered = false;
            for (const QTreeWidgetItem* i = record.item; i != nullptr && i != root; i = i->parent()) {
                if (read_whole.contains(i)) {
                    covered = true;
                    break;
                }
            }
            if (covered) {
                continue;
            }
            std::vector<int> path;
            if (!path_of(record.item, tree_, path)) {
                return false;
            }
            work.emplace_back(std::move(path), &record);
        }
        // Outer items first: their positions are then those of the document, for the inner ones.
        std::stable_sort(work.begin(), work.end(),
                         [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
        for (const auto& [path, record] : work) {
            if (!patch_children(*record, path)) {
                return false;
            }
        }
        return true;
    }

private:
    // Replaces the value at `path` by the reading of `item`, text and value.
    bool replace_whole(const QTreeWidgetItem* item, const std::vector<int>& path, Value& v) {
        Value fresh = mapping_.read_item(item);
        std::vector<Edit> edits;
        {
            const QString text = text_.text();
            Scanner scanner(text);
            qsizetype start = 0;
            qsizetype end = 0;
            if (!scanner.locate(path, start) || !scanner.value_end(start, end)) {
                return false;
            }
            edits = tightened(text, {{start, end, fragments_.value(fresh, static_cast<int>(path.size()))}});
        }
        apply(edits);
        v = std::move(fresh);
        return true;
    }

    bool patch_children(const TreeChangeLog::Parent& record, const std::vector<int>& path) {
        QTreeWidgetItem* item = record.item;
        const bool is_root = item == tree_->invisibleRootItem();
        const int now_count = item->childCount();
        if (is_root && now_count <= 1) {
            return false;  // an empty tree and a single item have readings of their own
        }
        if (record.old_count >= 0) {
            if (record.order.size() != static_cast<std::size_t>(now_count)) {
                return false;
            }
            for (int j = 0; j < now_count; ++j) {
                const TreeChangeLog::Slot& slot = record.order[static_cast<std::size_t>(j)];
                if (slot.old_index < 0 ? item->child(j) != slot.item : slot.old_index >= record.old_count) {
                    return false;
                }
            }
        }
        Value* v = value_at(document_, tree_, path);
        if (v == nullptr) {
            return false;
        }
        const int old_count = static_cast<int>(size_of(*v));
        if (!v->is_container() || old_count == 0 || now_count == 0) {
            // A value becoming a container, or the other way round: read it whole.
            return !is_root && replace_whole(item, path, *v);
        }
        if (old_count != (record.old_count >= 0 ? record.old_count : now_count)) {
            return false;  // a repeated key: positions in the tree are not those in the value
        }

        // The position before of each child now (-1 for one put in), and those to read again.
        std::vector<int> old_at(static_cast<std::size_t>(now_count));
        for (int j = 0; j < now_count; ++j) {
            old_at[static_cast<std::size_t>(j)] =
                record.old_count >= 0 ? record.order[static_cast<std::size_t>(j)].old_index : j;
        }
        for (QTreeWidgetItem* changed : record.changed) {
            const int j = item->indexOfChild(changed);
            if (j < 0) {
                return false;
            }
            old_at[static_cast<std::size_t>(j)] = -1;
        }
        // Runs of changed entries between the children that stay as they were.
        std::vector<Run> runs;
        int previous_old = -1;
        int previous_now = -1;
        for (int j = 0; j <= now_count; ++j) {
            const int old = j < now_count ? old_at[static_cast<std::size_t>(j)] : old_count;
            if (old < 0) {
                continue;
            }
            if (old <= previous_old) {
                return false;
            }
            if (old - previous_old > 1 || j - previous_now > 1) {
                runs.push_back(Run{previous_old + 1, old, previous_now + 1, j});
            }
            previous_old = old;
            previous_now = j;
        }
        if (runs.empty()) {
            return true;
        }

        // A container reads back as it was made (an object stays one whatever its keys); an array
        // reads back as an object as soon as one key is not a whole number, and a container that
        // records nothing as an array when all are.
        bool array_now = true;
        if (v->is_object() && !morvane::tree::children_read_as_array(item)) {
            array_now = false;
        } else if (v->is_array()) {
            for (const Run& run : runs) {
                for (int j = run.now_first; j < run.now_end && array_now; ++j) {
                    array_now = morvane::tree::key_is_whole_number(item->child(j)->text(0));
                }
            }
        } else {
            for (int j = 0; j < now_count && array_now; ++j) {
                array_now = morvane::tree::key_is_whole_number(item->child(j)->text(0));
            }
        }
        if (array_now != v->is_array()) {
            return !is_root && replace_whole(item, path, *v);
        }

        // The entries put in, read from their items.
        const bool object = v->is_object();
        std::vector<std::string> keys;
        std::vector<Value> values;
        for (const Run& run : runs) {
            for (int j = run.now_first; j < run.now_end; ++j) {
                const QTreeWidgetItem* child = item->child(j);
                values.push_back(mapping_.read_item(child));
                if (object) {
                    keys.push_back(morvane::ui::to_utf8(child->text(0)));
                }
            }
        }
        if (object) {
            // A key met twice keeps one member: the positions would no longer match.
            const Object& members = v->as_object();
            const auto removed = [&](std::size_t position) {
                for (const Run& run : runs) {
                    if (position >= static_cast<std::size_t>(run.old_first) &&
                        position < static_cast<std::size_t>(run.old_end)) {
                        return true;
                    }
                }
                return false;
            };
            std::unordered_set<std::string_view> seen;
            for (const std::string& key : keys) {
                const std::size_t position = members.position_of(key);
                if (!seen.insert(key).second || (position < members.size() && !removed(position))) {
                    return !is_root && replace_whole(item, path, *v);
                }
            }
        }

        // Where the replaced entries stand in the text.
        std::vector<int> wanted;
        for (const Run& run : runs) {
            for (const int k : {run.old_first - 1, run.old_first, run.old_end - 1, run.old_end}) {
                if (k >= 0 && k < old_count) {
                    wanted.push_back(k);
                }
            }
        }
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        std::vector<Scanner::Entry> found;
        QString text = text_.text();
        {
            Scanner scanner(text);
            qsizetype open = 0;
            if (!scanner.locate(path, open) || !scanner.entries(open, wanted, found) ||
                found.size() != wanted.size()) {
                return false;
            }
        }
        const auto entry = [&](int k) {
            return found[static_cast<std::size_t>(std::lower_bound(wanted.begin(), wanted.end(), k) -
                                                  wanted.begin())];
        };

        // The text of each run's entries, and where it goes.
        const int depth = static_cast<int>(path.size()) + 1;
        const QString separator = fragments_.separator(depth);
        std::vector<Edit> edits;
        std::size_t next_value = 0;
        for (const Run& run : runs) {
            QString entries;
            for (int j = run.now_first; j < run.now_end; ++j, ++next_value) {
                if (j > run.now_first) {
                    entries += separator;
                }
                entries += fragments_.entry(object ? &keys[next_value] : nullptr, values[next_value], depth);
            }
            if (run.old_first < run.old_end && run.now_first < run.now_end) {
                edits.push_back({entry(run.old_first).start, entry(run.old_end - 1).end, entries});
            } else if (run.old_first == run.old_end) {
                if (run.old_first < old_count) {
                    const qsizetype at = entry(run.old_first).start;
                    edits.push_back({at, at, entries + separator});
                } else {
                    const qsizetype at = entry(run.old_first - 1).end;
                    edits.push_back({at, at, separator + entries});
                }
            } else if (run.old_end < old_count) {
                edits.push_back({entry(run.old_first).start, entry(run.old_end).start, QString()});
            } else if (run.old_first > 0) {
                edits.push_back({entry(run.old_first - 1).end, entry(run.old_end - 1).end, QString()});
            } else {
                return false;
            }
        }
        edits = tightened(text, edits);
        text.clear();  // let go before the text changes
        apply(edits);
        // The values, from the last run to the first, so that the positions stay right.
        for (std::size_t r = runs.size(); r-- > 0;) {
            const Run& run = runs[r];
            next_value -= static_cast<std::size_t>(run.now_end - run.now_first);
            const auto first = static_cast<std::size_t>(run.old_first);
            if (object) {
                Object& members = v->as_object();
                members.erase_at(first, static_cast<std::size_t>(run.old_end));
                for (int j = run.now_first; j < run.now_end; ++j) {
                    const std::size_t k = next_value + static_cast<std::size_t>(j - run.now_first);
                    members.insert_at(first + static_cast<std::size_t>(j - run.now_first), keys[k],
                                      std::move(values[k]));
                }
            } else {
                auto& elements = v->as_array();
                elements.erase(elements.begin() + run.old_first, elements.begin() + run.old_end);
                const auto begin = values.begin() + static_cast<std::ptrdiff_t>(next_value);
                elements.insert(elements.begin() + run.old_first, std::make_move_iterator(begin),
                                std::make_move_iterator(begin + (run.now_end - run.now_first)));
            }
        }
        return true;
    }

    // Makes the replacements from the last to the first, so that the positions found stay right.
    void apply(const std::vector<Edit>& edits) {
        for (std::size_t e = edits.size(); e-- > 0;) {
            text_.replace(edits[e].from, edits[e].to, edits[e].with);
        }
    }

    const TreeMapping& mapping_;
    QTreeWidget* tree_;
    Fragments fragments_;
    Value& document_;
    PatchedText& text_;
};

}  // namespace

CommonEnds common_ends(QStringView before, QStringView after) {
    const char16_t* a = before.utf16();
    const char16_t* b = after.utf16();
    const qsizetype old_size = before.size();
    const qsizetype new_size = after.size();
    const qsizetype common = std::min(old_size, new_size);
    CommonEnds ends;
    while (ends.prefix < common && a[ends.prefix] == b[ends.prefix]) {
        ++ends.prefix;
    }
    while (ends.suffix < common - ends.prefix &&
           a[old_size - 1 - ends.suffix] == b[new_size - 1 - ends.suffix]) {
        ++ends.suffix;
    }
    if (ends.prefix > 0 && QChar::isHighSurrogate(b[ends.prefix - 1])) {
        --ends.prefix;
    }
    if (ends.suffix > 0 && QChar::isLowSurrogate(b[new_size - ends.suffix])) {
        --ends.suffix;
    }
    return ends;
}

bool patch_from_tree(const TreeChangeLog& log, const TreeMapping& mapping, QTreeWidget* tree, Layout layout,
                     Value& document, PatchedText& text) {
    if (layout != Layout::Beautified && layout != Layout::Compact) {
        return false;
    }
    Patcher patcher(mapping, tree, layout, document, text);
    return patcher.run(log);
}

}  // namespace morvane
