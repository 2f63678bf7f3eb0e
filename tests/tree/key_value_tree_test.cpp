// The key/value tree's own behaviour, through real key presses and selections: typing letters
// jumps to the next key shown that starts with them (case-insensitive, wrapping, extended while
// typed quickly, the same letter stepping on), and the status row under the items shows the
// selected item's path, kept current when the items change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "support/bare_trees.h"
#include "support/json_helpers.h"
#include "tree/key_value_tree.h"
#include "tree/tree_mapping.h"
#include "ui/elided_label.h"

namespace morvane {

using morvane::test::BareTrees;
using morvane::test::J;

namespace {

// Keys typed "quickly" stay one prefix for a minute; a "pause" outlasts a 1 ms interval.
constexpr int kQuick = 60000;

class KeyValueTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setKeyboardInputInterval(kQuick);
        tree.setSelectionMode(QAbstractItemView::ExtendedSelection);  // as in the window
        tree.resize(500, 400);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }
    void TearDown() override { QApplication::setKeyboardInputInterval(kQuick); }

    void fill(const char* json) {
        trees.mapping.fill(&tree, J(json));
        tree.collapseAll();
    }
    // The item at a "/"-joined key path ("nested/bolt").
    QTreeWidgetItem* at(const QString& keys) {
        QTreeWidgetItem* item = tree.invisibleRootItem();
        for (const QString& key : keys.split(QLatin1Char('/'))) {
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < item->childCount() && next == nullptr; ++i) {
                if (item->child(i)->text(0) == key) {
                    next = item->child(i);
                }
            }
            if (next == nullptr) {
                ADD_FAILURE() << "no item " << keys.toStdString();
                return nullptr;
            }
            item = next;
        }
        return item;
    }
    QString current() const {
        QStringList keys;
        for (const QTreeWidgetItem* i = tree.currentItem(); i != nullptr; i = i->parent()) {
            keys.prepend(i->text(0));
        }
        return keys.join(QLatin1Char('/'));
    }
    // Types `keys`; a space in it is a pause longer than the keyboard input interval, a ">" a
    // move to the first item (as a click would) between two letters.
    void type(const QString& keys) {
        for (const QChar c : keys) {
            if (c == QLatin1Char(' ')) {
                QApplication::setKeyboardInputInterval(1);
                QTest::qWait(15);
                continue;
            }
            if (c == QLatin1Char('>')) {
                tree.setCurrentItem(tree.topLevelItem(0));
                continue;
            }
            QTest::keyClicks(&tree, QString(c));
            QApplication::setKeyboardInputInterval(kQuick);
        }
    }
    QString status() const { return tree.path_label()->text(); }

    BareTrees trees;
    KeyValueTree tree;
};

const char* const kFruit = R"({"apple": 1, "banana": 2, "Blueberry": 3, "cat": 4, "cherry": 5,)"
                           R"( "nested": {"bolt": true, "cog": [10, 11]}, "zebra": null})";

TEST_F(KeyValueTreeTest, TypingJumpsToTheNextKeyShownThatStartsWithTheLetters) {
    const struct {
        const char* name;
        const char* start;   // current item before typing ("" for none)
        const char* expand;  // items expanded first, ","-separated
        const char* hide;    // an item hidden first (as the find bar's filter does)
        const char* keys;    // typed; " " is a pause
        const char* expected;
    } cases[] = {
        {"first match with nothing current", "", "", "", "b", "banana"},
        {"case-insensitive", "", "", "", "Z", "zebra"},
        {"after the current item", "banana", "", "", "b", "Blueberry"},
        {"the current item itself is passed by", "cat", "", "", "c", "cherry"},
        {"wraps to the top", "zebra", "", "", "a", "apple"},
        {"wraps past the current item", "cherry", "", "", "c", "cat"},
        {"quick letters extend the prefix", "", "", "", "ch", "cherry"},
        {"a longer prefix keeps a current item that still matches", "", "", "", "blu", "Blueberry"},
        {"the same letter again steps on", "", "", "", "bb", "Blueberry"},
        {"the same letter cycles and wraps", "", "", "", "bbb", "banana"},
        {"a pause starts a new prefix", "", "", "", "ch a", "apple"},
        {"a pause then the same letter steps on", "", "", "", "c c", "cherry"},
        {"a move elsewhere starts a new prefix", "", "", "", "c>h", "apple"},
        {"no match leaves the current item", "cat", "", "", "q", "cat"},
        {"a prefix that stops matching keeps the last match", "", "", "", "chx", "cherry"},
        {"keys inside collapsed items are not shown", "apple", "", "", "bo", "banana"},
        {"expanded items are searched in display order", "banana", "nested", "", "bo", "nested/bolt"},
        {"array positions are keys too", "nested/cog", "nested,nested/cog", "", "1", "nested/cog/1"},
        {"hidden items are passed by", "", "", "banana", "b", "Blueberry"},
        {"children of hidden items are passed by", "cherry", "nested", "nested", "c", "cat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(kFruit);
        tree.setCurrentItem(nullptr);
        for (const QString& keys :
             QString::fromLatin1(c.expand).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            at(keys)->setExpanded(true);
        }
        if (*c.hide != '\0') {
            at(QString::fromLatin1(c.hide))->setHidden(true);
        }
        if (*c.start != '\0') {
            tree.setCurrentItem(at(QString::fromLatin1(c.start)));
        }
        type(QString::fromLatin1(c.keys));
        EXPECT_EQ(current(), QString::fromLatin1(c.expected));
        // The item jumped to is the one selected item.
        ASSERT_EQ(tree.selectedItems().size(), 1);
        EXPECT_EQ(tree.selectedItems().first(), tree.currentItem());
    }
}

TEST_F(KeyValueTreeTest, TheJumpScrollsTheItemIntoView) {
    QString json = QStringLiteral("{");
    for (int i = 0; i < 300; ++i) {
        json += QStringLiteral("\"a%1\": %1, ").arg(i);
    }
    json += QStringLiteral("\"zz\": 0}");
    fill(json.toUtf8().constData());
    tree.setCurrentItem(tree.topLevelItem(0));
    type(QStringLiteral("z"));
    ASSERT_EQ(current(), QStringLiteral("zz"));
    EXPECT_TRUE(tree.viewport()->rect().intersects(tree.visualItemRect(tree.currentItem())));
}

TEST_F(KeyValueTreeTest, FindKeyPrefixWithoutItemsOrPrefixFindsNothing) {
    EXPECT_EQ(morvane::tree::find_key_prefix(&tree, nullptr, QStringLiteral("a"), false), nullptr);
    fill(kFruit);
    EXPECT_EQ(morvane::tree::find_key_prefix(&tree, nullptr, QString(), false), nullptr);
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        tree.topLevelItem(i)->setHidden(true);
    }
    EXPECT_EQ(morvane::tree::find_key_prefix(&tree, nullptr, QStringLiteral("a"), false), nullptr);
}

TEST_F(KeyValueTreeTest, StatusRowShowsTheSelectedItemsPath) {
    const char* const doc =
        R"({"store": {"book": [{"title": "A"}, {"it's": "B"}]}, "a b": 1, "n": [[0, [5]]]})";
    const struct {
        const char* name;
        QStringList select;  // selected, in order; the last becomes current unless `current` says
        const char* current;
        const char* expected;
    } cases[] = {
        {"top-level member", {"store"}, nullptr, "$['store']"},
        {"array element in a member", {"store/book/0"}, nullptr, "$['store']['book'][0]"},
        {"member of an element", {"store/book/1/it's"}, nullptr, "$['store']['book'][1]['it\\'s']"},
        {"key with a blank", {"a b"}, nullptr, "$['a b']"},
        {"nested arrays", {"n/0/1/0"}, nullptr, "$['n'][0][1][0]"},
        {"nothing selected", {}, nullptr, ""},
        {"several selected: the current one", {"store", "n"}, "n", "$['n']"},
        {"current item not selected: the first selected", {"a b"}, "store", "$['a b']"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(doc);
        tree.expandAll();
        tree.clearSelection();
        for (const QString& keys : c.select) {
            tree.setCurrentItem(at(keys), 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (c.current != nullptr) {
            tree.setCurrentItem(at(QString::fromLatin1(c.current)), 0, QItemSelectionModel::NoUpdate);
        }
        // Shown at once on a selection change, and still right once the queued work is done.
        if (!c.select.isEmpty()) {
            EXPECT_EQ(status(), QString::fromUtf8(c.expected));
        }
        QApplication::processEvents();
        EXPECT_EQ(status(), QString::fromUtf8(c.expected));
    }
}

TEST_F(KeyValueTreeTest, StatusRowFollowsChangesOfTheItems) {
    fill(R"({"a": {"x": 1}, "b": [1, 2, 3]})");
    tree.expandAll();
    tree.setCurrentItem(at(QStringLiteral("a/x")));
    ASSERT_EQ(status(), QStringLiteral("$['a']['x']"));

    // A key renamed in place.
    at(QStringLiteral("a"))->setText(0, QStringLiteral("renamed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("$['renamed']['x']"); }, 5000))
        << status().toStdString();

    // A row taken out above the selected element moves its position.
    tree.setCurrentItem(at(QStringLiteral("b/2")));
    ASSERT_EQ(status(), QStringLiteral("$['b'][2]"));
    QTreeWidgetItem* b = at(QStringLiteral("b"));
    delete b->takeChild(0);
    // An array element's path follows its position.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("$['b'][1]"); }, 5000))
        << status().toStdString();

    // A refill with the tree's signals blocked (as the split view does while typing) clears the
    // selection: the row empties.
    tree.blockSignals(true);
    trees.mapping.fill(&tree, J(R"({"c": 1})"));
    tree.blockSignals(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().isEmpty(); }, 5000)) << status().toStdString();
}

TEST_F(KeyValueTreeTest, StatusRowSitsBelowTheItemsAndShortensLongPathsInTheMiddle) {
    QString json = QStringLiteral("{\"first_level_key_that_is_long\": ");
    QString close;
    for (int i = 0; i < 12; ++i) {
        json += QStringLiteral("{\"level_%1_with_a_long_name\": ").arg(i);
        close += QLatin1Char('}');
    }
    json += QStringLiteral("\"leaf\"") + close + QLatin1Char('}');
    fill(json.toUtf8().constData());
    tree.expandAll();
    QTreeWidgetItem* leaf = tree.topLevelItem(0);
    while (leaf->childCount() > 0) {
        leaf = leaf->child(0);
    }
    tree.setCurrentItem(leaf);
    const QString path = status();
    ASSERT_TRUE(path.startsWith(QStringLiteral("$['first_level_key_that_is_long']"))) << path.toStdString();
    ASSERT_TRUE(path.endsWith(QStringLiteral("['level_11_with_a_long_name']"))) << path.toStdString();

    ElidedLabel* row = tree.path_label();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible() && row->height() > 0; }, 5000));
    // Below the items, as wide as they are, and not over them.
    const QRect items = tree.viewport()->geometry();
    EXPECT_GT(row->geometry().top(), items.bottom());
    EXPECT_LE(row->geometry().bottom(), tree.rect().bottom());
    EXPECT_EQ(row->geometry().left(), items.left());
    EXPECT_EQ(row->width(), items.width());
    // Too long for the row: both ends stay, the middle gives way; the whole path is its tooltip.
    const QString shown = row->shown_text();
    EXPECT_TRUE(row->is_elided());
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("$['first"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("name']"))) << shown.toStdString();
    EXPECT_EQ(row->toolTip(), path);

    // Wider: the whole path fits.
    tree.resize(4000, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->width() > 3000; }, 5000));
    EXPECT_EQ(row->shown_text(), path);
    // The row stays under the items when the header is hidden.
    tree.setHeaderHidden(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.viewport()->geometry().top() <= 1; }, 5000));
    EXPECT_GT(row->geometry().top(), tree.viewport()->geometry().bottom());
}

}  // namespace

}  // namespace morvane
