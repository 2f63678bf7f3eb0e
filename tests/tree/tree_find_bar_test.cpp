// The find bar of a tree, through its widgets: what matches (keys and values, case, whole word),
// the order of F3 / Shift+F3 / Return with wrapping, the filter keeping matches and their
// ancestors, and closing with Escape.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include "support/bare_trees.h"
#include "support/json_helpers.h"
#include "tree/tree_find_bar.h"

namespace morvane {

using morvane::test::BareTrees;
using morvane::test::J;

namespace {

TEST(TextMatches, CaseAndWholeWord) {
    using morvane::tree::FindOptions;
    using morvane::tree::text_matches;
    // The rows fix what a whole word is: letters, digits and the underscore continue a word, so
    // "cat_x" and "1.5e3" do not match, while "-" and "." end one, so "a-cat." does. In "cats cat"
    // the first hit fails and the search has to go on to the second. An empty needle matches
    // nothing.
    const struct {
        const char* text;
        const char* needle;
        bool match_case;
        bool whole_word;
        bool matches;
    } cases[] = {
        {"Catalog", "cat", false, false, true}, {"Catalog", "cat", true, false, false},
        {"Catalog", "cat", false, true, false}, {"the cat sat", "cat", false, true, true},
        {"cat_x", "cat", false, true, false},   {"a-cat.", "cat", false, true, true},
        {"cats cat", "cat", false, true, true}, {"x", "", false, false, false},
        {"1.5e3", "1.5", false, true, false},   {"#abc", "#ab", false, true, false},
        {"ÄPFEL", "äpfel", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.needle);
        // Both strings go through fromUtf8 because the "ÄPFEL" row checks case folding beyond
        // ASCII.
        EXPECT_EQ(text_matches(QString::fromUtf8(c.text), QString::fromUtf8(c.needle),
                               FindOptions{c.match_case, c.whole_word}),
                  c.matches);
    }
}

// Each test gets a fresh tree with the bar already open. Three values hold "cat" in different
// shapes ("Cat", "catalog", "cat"), and "name" occurs twice as a key, so a single document serves
// every option.
class FindBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        trees.populate_tree(J(R"({"name": "Cat", "items": [{"name": "dog"}, {"title": "catalog"}],)"
                              R"( "other": {"deep": {"x": "cat"}}, "last": 1})"));
        trees.tree->resize(600, 400);
        trees.tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(trees.tree));
        // Keyboard focus and shortcuts need an active window, so activation is awaited before the
        // tests send any keys.
        trees.tree->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(trees.tree));
        bar = new TreeFindBar(trees.tree);
        // Starting collapsed means an expanded ancestor seen later was opened by the search.
        trees.tree->collapseAll();
        bar->open();
    }
    // The keys of the items from the top down to the current item, "/"-joined.
    QString current() const {
        // Yields an empty string when there is no current item. Array elements contribute their
        // index, as in "items/1/title".
        QStringList keys;
        for (const QTreeWidgetItem* i = trees.tree->currentItem(); i != nullptr; i = i->parent()) {
            keys.prepend(i->text(0));
        }
        return keys.join(QLatin1Char('/'));
    }
    // Clears the field first, since typed keys would otherwise be added to the previous needle.
    void search_for(const char* text) {
        bar->find_edit->clear();
        QTest::keyClicks(bar->find_edit, QString::fromUtf8(text));
    }
    BareTrees trees;
    TreeFindBar* bar = nullptr;
};

TEST_F(FindBarTest, StepsThroughMatchesAndWraps) {
    const struct {
        const char* needle;
        bool match_case;
        bool whole_word;
        // A non-empty list ends by repeating its first entry, which proves the wrap; the backward
        // check relies on this too.
        std::vector<const char*> forward;  // the items reached by Return, F3, F3, ...
    } cases[] = {
        {"cat", false, false, {"name", "items/1/title", "other/deep/x", "name"}},
        {"cat", true, false, {"items/1/title", "other/deep/x", "items/1/title"}},
        {"cat", false, true, {"name", "other/deep/x", "name"}},
        {"name", false, false, {"name", "items/0/name", "name"}},
        {"zebra", false, false, {}},
    };
    // All rows share one tree and bar, so each row resets the current item and both boxes before
    // it searches.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        trees.tree->setCurrentItem(nullptr);
        bar->case_box->setChecked(c.match_case);
        bar->word_box->setChecked(c.whole_word);
        search_for(c.needle);
        QTest::keyClick(bar->find_edit, Qt::Key_Return);
        if (c.forward.empty()) {
            EXPECT_EQ(trees.tree->currentItem(), nullptr);
            EXPECT_EQ(bar->status_label->text(), QStringLiteral("No matches"));
            continue;
        }
        for (std::size_t i = 0; i < c.forward.size(); ++i) {
            EXPECT_EQ(current(), QString::fromUtf8(c.forward[i])) << "step " << i;
            ASSERT_TRUE(trees.tree->currentItem()->isSelected());
            for (QTreeWidgetItem* p = trees.tree->currentItem()->parent(); p != nullptr; p = p->parent()) {
                EXPECT_TRUE(p->isExpanded());
            }
            // This also runs after the last entry, one step past the list; the reset below
            // discards that position.
            QTest::keyClick(bar->find_edit, Qt::Key_F3);
        }
        // Backward from where the forward steps ended: the previous match, wrapping before the first.
        trees.tree->setCurrentItem(nullptr);
        QTest::keyClick(trees.tree, Qt::Key_F3, Qt::ShiftModifier);
        // With no current item, a backward step lands on the last match. That is the entry before
        // the repeated first one: for the first row, index 4 - 2 = 2, "other/deep/x". A list with
        // a single entry would make this unsigned index wrap around.
        EXPECT_EQ(current(), QString::fromUtf8(c.forward[c.forward.size() - 2]));
    }
}

TEST_F(FindBarTest, FilterKeepsMatchesAndTheirAncestors) {
    search_for("cat");
    bar->filter_box->setChecked(true);
    QStringList shown;
    for (QTreeWidgetItemIterator it(trees.tree); *it; ++it) {
        bool visible = true;
        // isHidden() tells only an item's own flag, so an item counts as visible only if no
        // ancestor is hidden either. Collapsed branches still count.
        for (const QTreeWidgetItem* i = *it; i != nullptr; i = i->parent()) {
            visible = visible && !i->isHidden();
        }
        if (visible) {
            shown << (*it)->text(0);
        }
    }
    // The iterator goes depth first, parents before children, so the order is the document's.
    // "items/0" with its "dog" and "last" are filtered out.
    EXPECT_EQ(shown, (QStringList{"name", "items", "1", "title", "other", "deep", "x"}));
    // Typing narrows it at once; hidden items are never found.
    QTest::keyClicks(bar->find_edit, QStringLiteral("alog"));
    // The needle is now "catalog": "Cat" no longer matches, while "items" stays as the ancestor of
    // the one match left.
    EXPECT_TRUE(trees.tree->topLevelItem(0)->isHidden());
    EXPECT_FALSE(trees.tree->topLevelItem(1)->isHidden());
    trees.tree->setCurrentItem(nullptr);
    QTest::keyClick(bar->find_edit, Qt::Key_Return);
    EXPECT_EQ(current(), QStringLiteral("items/1/title"));
    // Escape closes the bar and shows everything again.
    QTest::keyClick(bar->find_edit, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    for (QTreeWidgetItemIterator it(trees.tree); *it; ++it) {
        EXPECT_FALSE((*it)->isHidden()) << (*it)->text(0).toStdString();
    }
}

}  // namespace

}  // namespace morvane
