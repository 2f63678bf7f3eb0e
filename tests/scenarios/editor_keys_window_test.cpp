// The code editor's everyday keys through the whole window: folding from the View menu leaves the
// document, its unsaved mark, its history and the saved file alone; Enter's indentation and a
// closing bracket's outdent are one undo step each in the window's history; F8 and Ctrl+M reach the
// code editor of the current view, even with the focus elsewhere; the commands are enabled only
// where a code editor is shown.
#include <QAction>
#include <QTextBlock>

#include "editor/code_editor.h"
#include "editor/code_folding.h"
#include "split/undo_history.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

// Already laid out with 4-space indentation and no final newline, so saving it unedited from the
// code view or the split view must give back exactly these bytes. It is plain ASCII, so a byte
// index found here is also a cursor position in the editor. Block numbers count from 0: block 4 is
// the title line and block 5 the price line.
const QByteArray kDocument =
    "{\n"
    "    \"store\": {\n"
    "        \"book\": [\n"
    "            {\n"
    "                \"title\": \"a\",\n"
    "                \"price\": 8\n"
    "            }\n"
    "        ],\n"
    "        \"open\": true\n"
    "    }\n"
    "}";

class EditorKeysWindow : public WindowTest {
protected:
    // Activates the window first, since focus and key clicks depend on an active window. A file
    // opens in the split view, so a view action is triggered just for the other views. A failed
    // ASSERT leaves this helper but not the test that called it.
    void open(ViewKind view) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        file = write_file(QStringLiteral("doc.json"), kDocument);
        window->_open_file(file);
        if (view != ViewKind::Split) {
            action_for(view)->trigger();
        }
        ASSERT_EQ(window->current_view, view);
        ASSERT_FALSE(window->has_unsaved_changes);
    }
    // Looked up anew on each call, because the code view and the split pane have separate editors
    // and the answer changes with the current view.
    CodeEditor* editor() const { return window->view_code_editor(); }
    // textCursor() returns a copy, so the moved cursor has to be set back on the editor. Moving it
    // without KeepAnchor also drops any selection.
    void put_cursor(int position) {
        QTextCursor c = editor()->textCursor();
        c.setPosition(position);
        editor()->setTextCursor(c);
        editor()->setFocus();
    }

    QString file;
};

TEST_F(EditorKeysWindow, CodeCommandsAreEnabledWhereACodeEditorIsShown) {
    const char* commands[] = {"Fold All", "Unfold All", "Go to Matching Bracket", "Go to Error"};
    for (const char* name : commands) {
        // The first letter picks the menu: the "Go to" entries are under Edit, the two fold
        // entries under View.
        QAction* a = menu_item(name[0] == 'G' ? QStringLiteral("Edit") : QStringLiteral("View"),
                               QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isEnabled()) << name << " on the home page";
    }
    open(ViewKind::Split);
    // Text comes twice so that the commands are seen to be enabled again after the tree view and
    // after the diagram view.
    const std::pair<ViewKind, bool> views[] = {{ViewKind::Split, true},
                                               {ViewKind::Tree, false},
                                               {ViewKind::Text, true},
                                               {ViewKind::Diagram, false},
                                               {ViewKind::Text, true}};
    for (const auto& [view, enabled] : views) {
        action_for(view)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->current_view == view; }, 5000));
        for (const char* name : commands) {
            QAction* a = menu_item(name[0] == 'G' ? QStringLiteral("Edit") : QStringLiteral("View"),
                                   QString::fromLatin1(name));
            EXPECT_EQ(a->isEnabled(), enabled) << name << " in view " << static_cast<int>(view);
        }
    }
}

TEST_F(EditorKeysWindow, FoldingChangesNeitherTheDocumentNorWhatIsSaved) {
    for (const ViewKind view : {ViewKind::Text, ViewKind::Split}) {
        open(view);
        const QString text = editor()->document_text();
        // Taken before folding, so a fold recorded as an undo step would show up as a larger
        // history.
        const std::size_t steps = window->undo_history->history().size();
        menu_item(QStringLiteral("View"), QStringLiteral("Fold All"))->trigger();
        ASSERT_FALSE(editor()->folding->folds().empty());
        EXPECT_FALSE(editor()->document()->findBlockByNumber(4).isVisible());
        EXPECT_EQ(editor()->document_text(), text);
        EXPECT_FALSE(window->has_unsaved_changes);
        EXPECT_EQ(window->undo_history->history().size(), steps);
        EXPECT_FALSE(window->undo_history->history().can_undo());

        // Saved once folded and once unfolded. A save that skipped hidden lines would make the
        // first result differ from kDocument.
        window->save_action->trigger();
        const QByteArray saved_folded = read_file(file);
        menu_item(QStringLiteral("View"), QStringLiteral("Unfold All"))->trigger();
        EXPECT_TRUE(editor()->folding->folds().empty());
        EXPECT_TRUE(editor()->document()->findBlockByNumber(4).isVisible());
        window->save_action->trigger();
        EXPECT_EQ(saved_folded, read_file(file));
        EXPECT_EQ(saved_folded, kDocument);
        window->close_file();
    }
}

TEST_F(EditorKeysWindow, IndentationAndOutdentAreOneUndoStepEach) {
    open(ViewKind::Text);
    // After `"book": [` on line 2: a new line one level deeper than that line.
    const int after_bracket = static_cast<int>(kDocument.indexOf("[\n")) + 1;
    // The cursor stands behind the bracket, at the end of a line indented by 8 spaces. Enter
    // therefore has to indent by 12, and the closing bracket typed next pulls that line back to 8.
    put_cursor(after_bracket);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(editor()->textCursor().block().text(), QStringLiteral("            "));
    QTest::keyClicks(editor(), QStringLiteral("]"));
    EXPECT_EQ(editor()->textCursor().block().text(), QStringLiteral("        ]"));
    EXPECT_TRUE(window->has_unsaved_changes);

    QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);  // the outdent and its bracket
    EXPECT_EQ(editor()->textCursor().block().text(), QStringLiteral("            "));
    QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);  // the line break and its indentation
    EXPECT_EQ(editor()->document_text(), QString::fromUtf8(kDocument));
    // Two undos reach the text as it was opened, and the unsaved mark has to go with the last of
    // them.
    EXPECT_FALSE(window->has_unsaved_changes);
    QTest::keyClick(editor(), Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyClick(editor(), Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(editor()->document()->findBlockByNumber(3).text(), QStringLiteral("        ]"));
}

TEST_F(EditorKeysWindow, F8FromOutsideTheCodePaneGoesToTheError) {
    open(ViewKind::Split);
    // A value broken on line 6: "price": 8 becomes "price": 8x.
    const int price = static_cast<int>(kDocument.indexOf("8\n"));
    // Placed right behind the 8, so the typed x lands at price + 1 and the offsets before it stay
    // valid.
    put_cursor(price + 1);
    QTest::keyClicks(editor(), QStringLiteral("x"));
    ASSERT_TRUE(editor()->json_status_text->text().contains(QStringLiteral("line 6")));
    // The focus elsewhere in the window (the tree takes none while the text does not read).
    put_cursor(0);
    editor()->clearFocus();
    ASSERT_FALSE(editor()->hasFocus());
    // Sent to the window and not to the editor, so the key works here only if the shortcut is
    // handled for the whole window.
    QTest::keyClick(window.get(), Qt::Key_F8);
    EXPECT_EQ(editor()->textCursor().blockNumber(), 5);
    EXPECT_EQ(editor()->textCursor().position(), price + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }, 5000));
}

TEST_F(EditorKeysWindow, ControlMJumpsInTheCodeViewAndTheSplitPane) {
    for (const ViewKind view : {ViewKind::Text, ViewKind::Split}) {
        open(view);
        const int book = static_cast<int>(kDocument.indexOf('['));
        const int book_end = static_cast<int>(kDocument.indexOf(']'));
        put_cursor(book);
        // The cursor is in front of the opening bracket, and match holds the document position of
        // its partner.
        EXPECT_EQ(editor()->highlighted_brackets().match, book_end);
        QTest::keyClick(editor(), Qt::Key_M, Qt::ControlModifier);
        EXPECT_EQ(editor()->textCursor().position(), book_end);
        // From the menu as well.
        menu_item(QStringLiteral("Edit"), QStringLiteral("Go to Matching Bracket"))->trigger();
        // The second jump starts at the closing bracket and leads back, so both directions are
        // covered.
        EXPECT_EQ(editor()->textCursor().position(), book);
        EXPECT_EQ(editor()->document_text(), QString::fromUtf8(kDocument));
        window->close_file();
    }
}

}  // namespace

}  // namespace morvane
