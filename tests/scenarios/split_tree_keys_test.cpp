// The split view's tree in a real window: its status row shows the selected item's path and stays
// true when typing in the code pane rebuilds the tree (with the tree's signals blocked); letters
// typed in the tree jump to keys and never edit; the row stays under the tree after a pane swap.
#include <QApplication>
#include <QTextCursor>
#include <functional>

#include "editor/code_editor.h"
#include "support/window_fixture.h"
#include "tree/key_value_tree.h"
#include "ui/elided_label.h"

namespace morvane {

using morvane::test::J;
using morvane::test::WindowTest;

namespace {

class SplitTreeKeys : public WindowTest {
public:  // the steps of a table reach the fixture through a reference
    void SetUp() override {
        WindowTest::SetUp();
        QApplication::setKeyboardInputInterval(60000);
        window->_open_file(write_file(QStringLiteral("doc.json"),
                                      R"({"store": {"book": [{"title": "A"}]}, "name": 1, "nil": null})"));
        ASSERT_EQ(window->stack->currentWidget(), window->split_widget);
        tree = qobject_cast<KeyValueTree*>(window->split_tree);
        ASSERT_NE(tree, nullptr);
        tree->expandAll();
    }
    void TearDown() override {
        QApplication::setKeyboardInputInterval(60000);
        WindowTest::TearDown();
    }
    QString status() const { return tree->path_label()->text(); }
    // A click on `item`, or on the empty area below the items for nullptr.
    void click(QTreeWidgetItem* item) {
        QPoint at(10, tree->viewport()->height() - 4);
        if (item != nullptr) {
            tree->scrollToItem(item);
            at = tree->visualItemRect(item).center();
        }
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Replaces the first `from` in the code pane with `to`, as typed.
    void retype(const QString& from, const QString& to) {
        const int at = window->split_text->toPlainText().indexOf(from);
        ASSERT_GE(at, 0);
        QTextCursor cursor = window->split_text->textCursor();
        cursor.setPosition(at);
        cursor.setPosition(at + from.size(), QTextCursor::KeepAnchor);
        window->split_text->setTextCursor(cursor);
        QTest::keyClicks(window->split_text, to);
    }
    KeyValueTree* tree = nullptr;
};

TEST_F(SplitTreeKeys, StatusRowFollowsTheSelectionAndTheCodePane) {
    const struct {
        const char* what;
        std::function<void(SplitTreeKeys&)> act;
        const char* expected;
    } steps[] = {
        {"click on a nested member",
         [](SplitTreeKeys& t) { t.click(t.tree->topLevelItem(0)->child(0)->child(0)->child(0)); },
         "$['store']['book'][0]['title']"},
        {"letters typed in the tree",
         [](SplitTreeKeys& t) { QTest::keyClicks(t.tree, QStringLiteral("na")); }, "$['name']"},
        {"the key renamed in the code pane: the rebuilt tree has no selection",
         [](SplitTreeKeys& t) { t.retype(QStringLiteral("\"name\""), QStringLiteral("\"label\"")); }, ""},
        {"a click after the rebuild", [](SplitTreeKeys& t) { t.click(t.tree->topLevelItem(1)); },
         "$['label']"},
        {"a click on the empty area below the items", [](SplitTreeKeys& t) { t.click(nullptr); }, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*this);
        ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QString::fromUtf8(s.expected); }, 5000))
            << status().toStdString();
        EXPECT_EQ(status(), morvane::tree::selection_path_text(tree));
    }
}

TEST_F(SplitTreeKeys, LettersJumpAndNeverEdit) {
    const QByteArray before = window->split_text->toPlainText().toUtf8();
    const struct {
        const char* keys;
        const char* expected_key;
    } cases[] = {
        {"e", nullptr},  // no key starts with "e": nothing moves, no Edit dialog
        {"n", "name"},  {"n", "nil"}, {"a", nullptr}, {"s", "store"}, {"T", "title"},
    };
    tree->setCurrentItem(nullptr);
    QString expected_current;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        QApplication::setKeyboardInputInterval(1);
        QTest::qWait(15);  // each letter starts a new prefix
        QTest::keyClicks(tree, QString::fromLatin1(c.keys));
        if (c.expected_key != nullptr) {
            expected_current = QString::fromLatin1(c.expected_key);
        }
        const QString current = tree->currentItem() != nullptr ? tree->currentItem()->text(0) : QString();
        EXPECT_EQ(current, expected_current);
    }
    QApplication::processEvents();
    EXPECT_TRUE(answerer.seen.isEmpty());
    EXPECT_FALSE(answerer.unexpected_dialog);
    EXPECT_EQ(window->split_text->toPlainText().toUtf8(), before);
}

TEST_F(SplitTreeKeys, StatusRowStaysUnderTheTreeAfterASwap) {
    tree->setCurrentItem(tree->topLevelItem(0));
    for (int swaps = 0; swaps < 2; ++swaps) {
        SCOPED_TRACE(swaps);
        window->swap_split_layout();
        ASSERT_EQ(window->splitter->indexOf(tree), swaps == 0 ? 0 : 1);
        ElidedLabel* row = tree->path_label();
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible() && row->width() > 0; }, 5000));
        EXPECT_GT(row->geometry().top(), tree->viewport()->geometry().bottom());
        EXPECT_LE(row->geometry().bottom(), tree->rect().bottom());
        EXPECT_EQ(row->width(), tree->viewport()->width());
        EXPECT_EQ(row->text(), QStringLiteral("$['store']"));
    }
}

}  // namespace

}  // namespace morvane
