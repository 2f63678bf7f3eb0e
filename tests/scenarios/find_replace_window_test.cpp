// Find and replace in a real main window, wired as the window wires it: the editor of the current
// view, the modified flag, and in the split view the tree that follows the code pane.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "editor/code_editor.h"
#include "editor/find_replace_dialog.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

class FindReplaceWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const QString file = write_file("doc.json", "{\"a\": \"x\", \"b\": [\"x\", \"y\", \"x\"]}");
        window->_open_file(file);
        ASSERT_EQ(window->current_view, ViewKind::Split);
        ASSERT_FALSE(window->has_unsaved_changes);
        window->show_find_replace_dialog();
        dialog = window->find_replace_dialog;
        ASSERT_NE(dialog, nullptr);
    }

    FindReplaceDialog* dialog = nullptr;
};

TEST_F(FindReplaceWindow, ReplaceAllInTheSplitViewRefreshesTheTreeOnce) {
    int refreshes = 0;
    QObject::connect(window->split_text, &QPlainTextEdit::textChanged, [&] { ++refreshes; });
    dialog->find_input->setText("\"x\"");
    dialog->replace_input->setText("{\"k\": 1}");
    answerer.answer_message(QMessageBox::Ok);
    dialog->replace_all();
    EXPECT_EQ(answerer.seen.value(0).text, "Replaced 3 occurrence(s).");
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(window->has_unsaved_changes);
    EXPECT_TRUE(window->windowTitle().endsWith("*"));
    // The tree shows the new document: "a" is now an object, and so are two elements of "b".
    ASSERT_EQ(window->split_tree->topLevelItemCount(), 2);
    QTreeWidgetItem* a = window->split_tree->topLevelItem(0);
    ASSERT_EQ(a->childCount(), 1);
    EXPECT_EQ(a->child(0)->text(0), "k");
    EXPECT_EQ(a->child(0)->text(1), "1");
    QTreeWidgetItem* b = window->split_tree->topLevelItem(1);
    ASSERT_EQ(b->childCount(), 3);
    EXPECT_EQ(b->child(0)->childCount(), 1);
    EXPECT_EQ(b->child(1)->text(1), "y");
    EXPECT_EQ(b->child(2)->childCount(), 1);
    EXPECT_EQ(parse(window->split_text->toPlainText().toUtf8()),
              parse("{\"a\": {\"k\": 1}, \"b\": [{\"k\": 1}, \"y\", {\"k\": 1}]}"));
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(FindReplaceWindow, EachViewSearchesItsOwnEditorOrNone) {
    dialog->find_input->setText("y");
    dialog->replace_input->setText("z");

    window->switch_view(ViewKind::Tree);
    dialog->find_text(false);
    dialog->replace_all();
    EXPECT_TRUE(answerer.seen.isEmpty());
    EXPECT_FALSE(window->has_unsaved_changes);

    window->switch_view(ViewKind::Text);
    dialog->find_text(false);
    EXPECT_EQ(window->text_editor->textCursor().selectedText(), "y");
    answerer.answer_message(QMessageBox::Ok);
    dialog->replace_all();
    EXPECT_TRUE(window->text_editor->toPlainText().contains("\"z\""));
    EXPECT_TRUE(window->has_unsaved_changes);
    EXPECT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

}  // namespace

}  // namespace morvane
