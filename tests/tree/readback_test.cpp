// Reading a tree back into a document value: the inference of scalars from value texts and of
// containers from child keys, on real items of bare trees.
#include <QTreeWidgetItem>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include "json/reader.h"
#include "json/writer.h"
#include "support/json_helpers.h"

#include "support/bare_trees.h"
#include "tree/tree_mapping.h"

namespace morvane {

using morvane::json::Array;
using morvane::json::Object;
using morvane::json::Value;

namespace {

using morvane::test::J;
using morvane::test::show;

// Items built by hand, the way in-place edits and dialogs leave them.
class TreeReadBack : public ::testing::Test {
protected:
    morvane::test::BareTrees trees;
    QTreeWidgetItem* add(QTreeWidgetItem* parent, const QString& key, const QString& text = QString()) {
        auto* item = new QTreeWidgetItem();
        item->setText(0, key);
        item->setText(1, text);
        if (parent) {
            parent->addChild(item);
        } else {
            trees.split_tree->addTopLevelItem(item);
        }
        return item;
    }
    Value whole() { return trees.tree_to_dict(nullptr, trees.split_tree); }
};

TEST_F(TreeReadBack, EmptyTreeIsAnEmptyObject) {
    EXPECT_EQ(whole(), Value(Object{}));
}

TEST_F(TreeReadBack, TopLevelKeysDecideBetweenObjectAndArray) {
    add(nullptr, "a", "1");
    EXPECT_EQ(whole(), J(R"({"a":1})"));
    trees.split_tree->clear();
    add(nullptr, "0", "x");
    add(nullptr, "1", "2.5");
    add(nullptr, "2", "null");
    EXPECT_EQ(whole(), J(R"(["x",2.5,null])"));
}

TEST_F(TreeReadBack, NumericChildKeysMakeAnArrayInChildOrder) {
    QTreeWidgetItem* c = add(nullptr, "c");
    add(c, "1", "one");
    add(c, "2", "two");
    QTreeWidgetItem* d = add(nullptr, "d");
    add(d, "2", "first");
    add(d, " 0 ", "second");
    add(d, "-1", "third");
    add(d, "+2", "fourth");
    QTreeWidgetItem* e = add(nullptr, "e");
    add(e, "0", "x");
    add(e, "name", "y");
    add(e, "1", "z");
    EXPECT_EQ(
        whole(),
        J(R"({"c":["one","two"],"d":["first","second","third","fourth"],"e":{"0":"x","name":"y","1":"z"}})"));
}

TEST_F(TreeReadBack, RepeatedKeyStaysAtFirstPlaceWithLastValue) {
    QTreeWidgetItem* o = add(nullptr, "o");
    add(o, "a", "1");
    add(o, "b", "2");
    add(o, "a", "3");
    const Value v = trees.tree_to_dict(o);
    EXPECT_EQ(show(v), R"({"a":3,"b":2})");
    // At the top level too.
    trees.split_tree->clear();
    add(nullptr, "k", "x");
    add(nullptr, "j", "y");
    add(nullptr, "k", "z");
    EXPECT_EQ(show(whole()), R"({"k":"z","j":"y"})");
}

// A stored type a dialog wrote decides how its item reads back; a text its type cannot hold is read
// for what it spells.
TEST_F(TreeReadBack, StoredTypeDecidesTheReading) {
    QTreeWidgetItem* item = add(nullptr, "n", "42");
    item->setData(0, Qt::UserRole, QStringLiteral("stored-key"));
    item->setData(1, Qt::UserRole, QStringLiteral("42"));
    item->setData(1, Qt::UserRole + 1, QStringLiteral("string"));
    QTreeWidgetItem* s = add(nullptr, "s", "hello");
    s->setData(1, Qt::UserRole + 1, QStringLiteral("number"));
    QTreeWidgetItem* c = add(nullptr, "c", "#fff");
    c->setData(1, Qt::UserRole + 1, QStringLiteral("color"));
    QTreeWidgetItem* b = add(nullptr, "b", "TRUE");
    b->setData(1, Qt::UserRole + 1, QStringLiteral("bool"));
    EXPECT_EQ(show(whole()), R"({"n":"42","s":"hello","c":"#fff","b":true})");
}

TEST_F(TreeReadBack, ItemFormReadsOneSubtree) {
    QTreeWidgetItem* list = add(nullptr, "list");
    add(list, "0", "TRUE");
    QTreeWidgetItem* inner = add(list, "1");
    add(inner, "k", " 2.5 ");
    add(inner, "Name", "Name");
    EXPECT_EQ(trees.tree_to_dict(list), J(R"([true,{"k":2.5,"Name":"Name"}])"));
    EXPECT_EQ(trees.tree_to_dict(inner->child(0)), Value(2.5));
    // The invisible root item stands for the whole tree.
    EXPECT_EQ(trees.tree_to_dict(trees.split_tree->invisibleRootItem()), whole());
}

TEST_F(TreeReadBack, ChildlessItemWithoutMarkerIsItsText) {
    // An item made by hand with the container icon but no marker still reads as its empty text.
    QTreeWidgetItem* item = add(nullptr, "x", "");
    item->setIcon(0, trees.type_icon(QStringLiteral("array")));
    EXPECT_EQ(whole(), J(R"({"x":""})"));
    // A lone top-level item with an empty key but no root marker is an ordinary member.
    trees.split_tree->clear();
    add(nullptr, "", "5");
    EXPECT_EQ(whole(), J(R"({"":5})"));
}

}  // namespace

}  // namespace morvane
