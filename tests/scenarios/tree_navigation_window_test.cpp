// Finding and going places in the trees through the whole window: Ctrl+F opens the tree's find
// bar in the tree view and in a focused split tree (the code views keep Find and Replace), Ctrl+G
// goes to a path in the trees and to a line in the code views, F2 edits the current value in
// place, and Expand All / Collapse All act on the tree of the view.
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "editor/code_editor.h"
#include "editor/find_replace_dialog.h"
#include "support/window_fixture.h"
#include "tree/path_navigation.h"
#include "tree/tree_find_bar.h"

namespace morvane {

using morvane::test::J;
using morvane::test::WindowTest;

namespace {

// Drives a real window over one small JSON document and reads the outcome from the widgets
// themselves: visible bars, the current item, the text cursor and expanded rows. A test first
// calls open, which loads the document afresh and settles the view, then sends keys through press
// or triggers a View menu action. Dialog answers are queued on the answerer before the key that
// opens the dialog. The window lives through all the passes of a loop, so whatever one pass leaves
// open or selected is still there in the next.
class TreeNavigationWindow : public WindowTest {
protected:
    void open(ViewKind view) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->_open_file(write_file(QStringLiteral("doc.json"),
                                      R"({"store": {"book": [{"title": "A"}, {"title": "B"}]}, "n": 1})"));
        // Split gets no trigger because loading the document is expected to bring the window
        // there, even after a pass in another view; the assertion below holds that expectation.
        if (view != ViewKind::Split) {
            action_for(view)->trigger();
        }
        ASSERT_EQ(window->current_view, view);
    }
    void press(QWidget* target, const char* keys) {
        // Qt delivers focus only in an active window, and a dialog closed earlier may have taken
        // the activation, so it is regained before setFocus.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        target->setFocus();
        QTest::keySequence(target, QKeySequence(QString::fromLatin1(keys)));
        QCoreApplication::processEvents();
    }
    QAction* view_action(const QString& text) const { return menu_item(QStringLiteral("View"), text); }
};

TEST_F(TreeNavigationWindow, CtrlFOpensTheFindBarOfTheFocusedTree) {
    // Each row expects exactly one of the three search widgets to show, so a shortcut that opens
    // two at once fails as well.
    const struct {
        const char* what;
        ViewKind view;
        bool focus_code;
        bool tree_bar;
        bool split_bar;
        bool dialog;
    } cases[] = {
        {"tree view", ViewKind::Tree, false, true, false, false},
        {"split view, tree focused", ViewKind::Split, false, false, true, false},
        {"split view, code focused", ViewKind::Split, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.view);
        // Clears what the previous row opened; otherwise a leftover bar or dialog would be counted
        // as this row's result. The dialog pointer can still be null here.
        window->tree_find_bar->close_bar();
        window->split_find_bar->close_bar();
        if (window->find_replace_dialog != nullptr) {
            window->find_replace_dialog->hide();
        }
        QWidget* target =
            c.focus_code ? static_cast<QWidget*>(window->view_code_editor()) : window->view_tree();
        press(target, "Ctrl+F");
        EXPECT_EQ(window->tree_find_bar->isVisible(), c.tree_bar);
        EXPECT_EQ(window->split_find_bar->isVisible(), c.split_bar);
        EXPECT_EQ(window->find_replace_dialog != nullptr && window->find_replace_dialog->isVisible(),
                  c.dialog);
        if (c.tree_bar || c.split_bar) {
            TreeFindBar* bar = c.tree_bar ? window->tree_find_bar : window->split_find_bar;
            EXPECT_TRUE(bar->find_edit->hasFocus());
            // With case matching on, "B" fits only the second title's value. Without it, the key
            // "book", which comes earlier, could match too.
            bar->case_box->setChecked(true);
            QTest::keyClicks(bar->find_edit, QStringLiteral("B"));
            QTest::keyClick(bar->find_edit, Qt::Key_Return);
            ASSERT_NE(window->view_tree()->currentItem(), nullptr);
            EXPECT_EQ(window->view_tree()->currentItem()->text(1), QStringLiteral("B"));
        }
    }
}

TEST_F(TreeNavigationWindow, CtrlGGoesToAPathInTreesAndToALineInCode) {
    for (const ViewKind view : {ViewKind::Tree, ViewKind::Split}) {
        SCOPED_TRACE(view == ViewKind::Tree ? "tree view" : "split view");
        open(view);
        answerer.answer_dialog<GoToPathDialog>([](GoToPathDialog* d) {
            // Array steps count from 0: store, book, element 1, title leads to "B", while element
            // 0 would give "A".
            d->path_edit->setText(QStringLiteral("/store/book/1/title"));
            d->ok_button->click();
        });
        press(window->view_tree(), "Ctrl+G");
        ASSERT_NE(window->view_tree()->currentItem(), nullptr);
        EXPECT_EQ(window->view_tree()->currentItem()->text(1), QStringLiteral("B"));
    }
    open(ViewKind::Text);
    answerer.answer_dialog<QInputDialog>([](QInputDialog* d) {
        // The dialog counts lines from 1 and blockNumber from 0, so 3 must land on block 2. The
        // file is written as a single line, so the editor has to show it spread over at least
        // three.
        d->setIntValue(3);
        d->accept();
    });
    press(window->text_editor, "Ctrl+G");
    EXPECT_EQ(window->text_editor->textCursor().blockNumber(), 2);
    EXPECT_EQ(window->text_editor->textCursor().positionInBlock(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(TreeNavigationWindow, F2EditsTheCurrentValueInPlace) {
    open(ViewKind::Tree);
    QTreeWidgetItem* n = window->tree->topLevelItem(1);
    window->tree->setCurrentItem(n);
    press(window->tree, "F2");
    auto* line = qobject_cast<QLineEdit*>(window->tree->itemWidget(n, 1));
    ASSERT_NE(line, nullptr);
    // Typing then replaces the old 1 instead of adding digits to it. The read-back below must hold
    // the number 42, not a string.
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("42"));
    QTest::keyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->tree_mapping.read(window->tree),
              J(R"({"store": {"book": [{"title": "A"}, {"title": "B"}]}, "n": 42})"));
    // A container has no value to edit: F2 opens nothing.
    window->tree->setCurrentItem(window->tree->topLevelItem(0));
    press(window->tree, "F2");
    EXPECT_EQ(window->tree->itemWidget(window->tree->topLevelItem(0), 1), nullptr);
}

TEST_F(TreeNavigationWindow, ExpandAndCollapseAllActOnTheViewsTree) {
    for (const ViewKind view : {ViewKind::Tree, ViewKind::Split}) {
        open(view);
        QTreeWidget* t = window->view_tree();
        // Collapsing first gives Expand All something to change, whatever state the tree opened
        // in.
        view_action(QStringLiteral("Collapse All"))->trigger();
        EXPECT_FALSE(t->topLevelItem(0)->isExpanded());
        view_action(QStringLiteral("Expand All"))->trigger();
        EXPECT_TRUE(t->topLevelItem(0)->isExpanded());
        // This is store, book, second element: expansion has to reach the nested levels, not just
        // the top row.
        EXPECT_TRUE(t->topLevelItem(0)->child(0)->child(1)->isExpanded());
    }
}

}  // namespace

}  // namespace morvane
