// The views' owner on bare widgets: a page stack with the four views and the home page, filled
// from a value, read back strictly and leniently, emptied and shown; the Edit menu's routing over
// the same pages. No window is built here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "json/reader.h"
#include "split/split_view_sync.h"
#include "split/tree_overlay.h"
#include "split/undo_history.h"
#include "support/edit_host.h"
#include "support/modal_answerer.h"
#include "support/test_settings.h"
#include "tree/tree_clipboard.h"
#include "views/document_views.h"
#include "views/edit_routing.h"

namespace morvane {

namespace {

using morvane::json::Value;
using morvane::views::DocumentViews;

// EXPECT_TRUE records a failure and lets the test carry on, so the text must be valid JSON: the
// result is dereferenced either way. The value is moved out of the local result instead of being
// copied.
Value parsed(const char* text) {
    auto result = morvane::json::parse(text);
    EXPECT_TRUE(result.ok()) << text;
    return std::move(*result.value);
}

// Holds strings, an array, a nested object, a fraction, a boolean and a null, so that a round trip
// through a view has to keep each of these kinds apart.
const char* const kSample =
    R"({"name": "Ada", "tags": ["a", "b"], "nested": {"n": 1.5, "ok": true, "none": null}})";

// The pages as the window makes them, without the window: the stack owns them all.
struct BareViews {
    // Builds the pages in dependency order. Stored settings are cleared before the editors and the
    // diagram receive the settings pointer, so they do not start from values an earlier test left
    // there.
    BareViews() {
        morvane::test::clear_settings();
        home = new QWidget();
        stack.addWidget(home);
        // release() gives up the fixture's ownership because addWidget makes the stack the parent,
        // which then deletes the tree. The split tree changes hands the same way, to the splitter.
        tree = fixture.trees.tree_owner.release();
        stack.addWidget(tree);
        text_editor = new CodeEditor(&settings, nullptr);
        stack.addWidget(text_editor);
        split_widget = new QWidget();
        split_text = new CodeEditor(&settings, nullptr);
        split_tree = fixture.trees.split_owner.release();
        // The splitter is a child of the split page, and adding the two panes reparents them to
        // the splitter, so deleting the stack deletes the whole chain.
        splitter = new QSplitter(split_widget);
        splitter->addWidget(split_text);
        splitter->addWidget(split_tree);
        stack.addWidget(split_widget);
        diagram = new JsonDiagramView(&settings);
        stack.addWidget(diagram);
        sync = std::make_unique<SplitViewSync>(fixture.host, fixture.trees.mapping, split_text, split_tree,
                                               splitter);
        overlay = new TreeOverlay(split_tree);
        sync->set_overlay(overlay);
        // Takes plain pointers, so this comes after the last page, the overlay and the sync exist.
        // The test body keeps the same pointers for looking at the widgets directly.
        views.set_pages({&stack, home, tree, text_editor, split_widget, split_text, split_tree, overlay,
                         sync.get(), diagram});
        // Tests start on the home page; several of them rely on no document being shown until a
        // view is loaded.
        stack.setCurrentWidget(home);
        stack.resize(800, 500);
        stack.show();
    }

    // Members are destroyed in reverse order: the views and the sync go first, then the stack with
    // its widgets, then the fixture and the settings those widgets were built with. Moving a
    // declaration changes which of them outlives the other.
    QSettings settings{QStringLiteral("Quillmarsh"), QStringLiteral("Morvane")};
    morvane::test::EditingFixture fixture;
    QStackedWidget stack;
    QWidget* home = nullptr;
    QTreeWidget* tree = nullptr;
    CodeEditor* text_editor = nullptr;
    QWidget* split_widget = nullptr;
    CodeEditor* split_text = nullptr;
    QTreeWidget* split_tree = nullptr;
    QSplitter* splitter = nullptr;
    JsonDiagramView* diagram = nullptr;
    TreeOverlay* overlay = nullptr;
    std::unique_ptr<SplitViewSync> sync;
    // Initialised from the fixture's mapping, so the fixture has to be declared above it.
    DocumentViews views{fixture.trees.mapping};

    // The expected page for a view, worked out from the harness's own pointers, independently of
    // what DocumentViews reports. The final return covers a value outside the four enumerators.
    QWidget* page_of(ViewKind view) const {
        switch (view) {
            case ViewKind::Tree:
                return tree;
            case ViewKind::Text:
                return text_editor;
            case ViewKind::Split:
                return split_widget;
            case ViewKind::Diagram:
                return diagram;
        }
        return nullptr;
    }
};

const ViewKind kAllViews[] = {ViewKind::Split, ViewKind::Tree, ViewKind::Text, ViewKind::Diagram};

// One harness serves all four views in turn. No show() is called, so load() itself has to bring
// the view's page to the front.
TEST(DocumentViewsTest, EachViewShowsTheLoadedValueAndGivesItBack) {
    BareViews bare;
    const Value sample = parsed(kSample);
    for (ViewKind view : kAllViews) {
        SCOPED_TRACE(view_name(view).toStdString());
        bare.views.load(view, sample);
        bare.views.current = view;
        EXPECT_EQ(bare.stack.currentWidget(), bare.page_of(view));
        EXPECT_TRUE(bare.views.document_shown());
        // Strictly read into a document that held something else: the view's value replaces it,
        // except in the diagram, which shows the document itself.
        Value document = parsed(R"({"other": 1})");
        QString error;
        ASSERT_TRUE(bare.views.read(view, document, &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(document, view == ViewKind::Diagram ? parsed(R"({"other": 1})") : sample);
        EXPECT_EQ(bare.views.read_lenient(view, sample), sample);
        bare.views.release(view);
    }
}

// The split view has both a tree and an editor, and the diagram has neither. A null in the table
// means the lookup must return null, not fall back to another view's widget.
TEST(DocumentViewsTest, TreesAndCodeEditorsBelongToTheirViews) {
    BareViews bare;
    const struct {
        ViewKind view;
        QTreeWidget* tree;
        CodeEditor* editor;
    } cases[] = {
        {ViewKind::Split, bare.split_tree, bare.split_text},
        {ViewKind::Tree, bare.tree, nullptr},
        {ViewKind::Text, nullptr, bare.text_editor},
        {ViewKind::Diagram, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(view_name(c.view).toStdString());
        EXPECT_EQ(bare.views.tree_of(c.view), c.tree);
        EXPECT_EQ(bare.views.code_editor_of(c.view), c.editor);
    }
}

// A fresh harness for each view keeps the broken text of one round out of the next. The doubled
// comma in the text is what makes parsing fail.
TEST(DocumentViewsTest, CodeThatDoesNotReadFailsStrictlyAndGivesAnEmptyObjectLeniently) {
    for (ViewKind view : {ViewKind::Text, ViewKind::Split}) {
        SCOPED_TRACE(view_name(view).toStdString());
        BareViews bare;
        bare.views.load(view, parsed(kSample));
        bare.views.current = view;
        CodeEditor* editor = bare.views.code_editor_of(view);
        editor->setPlainText(QStringLiteral("{\"name\": \"Ada\",, }"));
        // Not empty on purpose: an untouched document can then be told from a cleared one, and the
        // lenient result, an empty object, from the value passed in.
        const Value before = parsed(R"({"kept": [1, 2]})");
        Value document = before;
        QString error;
        EXPECT_FALSE(bare.views.read(view, document, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(document, before);  // the document is left as it was
        EXPECT_EQ(bare.views.read_lenient(view, before), Value(morvane::json::Object{}));
    }
}

// Changes the widgets directly after a load, so a read that returned the loaded value instead of
// the current content would fail.
TEST(DocumentViewsTest, EditsInAViewAreWhatIsReadBack) {
    BareViews bare;
    bare.views.load(ViewKind::Text, parsed(kSample));
    bare.text_editor->setPlainText(QStringLiteral("[1, 2, 3]"));
    Value document;
    QString error;
    ASSERT_TRUE(bare.views.read(ViewKind::Text, document, &error));
    EXPECT_EQ(document, parsed("[1, 2, 3]"));

    bare.views.load(ViewKind::Tree, parsed(R"({"a": "x"})"));
    ASSERT_EQ(bare.tree->topLevelItemCount(), 1);
    // Column 1 carries the value. The key "a" has to survive the edit, and the new text has to be
    // read as a string like the old one.
    bare.tree->topLevelItem(0)->setText(1, QStringLiteral("changed"));
    ASSERT_TRUE(bare.views.read(ViewKind::Tree, document, &error));
    EXPECT_EQ(document, parsed(R"({"a": "changed"})"));
}

// Fills all four views before releasing any, unlike the round trip test, which releases each one
// before loading the next.
TEST(DocumentViewsTest, ReleasedViewsHoldNothingOfTheDocument) {
    BareViews bare;
    const Value sample = parsed(kSample);
    for (ViewKind view : kAllViews) {
        bare.views.load(view, sample);
    }
    bare.views.release_all();
    // Lets work that is already queued run first, so the checks see the settled state of the
    // widgets.
    QApplication::processEvents();
    EXPECT_TRUE(bare.text_editor->toPlainText().isEmpty());
    EXPECT_TRUE(bare.split_text->toPlainText().isEmpty());
    EXPECT_EQ(bare.tree->topLevelItemCount(), 0);
    // The split tree keeps one empty object, not the document.
    EXPECT_EQ(bare.fixture.trees.mapping.read(bare.split_tree), Value(morvane::json::Object{}));
    EXPECT_TRUE(bare.split_tree->isEnabled());
}

// Goes from home to a document and back. document_shown() has to follow the page in front in both
// directions.
TEST(DocumentViewsTest, TheHomePageShowsNoDocument) {
    BareViews bare;
    EXPECT_FALSE(bare.views.document_shown());
    bare.views.load(ViewKind::Tree, parsed(kSample));
    EXPECT_TRUE(bare.views.document_shown());
    bare.views.show_home();
    EXPECT_EQ(bare.stack.currentWidget(), bare.home);
    EXPECT_FALSE(bare.views.document_shown());
}

// Calls fill_tree() directly. The two widths differ from each other, so a mix-up of the columns
// would show as well.
TEST(DocumentViewsTest, FillingTheTreeKeepsItsColumnWidthsAndExpandsEverything) {
    BareViews bare;
    bare.tree->setColumnCount(2);
    bare.tree->header()->setStretchLastSection(false);  // both widths as set
    bare.tree->setColumnWidth(0, 123);
    bare.tree->setColumnWidth(1, 321);
    bare.views.fill_tree(parsed(kSample));
    EXPECT_EQ(bare.tree->columnWidth(0), 123);
    EXPECT_EQ(bare.tree->columnWidth(1), 321);
    int collapsed = 0;
    // The iterator visits items under collapsed parents too. Leaves are skipped because they have
    // nothing to expand; in the sample, "tags" and "nested" are the items that count.
    for (QTreeWidgetItemIterator it(bare.tree); *it; ++it) {
        if ((*it)->childCount() > 0 && !(*it)->isExpanded()) {
            ++collapsed;
        }
    }
    EXPECT_EQ(collapsed, 0);
}

// --- Edit menu routing ----------------------------------------------------------------------------

TEST(EditRoutingTest, ClipboardCommandsGoToTheTreeOfTheViewOrTheFocusedPane) {
    BareViews bare;
    UndoHistory undo(bare.fixture.host, *bare.fixture.editing, bare.text_editor, bare.split_text);
    TreeClipboard clipboard(*bare.fixture.editing);
    // Captured by reference, so assigning it changes what the routing sees as the focused widget
    // without building a new routing. It is declared first because the routing's callback refers
    // to it.
    QWidget* focus = nullptr;
    morvane::views::EditRouting routing(bare.views, undo, clipboard, [&focus] { return focus; });

    EXPECT_EQ(routing.clipboard_tree(), nullptr) << "the home page has no tree";

    // In the split view the tree is the target unless the code pane has the focus: with no focus
    // at all the answer is still split_tree, with split_text focused it is null. The tree view
    // needs no focus.
    const struct {
        ViewKind view;
        QWidget* focused;
        QTreeWidget* expected;
    } cases[] = {
        {ViewKind::Tree, nullptr, bare.tree},        {ViewKind::Split, bare.split_tree, bare.split_tree},
        {ViewKind::Split, nullptr, bare.split_tree}, {ViewKind::Split, bare.split_text, nullptr},
        {ViewKind::Text, bare.text_editor, nullptr}, {ViewKind::Diagram, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(view_name(c.view).toStdString());
        bare.views.current = c.view;
        bare.views.show(c.view);
        focus = c.focused;
        EXPECT_EQ(routing.clipboard_tree(), c.expected);
    }
}

// Runs the same delete twice on selected text, first with the home page in front and then with the
// text page in front.
TEST(EditRoutingTest, DeleteInACodeViewRemovesTheSelectionAndNothingOnTheHomePage) {
    BareViews bare;
    UndoHistory undo(bare.fixture.host, *bare.fixture.editing, bare.text_editor, bare.split_text);
    TreeClipboard clipboard(*bare.fixture.editing);
    morvane::views::EditRouting routing(bare.views, undo, clipboard, [] { return nullptr; });

    bare.views.current = ViewKind::Text;
    bare.views.load(ViewKind::Text, parsed("[1, 2]"));
    bare.text_editor->selectAll();
    // The text is loaded and selected before leaving, so there is something a delete could remove
    // if the routing overlooked the page in front.
    bare.views.show_home();
    routing.remove();
    EXPECT_FALSE(bare.text_editor->toPlainText().isEmpty()) << "the home page holds nothing to edit";

    bare.views.show(ViewKind::Text);
    // Selected again so that the second delete does not depend on the selection having survived
    // the change of page.
    bare.text_editor->selectAll();
    routing.remove();
    EXPECT_TRUE(bare.text_editor->toPlainText().isEmpty());
}

}  // namespace

}  // namespace morvane
