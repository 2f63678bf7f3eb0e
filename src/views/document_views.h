// The four views of the document and the page stack that shows one of them (or the home page): the
// one place that fills a view from the document value, reads the value back out of a view, empties
// a view that is left and shows a page. Switching views, saving and export are built on these.
#pragma once

#include "json/value.h"
#include "ui/view_kind.h"

#include <QObject>
#include <QString>

class QStackedWidget;
class QTreeWidget;
class QWidget;

namespace morvane {

class CodeEditor;
class JsonDiagramView;
class SplitViewSync;
class TreeMapping;
class TreeOverlay;

namespace views {

class DocumentViews : public QObject {
    Q_OBJECT
public:
    // The pages, made by the window; the split view's widgets are worked through its sync.
    struct Pages {
        QStackedWidget* stack = nullptr;
        QWidget* home = nullptr;
        QTreeWidget* tree = nullptr;
        CodeEditor* text_editor = nullptr;
        QWidget* split_widget = nullptr;
        CodeEditor* split_text = nullptr;
        QTreeWidget* split_tree = nullptr;
        TreeOverlay* tree_overlay = nullptr;
        SplitViewSync* split_sync = nullptr;
        JsonDiagramView* diagram_view = nullptr;
    };

    explicit DocumentViews(const TreeMapping& mapping, QObject* parent = nullptr);

    void set_pages(const Pages& pages) { pages_ = pages; }
    const Pages& pages() const { return pages_; }

    // The view the user works in (also while the home page is shown).
    ViewKind current = ViewKind::Split;

    // Whether a document is shown (not the home page).
    bool document_shown() const;
    // The tree of `view` (tree and split views) and its code editor (code and split views); nullptr
    // where the view has none.
    QTreeWidget* tree_of(ViewKind view) const;
    CodeEditor* code_editor_of(ViewKind view) const;

    // Fills `view` from `value` and shows it. Code views get the beautified text; the trees come
    // out fully expanded.
    void load(ViewKind view, const morvane::json::Value& value);
    // Makes `view` the view the user works in (the view left gives up its content first), fills it
    // from `value` and shows it.
    void show_document(ViewKind view, const morvane::json::Value& value);
    // Makes the code view the view the user works in and shows `text` in it as it is, its error
    // marked: a text that does not read, to be fixed by hand.
    void show_text(const QString& text);
    // Shows the page of `view` as it is.
    void show(ViewKind view);
    void show_home();
    // Empties the widgets of `view`, which is no longer shown: every load fills the view again, so
    // a view left behind need not hold a copy of the document.
    void release(ViewKind view);
    void release_all();

    // Strict: the value `view` holds, written into `document`. A code text that does not read
    // leaves `document` as it is and gives false with the reader's message in `error`. The diagram
    // shows the document value itself: `document` stays as it is.
    bool read(ViewKind view, morvane::json::Value& document, QString* error) const;
    // Lenient: as read(), but a code text that does not read gives an empty object.
    morvane::json::Value read_lenient(ViewKind view, const morvane::json::Value& document) const;

    // Refills the main tree from `value`, keeping its column widths, all expanded.
    void fill_tree(const morvane::json::Value& value);

signals:
    // show_document() or show_text() made `view` the view the user works in.
    void switched(ViewKind view);

private:
    void make_current(ViewKind view);

    const TreeMapping& mapping_;
    Pages pages_;
};

}  // namespace views

}  // namespace morvane
