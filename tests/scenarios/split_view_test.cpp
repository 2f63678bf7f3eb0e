// The split view: synchronisation guards, expanded paths while typing, pane limits and the swap.
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QTextCursor>

#include "editor/code_editor.h"
#include "split/tree_overlay.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

class SplitViewTest : public WindowTest {
protected:
    void open(const QByteArray& bytes) {
        window->_open_file(write_file(QStringLiteral("doc.json"), bytes));
        ASSERT_EQ(window->stack->currentWidget(), window->split_widget);
    }
    int text_changes = 0;
};

TEST_F(SplitViewTest, RebuildsNeverStartTheTreeToTextRefresh) {
    open(R"({"b":[1,2],"a":{"c":"d"}})");
    // A programmatic rebuild of the tree leaves the typed text exactly as it is.
    const QString typed = QStringLiteral("{\"b\":[1,2],   \"a\":{\"c\":\"d\"}}");
    QSignalSpy spy(window->split_text, &QPlainTextEdit::textChanged);
    window->split_text->setPlainText(typed);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(window->split_text->toPlainText(), typed);
    window->rebuild_split_tree(window->data);
    EXPECT_EQ(window->split_text->toPlainText(), typed);
    EXPECT_EQ(spy.count(), 1);
    // Members keep the text's order, not a sorted one.
    EXPECT_EQ(window->split_tree->topLevelItem(0)->text(0), QStringLiteral("b"));
}

TEST_F(SplitViewTest, TypingKeepsExpandedPathsAndCursor) {
    open(R"({"one":{"x":1},"two":{"y":2},"three":[3]})");
    window->split_tree->collapseAll();
    window->split_tree->topLevelItem(1)->setExpanded(true);
    // Type a digit into the value 3.
    const QString text = window->split_text->toPlainText();
    const int at = text.lastIndexOf(QLatin1Char('3'));
    QTextCursor c = window->split_text->textCursor();
    c.setPosition(at + 1);
    window->split_text->setTextCursor(c);
    QTest::keyClicks(window->split_text, QStringLiteral("9"));
    EXPECT_EQ(window->split_text->textCursor().position(), at + 2);
    EXPECT_FALSE(window->split_tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(window->split_tree->topLevelItem(1)->isExpanded());
    EXPECT_FALSE(window->split_tree->topLevelItem(2)->isExpanded());
    EXPECT_EQ(window->split_tree->topLevelItem(2)->child(0)->text(1), QStringLiteral("39"));
}

TEST_F(SplitViewTest, TreeEditsFollowTheFormatModeAndClampTheCursor) {
    open(R"({"k":"long value here"})");
    window->split_text->current_mode = QStringLiteral("minify");
    QTextCursor c = window->split_text->textCursor();
    c.movePosition(QTextCursor::End);
    window->split_text->setTextCursor(c);
    window->split_tree->topLevelItem(0)->setText(1, QStringLiteral("v"));
    EXPECT_EQ(window->split_text->toPlainText(), QStringLiteral("{\"k\":\"v\"}"));
    EXPECT_EQ(window->split_text->textCursor().position(), window->split_text->toPlainText().size());
    // The rewrite is not an undoable edit of the user's.
    EXPECT_FALSE(window->split_text->document()->isUndoAvailable());
}

TEST_F(SplitViewTest, OverlayCoversTheTreeAndTakesClicks) {
    open(R"([1])");
    window->split_text->setPlainText(QStringLiteral("[1"));
    EXPECT_TRUE(window->tree_overlay->isVisible());
    EXPECT_EQ(window->tree_overlay->geometry(),
              QRect(0, 0, window->split_tree->width(), window->split_tree->height()));
    EXPECT_EQ(window->tree_overlay->error_label->text(),
              QStringLiteral("The tree view is not available in an invalid file"));
    EXPECT_FALSE(window->tree_overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(window->split_tree->topLevelItem(0)->text(1), QStringLiteral("1"));  // tree kept
    // Resizing the window, moving the splitter alone and swapping the panes keep the overlay over
    // the whole tree.
    const auto covers_tree = [&] {
        QApplication::processEvents();
        return window->tree_overlay->geometry() ==
               QRect(0, 0, window->split_tree->width(), window->split_tree->height());
    };
    window->resize(window->width() + 60, window->height() + 40);
    EXPECT_TRUE(covers_tree());
    const QList<int> sizes = window->splitter->sizes();
    window->splitter->setSizes({sizes[0] + 120, sizes[1] - 120});
    EXPECT_TRUE(covers_tree());
    window->swap_layout_action->trigger();
    EXPECT_TRUE(covers_tree());
}

TEST_F(SplitViewTest, PanesStartAtAThirdAndNeitherCollapses) {
    QSplitter* s = window->splitter;
    ASSERT_EQ(s->count(), 2);
    EXPECT_FALSE(s->isCollapsible(0));
    EXPECT_FALSE(s->isCollapsible(1));
    open(R"({"a":1})");
    const QList<int> sizes = s->sizes();
    const double share = 100.0 * sizes[0] / (sizes[0] + sizes[1]);
    EXPECT_NEAR(share, 35.0, 1.0);
}

TEST_F(SplitViewTest, RowsAddedOrRemovedInTheTreeReachTheText) {
    open(R"({"a":1,"b":2})");
    window->set_modified(false);
    window->split_tree->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QStringLiteral("c"), QStringLiteral("3")}));
    EXPECT_EQ(window->data, parse(R"({"a":1,"b":2,"c":3})"));
    EXPECT_EQ(parse(window->split_text->toPlainText().toUtf8()), window->data);
    EXPECT_TRUE(window->has_unsaved_changes);
    delete window->split_tree->takeTopLevelItem(0);
    EXPECT_EQ(window->data, parse(R"({"b":2,"c":3})"));
    EXPECT_EQ(parse(window->split_text->toPlainText().toUtf8()), window->data);
}

// The first pane keeps between 15 % and 85 % of the room whichever way the splitter is dragged;
// inside those limits a drag is left alone, and the two panes always share the whole room.
TEST_F(SplitViewTest, MovingTheSplitterKeepsThePaneLimits) {
    open(R"({"a":1})");
    QSplitter* s = window->splitter;
    window->resize(1200, 600);
    const int total = s->sizes()[0] + s->sizes()[1];
    ASSERT_GT(total, 400);
    const struct {
        int percent;    // where the drag leaves the first pane
        int low, high;  // the first pane's width afterwards, in percent of the room
    } cases[] = {{1, 15, 15},  {5, 15, 15},  {14, 15, 15}, {20, 20, 20}, {50, 50, 50},
                 {80, 80, 80}, {86, 85, 85}, {95, 85, 85}, {99, 85, 85}};
    for (const auto& c : cases) {
        const int first = total * c.percent / 100;
        s->setSizes({first, total - first});
        emit s->splitterMoved(first, 1);
        const QList<int> sizes = s->sizes();
        EXPECT_EQ(sizes[0] + sizes[1], total) << c.percent;
        // Within a pixel of the limit: the room is rarely a multiple of 100.
        EXPECT_GE(sizes[0], total * c.low / 100 - 1) << c.percent;
        EXPECT_LE(sizes[0], total * c.high / 100 + 1) << c.percent;
    }
}

TEST_F(SplitViewTest, SwapExchangesThePanesAndTheirSizes) {
    open(R"({"a":1})");
    QSplitter* s = window->splitter;
    const int total = s->sizes()[0] + s->sizes()[1];
    s->setSizes({300, total - 300});
    const QList<int> before = s->sizes();
    window->swap_layout_action->trigger();
    EXPECT_EQ(s->widget(0), window->split_tree);
    EXPECT_EQ(s->widget(1), window->split_text);
    EXPECT_EQ(s->sizes(), QList<int>({before[1], before[0]}));
    window->swap_layout_action->trigger();
    EXPECT_EQ(s->widget(0), window->split_text);
    EXPECT_EQ(s->sizes(), before);

    // Outside the split view the command does nothing.
    window->tree_view_action->trigger();
    window->swap_split_layout();
    EXPECT_EQ(s->widget(0), window->split_text);
}

// Frame marks (U+FDD0, U+FDD1) and separators in strings would break their line in the pane. They are
// written as escapes: the tree is usable, shows the characters themselves, and Save writes a file
// that reads back as the document opened.
TEST_F(SplitViewTest, CharactersThePaneWouldBreakAreWrittenAsEscapes) {
    const QByteArray document =
        "{\"ok\":[\"a\xEF\xB7\x90"
        "b\xEF\xB7\x91\xE2\x80\xA9\"]}";
    open(document);
    EXPECT_EQ(window->split_text->document_text(),
              QStringLiteral("{\n    \"ok\": [\n        \"a\\ufdd0b\\ufdd1\\u2029\"\n    ]\n}"));
    EXPECT_TRUE(window->split_tree->isEnabled());
    EXPECT_FALSE(window->tree_overlay->isVisible());
    ASSERT_EQ(window->split_tree->topLevelItemCount(), 1);
    EXPECT_EQ(window->split_tree->topLevelItem(0)->child(0)->text(1), QStringLiteral("a\uFDD0b\uFDD1\u2029"));
    window->save_file();
    EXPECT_EQ(parse(read_file(*window->current_filename)), parse(document));
}

// Showing the document is no edit: entering the split view keeps the document and the flag.
TEST_F(SplitViewTest, EnteringTheSplitViewKeepsTheDocumentAndTheFlag) {
    const QByteArray document = R"({"n":1e3,"s":"007","big":123456789012345678901234567890})";
    open(document);
    window->tree_view_action->trigger();
    EXPECT_FALSE(window->has_unsaved_changes);
    window->split_view_action->trigger();
    EXPECT_FALSE(window->has_unsaved_changes);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - doc.json"));
    EXPECT_EQ(window->data, parse(document));
    EXPECT_EQ(window->data, parse(window->split_text->toPlainText().toUtf8()));
}

}  // namespace

}  // namespace morvane
