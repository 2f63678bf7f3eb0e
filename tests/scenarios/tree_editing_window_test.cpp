// Editing the trees through the whole window: the split view's code pane follows every kind of
// split-tree edit with one rewrite, every main-tree edit (a drag-move too) makes closing ask, the
// window-wide keys act only in the tree and split views, and the Edit menu picks its target by view.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>

#include "editor/code_editor.h"
#include "support/window_fixture.h"
#include "tree/item_dialog.h"

namespace morvane {

using morvane::test::J;
using morvane::test::WindowTest;

namespace {

class TreeEditingWindow : public WindowTest {
protected:
    void open(const QByteArray& json) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->_open_file(write_file(QStringLiteral("doc.json"), json));
        ASSERT_EQ(window->current_view, ViewKind::Split);
        ASSERT_FALSE(window->has_unsaved_changes);
    }
    QAction* edit_action(const QString& text) {
        for (QAction* menu : window->menuBar()->actions()) {
            if (morvane::ui::plain_menu_text(menu->text()) == QStringLiteral("Edit")) {
                for (QAction* a : menu->menu()->actions()) {
                    if (morvane::ui::plain_menu_text(a->text()) == text) {
                        return a;
                    }
                }
            }
        }
        return nullptr;
    }
    QTreeWidgetItem* split_top(int i) { return window->split_tree->topLevelItem(i); }
    // Drops the current item of `tree` onto the upper edge of `target`.
    void drop_above(QTreeWidget* tree, QTreeWidgetItem* target) {
        const QRect r = tree->visualItemRect(target);
        QMimeData mime;
        QDropEvent event(QPointF(r.center().x(), r.top() + 1), Qt::MoveAction, &mime, Qt::LeftButton,
                         Qt::NoModifier);
        window->handleDropEvent(&event, tree);
    }
};

// Each split-tree edit rewrites the code pane exactly once, in the pane's form, and the document
// follows.
TEST_F(TreeEditingWindow, SplitTreeEditsRewriteTheCodePaneOnce) {
    open(R"({"a": 1, "b": [1, 2, 3], "c": "x"})");
    QSignalSpy rewrites(window->split_text->document(), &QTextDocument::contentsChanged);

    const struct {
        const char* what;
        std::function<void()> edit;
        const char* document;
    } steps[] = {
        {"value", [&] { split_top(0)->setText(1, QStringLiteral("5")); },
         R"({"a": 5, "b": [1, 2, 3], "c": "x"})"},
        {"delete",
         [&] {
             window->split_tree->clearSelection();
             split_top(1)->child(1)->setSelected(true);
             window->force_delete_items(window->split_tree);
         },
         R"({"a": 5, "b": [1, 3], "c": "x"})"},
        {"move",
         [&] {
             window->split_tree->clearSelection();
             window->split_tree->setCurrentItem(split_top(2));
             drop_above(window->split_tree, split_top(0));
         },
         R"({"c": "x", "a": 5, "b": [1, 3]})"},
        {"paste",
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral(R"({"d": {"e": null}})"));
             window->split_tree->setCurrentItem(nullptr);
             window->split_tree->setFocus();
             window->paste_action();
         },
         R"({"c": "x", "a": 5, "b": [1, 3], "d": {"e": null}})"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        window->set_modified(false);
        rewrites.clear();
        step.edit();
        EXPECT_EQ(rewrites.count(), 1);
        EXPECT_EQ(window->data, J(step.document));
        EXPECT_EQ(parse(window->split_text->toPlainText().toUtf8()), J(step.document));
        EXPECT_TRUE(window->has_unsaved_changes);
        EXPECT_TRUE(window->windowTitle().endsWith(QLatin1Char('*')));
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// A typed value refused by its type: the code pane goes back to the old value.
TEST_F(TreeEditingWindow, RefusedSplitTreeValueLeavesTheCodePaneInStep) {
    open(R"({"n": 1})");
    answerer.answer_dialog<ItemDialog>([](ItemDialog* d) {
        d->type_combo->setCurrentIndex(d->type_combo->findData(QStringLiteral("number")));
        d->value_edit->setText(QStringLiteral("2"));
        d->ok_button->click();
    });
    ASSERT_TRUE(window->edit_item_dialog(split_top(0)));
    answerer.answer_message(QMessageBox::Ok);
    split_top(0)->setText(1, QStringLiteral("two"));
    EXPECT_EQ(split_top(0)->text(1), QStringLiteral("2"));
    EXPECT_EQ(parse(window->split_text->toPlainText().toUtf8()), J(R"({"n": 2})"));
    EXPECT_EQ(window->data, J(R"({"n": 2})"));
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Ошибка"));
}

// Moving items in the main tree is an edit: closing afterwards asks about the changes.
TEST_F(TreeEditingWindow, MainTreeDragMoveMakesClosingAsk) {
    open(R"({"a": 1, "b": 2})");
    window->tree_view_action->trigger();
    window->set_modified(false);
    QTreeWidget* tree = window->tree;
    tree->setCurrentItem(tree->topLevelItem(1));
    drop_above(tree, tree->topLevelItem(0));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("b"));
    EXPECT_TRUE(window->has_unsaved_changes);
    answerer.answer_message(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    ASSERT_FALSE(answerer.seen.isEmpty());
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Unsaved Changes"));
    // And the move is what the document now holds.
    window->text_view_action->trigger();
    EXPECT_EQ(window->data, J(R"({"b": 2, "a": 1})"));
}

// "Ctrl+Shift+A", "Ctrl+Shift+E" and "Shift+Del" act in the tree and split views and nowhere else;
// in the code view the letter is typed. A plain letter in a tree opens no dialog.
TEST_F(TreeEditingWindow, WindowKeysActOnlyInTreeViews) {
    open(R"({"a": 1, "b": 2})");
    window->split_tree->setFocus();
    QTest::keyClick(window->split_tree, Qt::Key_A);
    QTest::keyClick(window->split_tree, Qt::Key_E);
    EXPECT_TRUE(answerer.seen.isEmpty());
    answerer.answer_dialog<ItemDialog>([](ItemDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Add Item"));
        d->key_edit->setText(QStringLiteral("k"));
        d->value_edit->setText(QStringLiteral("v"));
        d->ok_button->click();
    });
    // The letters jumped to the key "a"; with nothing selected the Add dialog adds at the top.
    EXPECT_EQ(window->split_tree->currentItem(), split_top(0));
    window->split_tree->clearSelection();
    QTest::keySequence(window->split_tree, QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    EXPECT_EQ(window->data, J(R"({"a": 1, "b": 2, "k": "v"})"));

    // "E" with two items selected does nothing; "Shift+Del" deletes both without a question.
    split_top(0)->setSelected(true);
    split_top(1)->setSelected(true);
    QTest::keySequence(window->split_tree, QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    QTest::keyClick(window->split_tree, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(window->data, J(R"({"k": "v"})"));

    window->text_view_action->trigger();
    window->text_editor->setFocus();
    window->text_editor->moveCursor(QTextCursor::End);
    QTest::keyClick(window->text_editor, Qt::Key_A);
    EXPECT_TRUE(window->text_editor->toPlainText().endsWith(QLatin1Char('a')));
    window->delete_selected_items();
    window->add_item_shortcut();
    window->edit_item_shortcut();
    EXPECT_EQ(answerer.seen.size(), 1);  // only the one Add dialog
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// The Edit menu: in the split view Copy takes the split tree unless its code pane has the focus;
// in the tree view the standard key reaches it; Undo follows the split code pane.
TEST_F(TreeEditingWindow, EditMenuActsOnTheViewsTarget) {
    open(R"({"a": 1, "b": [true]})");
    QClipboard* clipboard = QGuiApplication::clipboard();
    split_top(1)->setSelected(true);
    window->split_tree->setFocus();
    edit_action(QStringLiteral("Copy"))->trigger();
    EXPECT_EQ(J(clipboard->text().toStdString()), J(R"({"b": [true]})"));

    window->split_text->setFocus();
    window->split_text->selectAll();
    edit_action(QStringLiteral("Copy"))->trigger();
    EXPECT_EQ(clipboard->text(), window->split_text->toPlainText());

    window->tree_view_action->trigger();
    window->tree->topLevelItem(0)->setSelected(true);
    window->tree->setFocus();
    QTest::keySequence(window->tree, QKeySequence::Copy);
    EXPECT_EQ(J(clipboard->text().toStdString()), J(R"({"a": 1})"));

    window->split_view_action->trigger();
    const QString before = window->split_text->toPlainText();
    window->split_text->setFocus();
    window->split_text->moveCursor(QTextCursor::End);
    window->split_text->insertPlainText(QStringLiteral(" "));
    edit_action(QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(window->split_text->toPlainText(), before);
}

}  // namespace

}  // namespace morvane
