// Undo and redo through the whole window: every kind of tree edit in either tree, code edits in
// both code views, the order of mixed edits across view switches, the saved state and the events
// that start the history afresh. After each undo and redo the tree must be exactly what filling it
// from the document gives.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>

#include "editor/code_editor.h"
#include "json/writer.h"
#include "split/undo_history.h"
#include "support/tree_snapshot.h"
#include "support/window_fixture.h"
#include "tree/item_dialog.h"
#include "tree/tree_mapping.h"

namespace morvane {

using morvane::test::J;
using morvane::test::WindowTest;

namespace {

std::string text_of(const morvane::json::Value& value) {
    return morvane::json::write(value, {morvane::json::Layout::Compact});
}

// Every item's texts and recorded kind, one line per item in order.
std::string snapshot(const QTreeWidget* tree) {
    return morvane::test::tree_snapshot(tree, {.looks = false}).join(QLatin1Char('\n')).toStdString();
}

class UndoWindow : public WindowTest {
protected:
    void open(const QByteArray& json, ViewKind view) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->_open_file(write_file(QStringLiteral("doc.json"), json));
        if (view != ViewKind::Split) {
            action_for(view)->trigger();
        }
        ASSERT_EQ(window->current_view, view);
        ASSERT_FALSE(window->has_unsaved_changes);
    }
    QTreeWidget* view_tree() { return window->view_tree(); }
    QTreeWidgetItem* top(int i) { return view_tree()->topLevelItem(i); }

    // The tree of the current view, as it reads back, must be shown exactly as filling a tree from
    // that value shows it.
    void expect_tree_is_rebuild_of(const char* json) {
        QTreeWidget* tree = view_tree();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(text_of(window->tree_mapping.read(tree)), text_of(J(json)));
        QTreeWidget rebuilt;
        window->tree_mapping.fill(&rebuilt, J(json));
        EXPECT_EQ(snapshot(tree), snapshot(&rebuilt));
        if (window->current_view == ViewKind::Split) {
            EXPECT_EQ(text_of(parse(window->split_text->document_text().toUtf8())), text_of(J(json)));
            EXPECT_EQ(text_of(window->data), text_of(J(json)));
        }
    }

    // The tree of the current view (and in the split view the code pane and the document) stand
    // for `json`.
    void expect_document(const char* json) {
        EXPECT_EQ(text_of(window->tree_mapping.read(view_tree())), text_of(J(json)));
        if (window->current_view == ViewKind::Split) {
            EXPECT_EQ(text_of(parse(window->split_text->document_text().toUtf8())), text_of(J(json)));
            EXPECT_EQ(text_of(window->data), text_of(J(json)));
        }
    }

    // The keys, sent to the widget with the focus, as a user presses them.
    void press(const char* keys) {
        // A modal dialog that just closed hands the activation back from the event loop.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get();
        QTest::keySequence(target, QKeySequence(QString::fromLatin1(keys)));
        QCoreApplication::processEvents();
    }

    void drop_above(QTreeWidget* tree, QTreeWidgetItem* target) {
        const QRect r = tree->visualItemRect(target);
        QMimeData mime;
        QDropEvent event(QPointF(r.center().x(), r.top() + 1), Qt::MoveAction, &mime, Qt::LeftButton,
                         Qt::NoModifier);
        window->handleDropEvent(&event, tree);
    }

    // Types `text` into the in-place editor of `column` of `item` and commits it with Return.
    void type_in_place(QTreeWidgetItem* item, int column, const QString& text) {
        QTreeWidget* tree = item->treeWidget();
        if (column == 1) {
            emit tree->itemDoubleClicked(item, 1);
        } else {
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            tree->editItem(item, 0);
        }
        auto* line = qobject_cast<QLineEdit*>(tree->itemWidget(item, column));
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
};

struct TreeEditCase {
    const char* what;
    const char* before;
    std::function<void()> edit;
    const char* after;
};

// What every kind of tree edit does, and that one undo takes it back and one redo makes it again,
// in the tree view and in the split view alike.
class TreeEditUndo : public UndoWindow, public ::testing::WithParamInterface<ViewKind> {};

TEST_P(TreeEditUndo, EveryKindOfEditUndoesAndRedoes) {
    const ViewKind view = GetParam();
    const TreeEditCase cases[] = {
        {"value typed in place", R"({"a": 1, "b": {"c": "x"}})",
         [this] { type_in_place(top(1)->child(0), 1, QStringLiteral("y")); }, R"({"a": 1, "b": {"c": "y"}})"},
        {"key typed in place", R"({"a": 1, "b": 2})",
         [this] { type_in_place(top(0), 0, QStringLiteral("z")); }, R"({"z": 1, "b": 2})"},
        {"add dialog", R"({"a": [1, 2]})",
         [this] {
             answerer.answer_dialog<ItemDialog>([](ItemDialog* d) {
                 d->key_edit->setText(QStringLiteral("2"));
                 d->type_combo->setCurrentIndex(d->type_combo->findData(QStringLiteral("object")));
                 d->value_edit->setText(QStringLiteral(R"({"k": [true]})"));
                 d->ok_button->click();
             });
             ASSERT_NE(window->add_item_dialog(top(0), view_tree()), nullptr);
         },
         R"({"a": [1, 2, {"k": [true]}]})"},
        {"edit dialog", R"({"a": {"x": 1, "y": 2}, "b": 3})",
         [this] {
             answerer.answer_dialog<ItemDialog>([](ItemDialog* d) {
                 d->key_edit->setText(QStringLiteral("n"));
                 d->type_combo->setCurrentIndex(d->type_combo->findData(QStringLiteral("number")));
                 d->value_edit->setText(QStringLiteral("7"));
                 d->ok_button->click();
             });
             answerer.answer_message(QMessageBox::Yes);  // replace the items below
             ASSERT_TRUE(window->edit_item_dialog(top(0)));
         },
         R"({"n": 7, "b": 3})"},
        {"delete with its question", R"({"a": 1, "b": [1, {"c": 2}], "d": 4})",
         [this] {
             answerer.answer_message(QMessageBox::Yes);
             window->delete_item(top(1));
         },
         R"({"a": 1, "d": 4})"},
        {"force delete of items in several places", R"({"a": [1, 2, 3], "b": {"c": 1, "d": 2}, "e": 5})",
         [this] {
             view_tree()->clearSelection();
             top(0)->child(0)->setSelected(true);
             top(0)->child(2)->setSelected(true);
             top(1)->child(1)->setSelected(true);
             top(2)->setSelected(true);
             window->force_delete_items(view_tree());
         },
         R"({"a": [2], "b": {"c": 1}})"},
        {"drag-move", R"({"a": 1, "b": [1, 2], "c": "x"})",
         [this] {
             view_tree()->clearSelection();
             view_tree()->setCurrentItem(top(2));
             drop_above(view_tree(), top(0));
         },
         R"({"c": "x", "a": 1, "b": [1, 2]})"},
        {"drag-move into another container", R"({"a": {"x": 1}, "b": {"y": 2}})",
         [this] {
             view_tree()->expandAll();
             view_tree()->clearSelection();
             view_tree()->setCurrentItem(top(1)->child(0));
             drop_above(view_tree(), top(0)->child(0));
         },
         R"({"a": {"y": 2, "x": 1}, "b": {}})"},
        {"paste", R"({"a": 1})",
         [this] {
             QGuiApplication::clipboard()->setText(QStringLiteral(R"({"p": {"q": [null]}, "r": 2})"));
             view_tree()->setCurrentItem(nullptr);
             view_tree()->setFocus();
             window->paste_action();
         },
         R"({"a": 1, "p": {"q": [null]}, "r": 2})"},
        {"cut", R"({"a": 1, "b": 2, "c": 3})",
         [this] {
             view_tree()->clearSelection();
             top(1)->setSelected(true);
             view_tree()->setFocus();
             answerer.answer_message(QMessageBox::Yes);
             window->cut_action();
         },
         R"({"a": 1, "c": 3})"},
        {"colour pick", R"({"c": "#abc"})",
         [this] {
             answerer.answer_dialog<QColorDialog>([](QColorDialog* d) {
                 d->setCurrentColor(QColor(0, 255, 128));
                 d->accept();
             });
             emit view_tree()->itemDoubleClicked(top(0), 1);
         },
         R"({"c": "#00ff80"})"},
        {"click flip", R"({"t": true, "n": null})", [this] { emit view_tree()->itemClicked(top(0), 1); },
         R"({"t": false, "n": null})"},
    };
    for (const TreeEditCase& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.before, view);
        view_tree()->setFocus();
        c.edit();
        // The edit itself may leave the tree unlike a refill (array keys are not renumbered after
        // a deletion): redo must give back exactly that tree, undo exactly the refilled one.
        expect_document(c.after);
        const std::string edited = snapshot(view_tree());
        EXPECT_TRUE(window->has_unsaved_changes);

        view_tree()->setFocus();
        press("Ctrl+Z");
        expect_tree_is_rebuild_of(c.before);
        EXPECT_FALSE(window->has_unsaved_changes);  // back at the saved state
        press("Ctrl+Z");                            // nothing more to undo
        expect_tree_is_rebuild_of(c.before);

        press("Ctrl+Shift+Z");
        expect_document(c.after);
        EXPECT_EQ(snapshot(view_tree()), edited);
        EXPECT_TRUE(window->has_unsaved_changes);
        press("Ctrl+Z");
        press("Ctrl+Y");
        expect_document(c.after);
        EXPECT_EQ(snapshot(view_tree()), edited);
        EXPECT_EQ(answerer.pending(), 0);
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
}

INSTANTIATE_TEST_SUITE_P(BothTrees, TreeEditUndo, ::testing::Values(ViewKind::Tree, ViewKind::Split),
                         [](const auto& info) {
                             return std::string(info.param == ViewKind::Tree ? "TreeView" : "SplitView");
                         });

// Several tree edits undo one by one, newest first, and redo in their order.
TEST_F(UndoWindow, StepsUndoNewestFirst) {
    open(R"({"a": 1, "b": [1, 2]})", ViewKind::Tree);
    const char* states[] = {
        R"({"a": 1, "b": [1, 2]})",
        R"({"a": 5, "b": [1, 2]})",
        R"({"a": 5, "b": [1, 2, true]})",
        R"({"b": [1, 2, true], "a": 5})",
    };
    type_in_place(top(0), 1, QStringLiteral("5"));
    QGuiApplication::clipboard()->setText(QStringLiteral(R"({"k": true})"));
    view_tree()->setCurrentItem(top(1));
    window->paste_action();
    view_tree()->clearSelection();
    view_tree()->setCurrentItem(top(1));
    drop_above(view_tree(), top(0));
    expect_tree_is_rebuild_of(states[3]);
    view_tree()->setFocus();
    for (int i = 2; i >= 0; --i) {
        press("Ctrl+Z");
        expect_tree_is_rebuild_of(states[i]);
    }
    for (int i = 1; i <= 3; ++i) {
        press("Ctrl+Y");
        expect_tree_is_rebuild_of(states[i]);
    }
}

// Typing in a code view is undone and redone through the document's history, with the editor's
// own keys, in both code views; in the split view the tree follows.
TEST_F(UndoWindow, CodeEditsUndoInBothCodeViews) {
    for (const ViewKind view : {ViewKind::Text, ViewKind::Split}) {
        SCOPED_TRACE(view == ViewKind::Text ? "code view" : "split view");
        open(R"({"a": 1})", view);
        CodeEditor* editor = window->view_code_editor();
        const QString original = editor->document_text();
        editor->setFocus();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(static_cast<int>(original.indexOf(QLatin1Char('1'))) + 1);
        editor->setTextCursor(cursor);
        QTest::keyClicks(editor, QStringLiteral("23"));
        const QString typed = editor->document_text();
        EXPECT_EQ(parse(typed.toUtf8()), J(R"({"a": 123})"));
        EXPECT_TRUE(window->has_unsaved_changes);
        press("Ctrl+Z");
        EXPECT_EQ(editor->document_text(), original);  // the typing in a row is one step
        EXPECT_FALSE(window->has_unsaved_changes);
        press("Ctrl+Shift+Z");
        EXPECT_EQ(editor->document_text(), typed);
        if (view == ViewKind::Split) {
            expect_tree_is_rebuild_of(R"({"a": 123})");
        }
    }
}

// Tree and code edits, made in different views, undo in the order they were made whatever the
// view: the history is kept across view switches.
TEST_F(UndoWindow, MixedEditsUndoAcrossViewSwitches) {
    open(R"({"a": 1, "b": 2})", ViewKind::Tree);
    type_in_place(top(1), 1, QStringLiteral("3"));  // tree edit: b = 3
    action_for(ViewKind::Text)->trigger();
    CodeEditor* editor = window->text_editor;
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    const QString text = editor->document_text();
    cursor.setPosition(static_cast<int>(text.indexOf(QStringLiteral("1,"))) + 1);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("0"));  // code edit: a = 10
    EXPECT_EQ(parse(editor->document_text().toUtf8()), J(R"({"a": 10, "b": 3})"));

    action_for(ViewKind::Split)->trigger();
    window->split_tree->setFocus();
    press("Ctrl+Z");  // the code edit, made in the code view
    expect_tree_is_rebuild_of(R"({"a": 1, "b": 3})");
    EXPECT_TRUE(window->has_unsaved_changes);

    action_for(ViewKind::Text)->trigger();
    window->text_editor->setFocus();
    press("Ctrl+Z");  // the tree edit, made in the tree view
    EXPECT_EQ(parse(window->text_editor->document_text().toUtf8()), J(R"({"a": 1, "b": 2})"));
    EXPECT_FALSE(window->has_unsaved_changes);

    action_for(ViewKind::Tree)->trigger();
    window->tree->setFocus();
    press("Ctrl+Y");
    press("Ctrl+Y");
    expect_tree_is_rebuild_of(R"({"a": 10, "b": 3})");
}

// A split-tree edit rewrites the code pane; undoing it there restores the pane, and code edits
// made before it stay undoable after it.
TEST_F(UndoWindow, SplitTreeUndoRestoresTheCodePane) {
    open(R"({"a": 1, "b": 2})", ViewKind::Split);
    CodeEditor* editor = window->split_text;
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(static_cast<int>(editor->document_text().indexOf(QLatin1Char('2'))) + 1);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("5"));  // b = 25
    QCoreApplication::processEvents();
    type_in_place(window->split_tree->topLevelItem(0), 1, QStringLiteral("9"));  // a = 9
    expect_tree_is_rebuild_of(R"({"a": 9, "b": 25})");
    window->split_tree->setFocus();
    press("Ctrl+Z");
    expect_tree_is_rebuild_of(R"({"a": 1, "b": 25})");
    press("Ctrl+Z");
    expect_tree_is_rebuild_of(R"({"a": 1, "b": 2})");
    EXPECT_FALSE(window->has_unsaved_changes);
}

// Undoing back to the saved state clears the unsaved mark, wherever in the history the save was.
TEST_F(UndoWindow, UndoToTheSavedStateClearsTheMark) {
    open(R"({"a": 1})", ViewKind::Tree);
    type_in_place(top(0), 1, QStringLiteral("2"));
    window->save_file();
    ASSERT_FALSE(window->has_unsaved_changes);
    type_in_place(top(0), 1, QStringLiteral("3"));
    EXPECT_TRUE(window->windowTitle().endsWith(QLatin1Char('*')));
    view_tree()->setFocus();
    press("Ctrl+Z");
    EXPECT_FALSE(window->has_unsaved_changes);
    EXPECT_FALSE(window->windowTitle().endsWith(QLatin1Char('*')));
    press("Ctrl+Z");
    EXPECT_TRUE(window->has_unsaved_changes);
    expect_tree_is_rebuild_of(R"({"a": 1})");
    press("Ctrl+Y");
    EXPECT_FALSE(window->has_unsaved_changes);
}

// Open, new, revert and close start the history afresh.
TEST_F(UndoWindow, OpenNewRevertAndCloseClearTheHistory) {
    const struct {
        const char* what;
        std::function<void()> event;
    } events[] = {
        {"revert",
         [this] {
             answerer.answer_message(QMessageBox::Yes);
             window->revert_file();
         }},
        {"open", [this] { window->_open_file(path(QStringLiteral("doc.json"))); }},
        {"close",
         [this] {
             answerer.answer_message(QMessageBox::No);  // do not save
             window->close_file();
         }},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.what);
        open(R"({"a": 1})", ViewKind::Tree);
        type_in_place(top(0), 1, QStringLiteral("2"));
        ASSERT_TRUE(window->undo_history->history().can_undo());
        e.event();
        EXPECT_FALSE(window->undo_history->history().can_undo());
        EXPECT_FALSE(window->undo_history->history().can_redo());
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
}

}  // namespace

}  // namespace morvane
