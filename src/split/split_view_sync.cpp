#include "split/split_view_sync.h"

#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <string_view>

#include "editor/code_editor.h"
#include "split/tree_change_log.h"
#include "split/tree_overlay.h"
#include "split/tree_text_patch.h"
#include "tree/tree_mapping.h"
#include "ui/document_host.h"
#include "ui/json_text.h"

namespace morvane {

namespace {

void place_cursor(CodeEditor* editor, int offset) {
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(std::min(offset, editor->document()->characterCount() - 1));
    editor->setTextCursor(cursor);
}

void report_failure(const char* what) {
    std::printf("Error updating split view: %s\n", what);
    std::fflush(stdout);
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t hash_text(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

// A hash of the whole value (kinds, order, keys, scalars): equal values hash equally.
std::uint64_t hash_value(const morvane::json::Value& v) {
    using Kind = morvane::json::Value::Kind;
    std::uint64_t h = static_cast<std::uint64_t>(v.kind()) + 1;
    switch (v.kind()) {
        case Kind::Null:
            return h;
        case Kind::Bool:
            return mix(h, v.as_bool() ? 1 : 0);
        case Kind::Integer:
            return v.integer_fits_int64() ? mix(h, static_cast<std::uint64_t>(v.as_int64()))
                                          : mix(h, hash_text(v.integer_text()));
        case Kind::Double: {
            const double d = v.as_double();
            std::uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            return mix(h, std::isnan(d) ? 0x7ff8000000000000ULL : bits);
        }
        case Kind::String:
            return mix(h, hash_text(v.as_string()));
        case Kind::Array:
            h = mix(h, v.as_array().size());
            for (const morvane::json::Value& element : v.as_array()) {
                h = mix(h, hash_value(element));
            }
            return h;
        case Kind::Object:
            h = mix(h, v.as_object().size());
            for (const morvane::json::Member& member : v.as_object()) {
                h = mix(h, hash_text(member.key));
                h = mix(h, hash_value(member.value));
            }
            return h;
    }
    return h;
}

bool any_expanded_below(const QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        if (child->isExpanded() || any_expanded_below(child)) {
            return true;
        }
    }
    return false;
}

// Gives `editor` the text `text` with the end state of setPlainText(): the same text, an empty
// undo history, the document unmodified, the view scrolled back to the start. Only the part
// between the common beginning and the common end of the old and the new text is replaced, so
// that the editor lays out and colours again only the lines that changed, not the whole text.
void show_from_start(CodeEditor* editor);

void replace_whole_text(CodeEditor* editor, const QString& text) {
    QTextDocument* doc = editor->document();
    const qsizetype new_size = text.size();
    qsizetype old_size = 0;
    qsizetype prefix = 0;
    qsizetype suffix = 0;
    {
        // The editor keeps its text as typed up to date with every change: no copy to take. (It is
        // let go before the change, which the editor then applies to its own text in place.)
        const QString old = editor->document_text();
        old_size = old.size();
        const CommonEnds ends = common_ends(old, text);
        prefix = ends.prefix;
        suffix = ends.suffix;
    }
    const bool undo = doc->isUndoRedoEnabled();
    // Turning undo off clears the history: the rewrite is no edit the user can undo.
    doc->setUndoRedoEnabled(false);
    if (prefix < old_size - suffix || prefix < new_size - suffix) {
        QTextCursor cursor(doc);
        cursor.setPosition(static_cast<int>(prefix));
        cursor.setPosition(static_cast<int>(old_size - suffix), QTextCursor::KeepAnchor);
        cursor.insertText(text.mid(prefix, new_size - suffix - prefix));
    }
    doc->setUndoRedoEnabled(undo);
    show_from_start(editor);
}

// The rest of what setPlainText() leaves: the document unmodified, the view at the start.
void show_from_start(CodeEditor* editor) {
    editor->document()->setModified(false);
    editor->setTextCursor(QTextCursor(editor->document()));
    editor->horizontalScrollBar()->setValue(0);
    editor->verticalScrollBar()->setValue(0);
}

// Where the top-level parts of `value` are kept, to tell it from a value put in its place.
const void* storage_of(const morvane::json::Value& value) {
    if (value.is_array()) {
        return &value.as_array();
    }
    if (value.is_object()) {
        return &value.as_object();
    }
    return nullptr;
}

std::size_t size_of(const morvane::json::Value& value) {
    return value.is_array() ? value.as_array().size() : (value.is_object() ? value.as_object().size() : 0);
}

}  // namespace

SplitViewSync::SplitViewSync(DocumentHost& host, const TreeMapping& mapping, CodeEditor* split_text,
                             QTreeWidget* split_tree, QSplitter* splitter, QObject* parent)
    : QObject(parent),
      host_(host),
      mapping_(mapping),
      split_text_(split_text),
      split_tree_(split_tree),
      splitter_(splitter),
      changes_(new TreeChangeLog(split_tree, this)) {}

void SplitViewSync::connect_signals() {
    connect(split_tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        changes_->note_changed(item);
        update_split_view(true);
    });
    QAbstractItemModel* model = split_tree_->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!rebuilding_) {
            update_split_view(true);
        }
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!rebuilding_) {
            update_split_view(true);
        }
    });
    // Any change of the items other than a refill's own leaves the tree no longer what the filling
    // made: the next refill compares every item.
    const auto items_changed = [this] {
        if (!refilling_) {
            tree_clean_ = false;
            expansion_changes_.clear();
        }
    };
    connect(model, &QAbstractItemModel::dataChanged, this, items_changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, items_changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, items_changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, items_changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, items_changed);
    connect(model, &QAbstractItemModel::modelReset, this, items_changed);
    connect(split_tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!refilling_ && tree_clean_) {
            expansion_changes_.insert(item, true);
        }
    });
    connect(split_tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!refilling_ && tree_clean_) {
            expansion_changes_.insert(item, false);
        }
    });
    // The validation that runs first for every text change reads the text; the refresh takes the
    // value it read instead of reading the text again.
    split_text_->set_keeps_validated_value(true);
    connect(split_text_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) {
            refresh_tree_from_text(true);
        }
    });
    // Any change of the text but the refresh's own leaves it no longer the document as written.
    connect(split_text_->document(), &QTextDocument::contentsChange, this, [this] {
        if (!writing_text_) {
            forget_tree_changes();
        }
    });
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { enforce_limits(); });
}

void SplitViewSync::note_tree_filled_from(const morvane::json::Value* value) {
    tree_clean_ = true;
    expansion_changes_.clear();
    if (value != nullptr) {
        shown_hash_ = hash_value(*value);
    } else {
        shown_hash_.reset();
    }
}

void SplitViewSync::load_document(const morvane::json::Value& document) {
    // The text is written on another thread while this one fills the tree; both only read the
    // document. Loaded texts are beautified whatever the pane's mode: only rewrites from the tree
    // follow it.
    std::future<QString> written =
        std::async(std::launch::async, [&document] { return json_text_for_editor(document); });
    forget_tree_changes();
    {
        const QSignalBlocker block(split_tree_);
        QScopedValueRollback<bool> guard(rebuilding_, true);
        QScopedValueRollback<bool> refill(refilling_, true);
        mapping_.refill_keeping_expanded(split_tree_, document);
    }
    const QString text = written.get();
    bool as_written = false;
    {
        QScopedValueRollback<bool> loading(loading_, true);
        as_written = split_text_->load_text(text, true);
    }
    if (!as_written) {
        // The pane holds the text other than written (it broke a line at a character in it): the
        // tree shows what the pane's text reads as, as after any other change of the text. Showing
        // a document is no edit: the modified flag stays as it was.
        const bool modified = host_.is_modified();
        refresh_tree_from_text(true);
        host_.set_modified(modified);
        return;
    }
    note_tree_filled_from(&document);
    show_tree_usable(true);
}

void SplitViewSync::rebuild_tree(const morvane::json::Value& value) {
    forget_tree_changes();
    {
        QScopedValueRollback<bool> guard(rebuilding_, true);
        QScopedValueRollback<bool> refill(refilling_, true);
        mapping_.fill(split_tree_, value);
    }
    // Whether the document is this value is not known here: the next keystroke compares every
    // item once.
    note_tree_filled_from(nullptr);
}

void SplitViewSync::refill_tree_keeping_expanded(const morvane::json::Value& value) {
    forget_tree_changes();
    {
        QScopedValueRollback<bool> guard(rebuilding_, true);
        QScopedValueRollback<bool> refill(refilling_, true);
        mapping_.refill_keeping_expanded(split_tree_, value);
    }
    note_tree_filled_from(nullptr);
}

void SplitViewSync::apply_expansion_changes() {
    // A rebuild expands every item on the way to an expanded item. Since the last refill every such
    // item was expanded; only the items seen expanded or collapsed since may have broken that.
    // Walking up from one of them stops at an ancestor seen expanded (its own entry sees to the
    // rest of the way) or at one that is expanded and was not touched (the way above it was
    // expanded at the last refill and, had it been collapsed since, has an entry of its own).
    QSet<QTreeWidgetItem*> expanded_now;
    const auto expand_way_up = [&](QTreeWidgetItem* item) {
        for (; item != nullptr; item = item->parent()) {
            const auto seen = expansion_changes_.constFind(item);
            if (expanded_now.contains(item) ||
                (seen != expansion_changes_.constEnd() ? *seen : item->isExpanded())) {
                return;
            }
            item->setExpanded(true);
            expanded_now.insert(item);
        }
    };
    for (auto it = expansion_changes_.cbegin(); it != expansion_changes_.cend(); ++it) {
        QTreeWidgetItem* item = it.key();
        if (item->treeWidget() != split_tree_) {
            continue;
        }
        if (it.value()) {
            expand_way_up(item->parent());
        } else if (any_expanded_below(item)) {
            expand_way_up(item);
        }
    }
    expansion_changes_.clear();
}

void SplitViewSync::show_tree_usable(bool usable) {
    if (overlay_ != nullptr) {
        if (usable) {
            overlay_->hide();
        } else {
            overlay_->show();
            overlay_->raise();
        }
    }
    split_tree_->setEnabled(usable);
}

void SplitViewSync::update_split_view(bool from_tree) {
    if (from_tree) {
        refresh_text_from_tree();
    } else {
        refresh_tree_from_text(false);
    }
}

morvane::json::Layout SplitViewSync::text_layout() const {
    return morvane::editor::layout_of(split_text_->format_mode());
}

void SplitViewSync::forget_tree_changes() {
    changes_->stop();
}

void SplitViewSync::note_text_written_from_tree() {
    written_layout_ = text_layout();
    written_storage_ = storage_of(host_.document());
    written_size_ = size_of(host_.document());
    changes_->start();
}

void SplitViewSync::refresh_text_from_tree() {
    if (!patch_text_from_tree()) {
        rewrite_text_from_tree();
    }
}

bool SplitViewSync::patch_text_from_tree() {
    morvane::json::Value& document = host_.document();
    if (!changes_->recording() || written_layout_ != text_layout() ||
        storage_of(document) != written_storage_ || size_of(document) != written_size_) {
        return false;
    }
    bool patched = false;
    try {
        QTextDocument* doc = split_text_->document();
        const int offset = split_text_->textCursor().position();
        const QSignalBlocker block(split_text_);
        QScopedValueRollback<bool> writing(writing_text_, true);
        const bool undo = doc->isUndoRedoEnabled();
        // Turning undo off clears the history: the rewrite is no edit the user can undo.
        doc->setUndoRedoEnabled(false);
        PatchedText text;
        text.text = [this] { return split_text_->document_text(); };
        text.replace = [doc](qsizetype from, qsizetype to, const QString& with) {
            QTextCursor cursor(doc);
            cursor.setPosition(static_cast<int>(from));
            cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
            cursor.insertText(with);
        };
        patched = patch_from_tree(*changes_, mapping_, split_tree_, written_layout_, document, text);
        doc->setUndoRedoEnabled(undo);
        show_from_start(split_text_);
        place_cursor(split_text_, offset);
    } catch (const std::exception& e) {
        patched = false;
    }
    if (!patched) {
        // The document and the text may be patched in part: the whole rewrite puts both right.
        forget_tree_changes();
        return false;
    }
    ++patched_refreshes_;
    host_.set_modified(true);
    show_tree_usable(true);
    note_text_written_from_tree();
    return true;
}

void SplitViewSync::rewrite_text_from_tree() {
    forget_tree_changes();
    try {
        morvane::json::Value value = mapping_.read(split_tree_);
        const QString text = json_text_for_editor(value, text_layout());
        const int offset = split_text_->textCursor().position();
        {
            const QSignalBlocker block(split_text_);
            QScopedValueRollback<bool> writing(writing_text_, true);
            replace_whole_text(split_text_, text);
            place_cursor(split_text_, offset);
        }
        host_.set_document(std::move(value));
        host_.set_modified(true);
        show_tree_usable(true);
        note_text_written_from_tree();
    } catch (const std::exception& e) {
        report_failure(e.what());
    }
}

void SplitViewSync::refresh_tree_from_text(bool validated) {
    // The text as typed is not the document as written, and the refill's changes are no edits.
    forget_tree_changes();
    try {
        const int offset = split_text_->textCursor().position();
        std::optional<morvane::json::Value> value;
        if (validated) {
            value = split_text_->take_validated_value();
        } else {
            auto result = read_json_text(split_text_->document_text());
            value = std::move(result.value);
        }
        if (!value) {
            // A text that does not read is still an edit: closing or opening another document
            // must ask before it is lost.
            host_.set_modified(true);
            show_tree_usable(false);
            return;
        }
        {
            const QSignalBlocker block(split_tree_);
            QScopedValueRollback<bool> guard(rebuilding_, true);
            QScopedValueRollback<bool> refill(refilling_, true);
            const morvane::json::Value& shown = host_.document();
            if (tree_clean_ && shown_hash_ && split_tree_->topLevelItemCount() > 0 && shown.is_container() &&
                value->is_container() && hash_value(shown) == *shown_hash_) {
                // The tree shows the document value as the filling made it: only what differs
                // from the new value needs its items.
                apply_expansion_changes();
                mapping_.refill_changed(split_tree_, shown, *value);
            } else {
                mapping_.refill_keeping_expanded(split_tree_, *value);
            }
        }
        note_tree_filled_from(&*value);
        place_cursor(split_text_, offset);
        host_.set_document(std::move(*value));
        host_.set_modified(true);
        show_tree_usable(true);
    } catch (const std::exception& e) {
        report_failure(e.what());
    }
}

void SplitViewSync::swap_layout() {
    QWidget* right = splitter_->widget(1);
    const QList<int> sizes = splitter_->sizes();
    splitter_->insertWidget(0, right);
    splitter_->setSizes({sizes.value(1), sizes.value(0)});
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
}

void SplitViewSync::enforce_limits() {
    const QList<int> sizes = splitter_->sizes();
    if (sizes.size() < 2) {
        return;
    }
    const int total = sizes[0] + sizes[1];
    const int low = static_cast<int>(total * 0.15);
    const int high = static_cast<int>(total * 0.85);
    const int first = sizes[0];
    if (first < low) {
        splitter_->setSizes({low, total - low});
    } else if (first > high) {
        splitter_->setSizes({high, total - high});
    }
}

void SplitViewSync::expand_all() {
    {
        const QSignalBlocker quiet(split_tree_);
        split_tree_->expandAll();
    }
    // Everything is expanded now, whatever was expanded or collapsed before.
    expansion_changes_.clear();
}

}  // namespace morvane
