/*
 * Moves one document between the tree, text, split and diagram views and reads it back from them.
 * Switching goes through make_current, which empties the view being left, then loads the new view
 * and emits switched() once it has its content. `current` names the view holding the document and
 * is separate from the page in front: show_home changes the page but not `current`.
 */
#include "views/document_views.h"

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>

#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "split/split_view_sync.h"
#include "split/tree_overlay.h"
#include "tree/tree_mapping.h"
#include "ui/discard_items.h"
#include "ui/json_text.h"

namespace morvane {

namespace views {

DocumentViews::DocumentViews(const TreeMapping& mapping, QObject* parent)
    : QObject(parent), mapping_(mapping) {}

bool DocumentViews::document_shown() const {
    return pages_.stack->currentWidget() != pages_.home;
}

// Null for the text and diagram views, which have no tree; callers have to check.
QTreeWidget* DocumentViews::tree_of(ViewKind view) const {
    switch (view) {
        case ViewKind::Tree:
            return pages_.tree;
        case ViewKind::Split:
            return pages_.split_tree;
        default:
            return nullptr;
    }
}

CodeEditor* DocumentViews::code_editor_of(ViewKind view) const {
    switch (view) {
        case ViewKind::Text:
            return pages_.text_editor;
        case ViewKind::Split:
            return pages_.split_text;
        default:
            return nullptr;
    }
}

void DocumentViews::fill_tree(const morvane::json::Value& value) {
    QTreeWidget* tree = pages_.tree;
    // The column widths are taken before the fill and put back after it, so that reloading keeps
    // what the user set. A width of 0 is not put back, as it would leave the column invisible.
    const int key_width = tree->columnWidth(0);
    const int value_width = tree->columnWidth(1);
    mapping_.fill(tree, value);
    if (key_width > 0) {
        tree->setColumnWidth(0, key_width);
    }
    if (value_width > 0) {
        tree->setColumnWidth(1, value_width);
    }
    tree->expandAll();
}

void DocumentViews::load(ViewKind view, const morvane::json::Value& value) {
    switch (view) {
        case ViewKind::Tree:
            fill_tree(value);
            show(view);
            break;
        case ViewKind::Text:
            // Shown first, so that the code takes its text at the width it is shown at.
            show(view);
            pages_.text_editor->load_text(json_text_for_editor(value), true);
            break;
        case ViewKind::Split:
            show(view);
            // Expanding comes after loading because it can only open rows that already exist.
            pages_.split_sync->load_document(value);
            pages_.split_sync->expand_all();
            break;
        case ViewKind::Diagram:
            show(view);
            pages_.diagram_view->visualize_json(value);
            break;
    }
}

void DocumentViews::make_current(ViewKind view) {
    // Loading into the view already current releases nothing; load then replaces its content in
    // place.
    if (current != view) {
        // The view left gives up its content before the new one takes the document.
        const ViewKind left = current;
        // Set before the release, so that code running during it already sees the new view as
        // current.
        current = view;
        release(left);
    }
}

void DocumentViews::show_document(ViewKind view, const morvane::json::Value& value) {
    make_current(view);
    load(view, value);
    emit switched(view);
}

// Takes the text as it stands, without going through a JSON value, so text that does not parse can
// still be shown and corrected.
void DocumentViews::show_text(const QString& text) {
    make_current(ViewKind::Text);
    show(ViewKind::Text);
    pages_.text_editor->load_text(text);
    pages_.text_editor->validateJson();
    emit switched(ViewKind::Text);
}

void DocumentViews::show(ViewKind view) {
    switch (view) {
        case ViewKind::Tree:
            pages_.stack->setCurrentWidget(pages_.tree);
            break;
        case ViewKind::Text:
            pages_.stack->setCurrentWidget(pages_.text_editor);
            break;
        case ViewKind::Split:
            pages_.stack->setCurrentWidget(pages_.split_widget);
            break;
        case ViewKind::Diagram:
            pages_.stack->setCurrentWidget(pages_.diagram_view);
            break;
    }
}

void DocumentViews::show_home() {
    pages_.stack->setCurrentWidget(pages_.home);
}

// Empties a view without touching `current` or the page in front. Signals of the code editors and
// of the split tree are blocked meanwhile, so that listeners do not take the emptying for an edit
// of the document; each blocker lifts at the end of its case.
void DocumentViews::release(ViewKind view) {
    switch (view) {
        case ViewKind::Tree:
            morvane::ui::discard_items_later(pages_.tree);
            break;
        case ViewKind::Text: {
            const QSignalBlocker block(pages_.text_editor);
            pages_.text_editor->clear();
            break;
        }
        case ViewKind::Split: {
            const QSignalBlocker block_text(pages_.split_text);
            const QSignalBlocker block_tree(pages_.split_tree);
            pages_.split_text->clear();
            pages_.split_sync->rebuild_tree(morvane::json::Value(morvane::json::Object{}));
            // Resets the covered and disabled state the split tree may have been left in, so that
            // the next document starts with a usable tree.
            pages_.tree_overlay->hide();
            pages_.split_tree->setEnabled(true);
            break;
        }
        case ViewKind::Diagram:
            pages_.diagram_view->release_drawing();
            break;
    }
}

void DocumentViews::release_all() {
    for (ViewKind view : {ViewKind::Tree, ViewKind::Text, ViewKind::Split, ViewKind::Diagram}) {
        release(view);
    }
}

// Strict reading: on failure it returns false with the reason in *error and leaves `document`
// unchanged. `error` must not be null for the text and split views. For the diagram `document` is
// not written either, so the caller has to pass in the value it already holds.
bool DocumentViews::read(ViewKind view, morvane::json::Value& document, QString* error) const {
    switch (view) {
        case ViewKind::Tree:
            document = mapping_.read(pages_.tree);
            return true;
        case ViewKind::Diagram:
            // The diagram shows the document value itself.
            return true;
        case ViewKind::Text:
        case ViewKind::Split:
            break;
    }
    // Only the text and split views get here, and for both code_editor_of returns an editor. In
    // the split view the text side is what counts, not the tree.
    auto result = read_json_text(code_editor_of(view)->document_text());
    if (!result.ok()) {
        *error = QString::fromStdString(result.error.message());
        return false;
    }
    document = std::move(*result.value);
    return true;
}

// Like read(), but it cannot report a failure: text that does not parse gives an empty object. A
// caller that would overwrite the document with the result cannot tell this from a real {} and
// needs read() instead.
morvane::json::Value DocumentViews::read_lenient(ViewKind view, const morvane::json::Value& document) const {
    switch (view) {
        case ViewKind::Tree:
            return mapping_.read(pages_.tree);
        case ViewKind::Diagram:
            return document;
        case ViewKind::Text:
        case ViewKind::Split:
            break;
    }
    auto result = read_json_text(code_editor_of(view)->document_text());
    if (!result.ok()) {
        return morvane::json::Value(morvane::json::Object{});
    }
    return std::move(*result.value);
}

}  // namespace views

}  // namespace morvane
