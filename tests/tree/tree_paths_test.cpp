// Paths of items: the normalized JSONPath and the JSON Pointer of every kind of place, reading
// both forms (and the everyday dotted JSONPath) back to the item, the "Copy Path" entries of the
// item menu, and the "Go to Path" dialog on a real tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "support/bare_trees.h"
#include "support/json_helpers.h"
#include "support/modal_answerer.h"
#include "tree/path_navigation.h"
#include "tree/tree_paths.h"

namespace morvane {

using morvane::test::BareTrees;
using morvane::test::J;
using namespace morvane::tree;

namespace {

constexpr const char* kDocument =
    R"({"store": {"book": [{"title": "A"}, {"title": "B", "tags": ["x", "y"]}]},)"
    R"( "it's": {"a/b": 1, "m~n": 2, "": 3}, "0": {"1": true}})";

class TreePaths : public ::testing::Test {
protected:
    void SetUp() override { trees.populate_tree(J(kDocument)); }
    QTreeWidgetItem* at(std::initializer_list<int> rows) {
        QTreeWidgetItem* item = trees.tree->invisibleRootItem();
        for (const int r : rows) {
            item = item->child(r);
        }
        return item;
    }
    BareTrees trees;
};

TEST_F(TreePaths, BothFormsOfEveryKindOfPlace) {
    const struct {
        std::initializer_list<int> rows;
        const char* json_path;
        const char* pointer;
    } cases[] = {
        {{0}, "$['store']", "/store"},
        {{0, 0, 1}, "$['store']['book'][1]", "/store/book/1"},
        {{0, 0, 1, 1, 0}, "$['store']['book'][1]['tags'][0]", "/store/book/1/tags/0"},
        {{1}, R"($['it\'s'])", "/it's"},
        {{1, 0}, R"($['it\'s']['a/b'])", "/it's/a~1b"},
        {{1, 1}, R"($['it\'s']['m~n'])", "/it's/m~0n"},
        {{1, 2}, R"($['it\'s'][''])", "/it's/"},
        {{2, 0}, "$['0']['1']", "/0/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json_path);
        QTreeWidgetItem* item = at(c.rows);
        EXPECT_EQ(json_path_of(item), QString::fromUtf8(c.json_path));
        EXPECT_EQ(json_pointer_of(item), QString::fromUtf8(c.pointer));
        // Each reads back to the same item.
        for (const char* text : {c.json_path, c.pointer}) {
            const auto steps = parse_path(QString::fromUtf8(text));
            ASSERT_TRUE(steps.has_value()) << text;
            EXPECT_EQ(item_at_path(trees.tree, *steps), item) << text;
        }
    }
}

TEST_F(TreePaths, TypedPathsFindTheirItemOrSayWhyNot) {
    const struct {
        const char* text;
        std::initializer_list<int> rows;  // empty: no item
        bool reads;
    } cases[] = {
        {"$.store.book[0].title", {0, 0, 0, 0}, true},
        {R"($["store"]["book"][-1])", {0, 0, 1}, true},
        {"  /store/book/0  ", {0, 0, 0}, true},
        {"$.store.book[2]", {}, true},       // past the end
        {"$.store['book']['0']", {}, true},  // a name is no array index
        {"/store/book/01", {}, true},        // nor a pointer index with a leading zero
        {"$[0]", {}, true},                  // an index into an object
        {"/0/1", {2, 0}, true},              // pointer tokens are keys in an object
        {"$", {}, true},
        {"store.book", {}, false},
        {"$.store[", {}, false},
        {"$['store", {}, false},
        {"/a~2b", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto steps = parse_path(QString::fromUtf8(c.text), &error);
        EXPECT_EQ(steps.has_value(), c.reads);
        if (!c.reads) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        QTreeWidgetItem* found = item_at_path(trees.tree, *steps);
        EXPECT_EQ(found, c.rows.size() == 0 ? nullptr : at(c.rows));
    }
}

// The dialog: a path that does not read or names nothing is said in the dialog, which stays open;
// a good one selects and reveals its item.
TEST_F(TreePaths, GoToPathDialogSelectsAndReveals) {
    trees.tree->show();
    trees.tree->collapseAll();
    morvane::test::ModalAnswerer answerer;
    QStringList errors;
    answerer.answer_dialog<GoToPathDialog>([&errors](GoToPathDialog* d) {
        for (const char* text : {"$.store[", "/nowhere"}) {
            d->path_edit->setText(QString::fromUtf8(text));
            d->ok_button->click();
            errors << (d->error_label->isVisibleTo(d) ? d->error_label->text() : QString());
        }
        d->path_edit->setText(QStringLiteral("/store/book/1/tags/1"));
        d->ok_button->click();
    });
    QTreeWidgetItem* found = go_to_path(trees.tree, nullptr);
    ASSERT_EQ(found, at({0, 0, 1, 1, 1}));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors.value(0).startsWith(QStringLiteral("Not a path: ")));
    EXPECT_EQ(errors.value(1), QStringLiteral("No item at this path"));
    EXPECT_EQ(trees.tree->currentItem(), found);
    EXPECT_EQ(trees.tree->selectedItems(), QList<QTreeWidgetItem*>{found});
    for (QTreeWidgetItem* p = found->parent(); p != nullptr; p = p->parent()) {
        EXPECT_TRUE(p->isExpanded());
    }
    // Cancelled: nothing changes.
    answerer.answer_dialog<GoToPathDialog>([](GoToPathDialog* d) { d->cancel_button->click(); });
    EXPECT_EQ(go_to_path(trees.tree, nullptr), nullptr);
    EXPECT_EQ(trees.tree->currentItem(), found);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(TreePaths, CopyPathPutsEitherFormOnTheClipboard) {
    copy_json_path(at({0, 0, 1}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("$['store']['book'][1]"));
    copy_json_pointer(at({0, 0, 1}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/store/book/1"));
}

}  // namespace

}  // namespace morvane
