// The trees' keys and status rows through the whole window: letters typed in a tree jump to keys
// (and open no dialog), Ctrl+Shift+E edits, and the status row under each
// tree shows the selected item's path through jumps, edits, undo and view switches.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "support/window_fixture.h"
#include "tree/item_dialog.h"
#include "tree/key_value_tree.h"
#include "ui/elided_label.h"

namespace morvane {

using morvane::test::J;
using morvane::test::WindowTest;

namespace {

class TreeKeysWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QApplication::setKeyboardInputInterval(60000);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->_open_file(write_file(QStringLiteral("doc.json"),
                                      R"({"alpha": 1, "box": {"bolt": true, "cog": [7, 8]}, "beta": "b"})"));
    }
    void TearDown() override {
        QApplication::setKeyboardInputInterval(60000);
        WindowTest::TearDown();
    }
    static QString status(QTreeWidget* tree) {
        return qobject_cast<KeyValueTree*>(tree)->path_label()->text();
    }
    void press(QWidget* target, const char* keys) {
        window->activateWindow();  // a dialog answered before may have left it inactive
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        target->setFocus();
        QTest::keySequence(target, QKeySequence(QString::fromLatin1(keys)));
        QApplication::processEvents();
    }
    // Letters typed as a new prefix (after a pause).
    static void type(QTreeWidget* tree, const char* letters) {
        const QString keys = QString::fromLatin1(letters);
        QApplication::setKeyboardInputInterval(1);
        QTest::qWait(15);
        QTest::keyClicks(tree, keys.left(1));
        QApplication::setKeyboardInputInterval(60000);
        QTest::keyClicks(tree, keys.mid(1));
    }
};

TEST_F(TreeKeysWindow, KeysAndStatusRowInTheTreeView) {
    action_for(ViewKind::Tree)->trigger();
    ASSERT_EQ(window->current_view, ViewKind::Tree);
    QTreeWidget* tree = window->tree;
    tree->expandAll();
    tree->setFocus();
    EXPECT_EQ(status(tree), QString());

    type(tree, "bo");
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("box"));
    EXPECT_EQ(status(tree), QStringLiteral("$['box']"));
    type(tree, "bol");
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("bolt"));
    EXPECT_EQ(status(tree), QStringLiteral("$['box']['bolt']"));
    // Plain "a" and "e" jump (or stay); no dialog opens and nothing changes.
    type(tree, "e");
    type(tree, "a");
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("alpha"));
    EXPECT_TRUE(answerer.seen.isEmpty());
    EXPECT_FALSE(window->has_unsaved_changes);

    // Ctrl+Shift+E edits the selected item: its new key shows in the status row.
    type(tree, "be");
    answerer.answer_dialog<ItemDialog>([](ItemDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Item"));
        d->key_edit->setText(QStringLiteral("nut"));
        d->ok_button->click();
    });
    press(tree, "Ctrl+Shift+E");
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(window->tree_mapping.read(tree),
              J(R"({"alpha": 1, "box": {"bolt": true, "cog": [7, 8]}, "nut": "b"})"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status(tree) == morvane::tree::selection_path_text(tree); }, 5000));
    EXPECT_EQ(status(tree), QStringLiteral("$['nut']"));

    // Undo puts the key back; the row never shows a path the tree no longer has.
    press(tree, "Ctrl+Z");
    EXPECT_EQ(window->tree_mapping.read(tree),
              J(R"({"alpha": 1, "box": {"bolt": true, "cog": [7, 8]}, "beta": "b"})"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status(tree) == morvane::tree::selection_path_text(tree); }, 5000))
        << status(tree).toStdString();
    EXPECT_FALSE(status(tree).contains(QStringLiteral("nut")));
    EXPECT_EQ(status(tree), QStringLiteral("$['beta']"));

    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(TreeKeysWindow, EachTreeShowsItsOwnSelectionAcrossViewSwitches) {
    QTreeWidget* split = window->split_tree;
    ASSERT_EQ(window->current_view, ViewKind::Split);
    split->expandAll();
    type(split, "c");
    EXPECT_EQ(status(split), QStringLiteral("$['box']['cog']"));

    action_for(ViewKind::Tree)->trigger();
    QTreeWidget* tree = window->tree;
    ASSERT_TRUE(qobject_cast<KeyValueTree*>(tree)->path_label()->isVisible());
    tree->expandAll();
    type(tree, "cog");
    type(tree, "1");  // the second element: keys of array elements are their positions
    EXPECT_EQ(status(tree), QStringLiteral("$['box']['cog'][1]"));

    action_for(ViewKind::Split)->trigger();
    ASSERT_TRUE(qobject_cast<KeyValueTree*>(split)->path_label()->isVisible());
    EXPECT_EQ(status(split), morvane::tree::selection_path_text(split));
    // Nothing selected in a tree: its row is empty.
    split->clearSelection();
    EXPECT_EQ(status(split), QString());
}

// The Edit dialog answered with OK and nothing changed leaves every kind of value as it was: a
// bool stays a bool, a number a number, and so on.
TEST_F(TreeKeysWindow, EditDialogAcceptedUnchangedKeepsEachValue) {
    window->_open_file(write_file(QStringLiteral("kinds.json"),
                                  R"({"flag": true, "off": false, "n": 12.50, "z": null, "s": "true"})"));
    action_for(ViewKind::Tree)->trigger();
    ASSERT_EQ(window->current_view, ViewKind::Tree);
    QTreeWidget* tree = window->tree;
    const morvane::json::Value before = window->tree_mapping.read(tree);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        SCOPED_TRACE(item->text(0).toStdString());
        tree->setCurrentItem(item);
        answerer.answer_dialog<ItemDialog>([](ItemDialog* d) { d->ok_button->click(); });
        press(tree, "Ctrl+Shift+E");
        ASSERT_EQ(answerer.seen.size(), static_cast<qsizetype>(row + 1));
        EXPECT_EQ(morvane::json::write(window->tree_mapping.read(tree)), morvane::json::write(before));
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
}

}  // namespace

}  // namespace morvane
