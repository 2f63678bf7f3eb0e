// Filling the trees from a document value: texts, icons, swatches, markers that make reading back
// keep empty containers, scalar roots and non-finite numbers, the column widths and expansion after
// a refill, expanded paths and deep documents, on bare trees.
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTextBlock>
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

class TreeFill : public ::testing::Test {
protected:
    morvane::test::BareTrees trees;
    QTreeWidget* split() { return trees.split_tree; }
    Value read_split() { return trees.tree_to_dict(nullptr, trees.split_tree); }
    bool has_icon(const QTreeWidgetItem* item, const char* type) {
        const QIcon expected = trees.type_icon(QString::fromLatin1(type));
        return !expected.isNull() && item->icon(0).cacheKey() == expected.cacheKey();
    }
    static QColor swatch_color(const QTreeWidgetItem* item) {
        const QIcon icon = item->icon(1);
        if (icon.isNull()) {
            return QColor();
        }
        return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    }
};

TEST_F(TreeFill, TypeIconsAreLoadedInTypeOrder) {
    const QStringList names = {"string", "number", "bool", "null", "array", "object", "color"};
    ASSERT_EQ(trees.type_icons.size(), 7u);
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(trees.type_icons[static_cast<size_t>(i)].first, names[i]);
        EXPECT_FALSE(trees.type_icons[static_cast<size_t>(i)].second.isNull()) << names[i].toStdString();
        EXPECT_EQ(trees.type_icon(names[i]).cacheKey(),
                  trees.type_icons[static_cast<size_t>(i)].second.cacheKey());
    }
    EXPECT_TRUE(trees.type_icon(QStringLiteral("nothing")).isNull());
}

struct ShownItem {
    const char* key;
    const char* text;
    const char* icon;
};

TEST_F(TreeFill, ItemsShowKeysDisplayFormsAndTypeIcons) {
    trees.populate_tree(J(R"({"s":"hi","i":-12,"big":123456789012345678901234567890,"f":2.0,"e16":1e16,
        "e15":1e15,"small":1.5e-05,"t":true,"n":null,"c":" Red ","hexa":"#ABC","arr":[10,"x"],"o":{},"a":[],
        "num":"123","word":"Name"})"),
                        split());
    const std::vector<ShownItem> expected = {
        {"s", "hi", "string"},
        {"i", "-12", "number"},
        {"big", "123456789012345678901234567890", "number"},
        {"f", "2.0", "number"},
        {"e16", "1e+16", "number"},
        {"e15", "1000000000000000.0", "number"},
        {"small", "1.5e-05", "number"},
        {"t", "true", "bool"},
        {"n", "null", "null"},
        {"c", " Red ", "color"},
        {"hexa", "#ABC", "color"},
        {"arr", "", "array"},
        {"o", "", "object"},
        {"a", "", "array"},
        {"num", "123", "string"},
        {"word", "Name", "string"},
    };
    ASSERT_EQ(split()->topLevelItemCount(), static_cast<int>(expected.size()));
    const Qt::ItemFlags new_item_flags = QTreeWidgetItem().flags();
    for (int i = 0; i < split()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = split()->topLevelItem(i);
        const ShownItem& e = expected[static_cast<size_t>(i)];
        EXPECT_EQ(item->text(0), QString::fromUtf8(e.key));
        EXPECT_EQ(item->text(1), QString::fromUtf8(e.text)) << e.key;
        EXPECT_TRUE(has_icon(item, e.icon)) << e.key << " should show " << e.icon;
        EXPECT_EQ(item->flags(), new_item_flags) << e.key;
        EXPECT_FALSE(item->data(0, Qt::UserRole).isValid()) << e.key;
        EXPECT_FALSE(item->data(1, Qt::UserRole).isValid()) << e.key;
        EXPECT_FALSE(item->data(1, Qt::UserRole + 1).isValid()) << e.key;
        EXPECT_EQ(item->icon(1).isNull(), std::string_view(e.icon) != "color") << e.key;
    }
    const QTreeWidgetItem* arr = split()->topLevelItem(11);
    ASSERT_EQ(arr->childCount(), 2);
    EXPECT_EQ(arr->child(0)->text(0), QStringLiteral("0"));
    EXPECT_EQ(arr->child(1)->text(0), QStringLiteral("1"));
    EXPECT_EQ(arr->child(1)->text(1), QStringLiteral("x"));
    EXPECT_EQ(swatch_color(split()->topLevelItem(9)), QColor(255, 0, 0));
    EXPECT_EQ(swatch_color(split()->topLevelItem(10)), QColor(0xaa, 0xbb, 0xcc));
}

TEST_F(TreeFill, ColourWithoutValidComponentsGetsColourIconButNoSwatch) {
    trees.populate_tree(J(R"j({"c":"rgb(300, 0, 0)","d":"rgba(0, 0, 255, 0.5)"})j"), split());
    const QTreeWidgetItem* c = split()->topLevelItem(0);
    EXPECT_TRUE(has_icon(c, "color"));
    EXPECT_TRUE(c->icon(1).isNull());
    const QTreeWidgetItem* d = split()->topLevelItem(1);
    EXPECT_TRUE(has_icon(d, "color"));
    EXPECT_EQ(swatch_color(d).blue(), 255);
    EXPECT_EQ(swatch_color(d).alpha(), 127);
}

// Documents whose reading does not depend on the texts' kind survive filling and reading back.
TEST_F(TreeFill, DocumentsRoundTripThroughTheTree) {
    const char* docs[] = {
        R"({})",
        R"([])",
        R"({"b":1,"a":2,"c":{"z":[1,2.5,-3e-07,true,false,null,"s"],"y":{}}})",
        R"([1,[2,[3,[]]],{},{"k":[]},[{}]])",
        R"({"empty_list":[],"empty_obj":{},"nested":{"deeper":{"x":[]}}})",
        R"({"text":"h\u00e9llo \ud83d\ude00","quote":"a\"b","nl":"line\nbreak","":"empty key"})",
        R"({"big":-123456789012345678901234567890,"neg0":-0.0,"tiny":5e-324,"max":1.7976931348623157e308})",
        R"j({"colour":" Red ","hex":"#abc","rgba":"rgba(1,2,3,0.5)"})j",
        R"([NaN,Infinity,-Infinity,{"x":NaN}])",
        R"(42)",
        R"(-1.5)",
        R"("just text")",
        R"("")",
        R"(true)",
        R"(null)",
        R"(NaN)",
        R"(123456789012345678901234567890)",
    };
    for (const char* doc : docs) {
        const Value value = J(doc);
        trees.populate_tree(value, split());
        EXPECT_EQ(show(read_split()), show(value)) << doc;
        EXPECT_EQ(read_split(), value) << doc;
    }
}

TEST_F(TreeFill, ReadingBackKeepsTheKindsOfTheDocument) {
    const char* doc = R"({"a":"123","b":"True","c":"1e3","d":{"1":"x","2":"y"},"e":"007","f":1e3})";
    trees.populate_tree(J(doc), split());
    EXPECT_EQ(show(read_split()), show(J(doc)));
    // A fraction shows in its shortest round-trip form and reads back from it.
    EXPECT_EQ(split()->topLevelItem(5)->text(1), QStringLiteral("1000.0"));
    // Items made by hand record nothing: their texts decide.
    split()->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("g"), QStringLiteral("007")}));
    EXPECT_EQ(*read_split().as_object().find("g"), J("7"));
}

TEST_F(TreeFill, EmptyContainersStayContainersUntilTheyBecomeScalars) {
    trees.populate_tree(J(R"({"a":[],"o":{},"x":[1]})"), split());
    EXPECT_EQ(read_split(), J(R"({"a":[],"o":{},"x":[1]})"));

    // Removing the last element leaves an empty array, not an empty string.
    delete split()->topLevelItem(2)->takeChild(0);
    EXPECT_EQ(read_split(), J(R"({"a":[],"o":{},"x":[]})"));

    // Typing a value text makes the item a scalar: the text as typed.
    split()->topLevelItem(0)->setText(1, QStringLiteral("5"));
    // Giving it a scalar type (as the edit dialog does) with an empty text makes it "".
    split()->topLevelItem(1)->setData(1, Qt::UserRole + 1, QStringLiteral("string"));
    EXPECT_EQ(read_split(), J(R"({"a":"5","o":"","x":[]})"));

    // A new item filled with an empty container (dialogs and paste) reads back as that container,
    // with or without a type icon.
    auto* pasted = new QTreeWidgetItem(QStringList{QStringLiteral("p"), QString()});
    split()->addTopLevelItem(pasted);
    trees.populate_tree(Value(Object{}), pasted);
    EXPECT_EQ(show(read_split()), R"({"a":"5","o":"","x":[],"p":{}})");
    // The marker helper turns it into an ordinary item again.
    morvane::tree::mark_item_for_value(pasted, Value(""));
    EXPECT_EQ(show(read_split()), R"({"a":"5","o":"","x":[],"p":""})");
}

TEST_F(TreeFill, ArrayDocumentStaysAnArrayWhenItsElementsAreGone) {
    trees.populate_tree(J("[1]"), split());
    delete split()->takeTopLevelItem(0);
    EXPECT_EQ(read_split(), J("[]"));
    // A refill from an object forgets it.
    trees.populate_tree(J(R"({"a":1})"), split());
    delete split()->takeTopLevelItem(0);
    EXPECT_EQ(read_split(), J("{}"));
}

TEST_F(TreeFill, ScalarRootIsOneItemWithAnEmptyKey) {
    trees.populate_tree(J("\"Red\""), split());
    ASSERT_EQ(split()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = split()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QString());
    EXPECT_EQ(root->text(1), QStringLiteral("Red"));
    EXPECT_TRUE(has_icon(root, "color"));
    EXPECT_EQ(read_split(), Value("Red"));

    // Editing the value keeps it the root scalar, a string as it was.
    root->setText(1, QStringLiteral("12"));
    EXPECT_EQ(read_split(), Value("12"));
    // Giving it a key makes the document an object.
    root->setText(0, QStringLiteral("k"));
    EXPECT_EQ(read_split(), J(R"({"k":"12"})"));
    root->setText(0, QString());
    // A second item does too.
    split()->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("m"), QStringLiteral("x")}));
    EXPECT_EQ(show(read_split()), R"({"":"12","m":"x"})");
}

TEST_F(TreeFill, NonFiniteNumbersReadBackWhileTheirTextIsUnchanged) {
    const double inf = std::numeric_limits<double>::infinity();
    trees.populate_tree(J(R"({"p":Infinity,"m":-Infinity,"n":NaN})"), split());
    EXPECT_EQ(split()->topLevelItem(0)->text(1), QStringLiteral("inf"));
    EXPECT_EQ(split()->topLevelItem(1)->text(1), QStringLiteral("-inf"));
    EXPECT_EQ(split()->topLevelItem(2)->text(1), QStringLiteral("nan"));
    Value v = read_split();
    EXPECT_EQ(*v.as_object().find("p"), Value(inf));
    EXPECT_EQ(*v.as_object().find("m"), Value(-inf));
    EXPECT_TRUE(std::isnan(v.as_object().find("n")->as_double()));

    split()->topLevelItem(0)->setText(1, QStringLiteral("nan"));  // no longer its own text
    split()->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QStringLiteral("typed"), QStringLiteral("inf")}));
    v = read_split();
    EXPECT_EQ(*v.as_object().find("p"), Value("nan"));
    EXPECT_EQ(*v.as_object().find("typed"), Value("inf"));
}

TEST_F(TreeFill, ExpandedPathsAreRecordedInPreOrderAndRestored) {
    trees.populate_tree(J(R"({"a":{"b":{"c":[1]},"d":[2]},"e":[{"f":{}}],"g":{"h":{"i":1}}})"), split());
    QTreeWidgetItem* a = split()->topLevelItem(0);
    QTreeWidgetItem* e = split()->topLevelItem(1);
    QTreeWidgetItem* g = split()->topLevelItem(2);
    a->setExpanded(true);
    a->child(0)->child(0)->setExpanded(true);  // a/b/c, under a collapsed b
    a->child(1)->setExpanded(true);            // a/d
    e->child(0)->setExpanded(true);            // e/0 under a collapsed e
    g->setExpanded(true);
    const QList<QList<int>> paths = trees.get_expanded_items(split());
    EXPECT_EQ(paths, (QList<QList<int>>{{0}, {0, 0, 0}, {0, 1}, {1, 0}, {2}}));

    split()->collapseAll();
    EXPECT_TRUE(trees.get_expanded_items(split()).isEmpty());
    // Restoring expands every item on each path's way.
    trees.restore_expanded_items(split(), paths);
    EXPECT_EQ(trees.get_expanded_items(split()),
              (QList<QList<int>>{{0}, {0, 0}, {0, 0, 0}, {0, 1}, {1}, {1, 0}, {2}}));

    // A path stops at the first index that names no item; empty and negative paths do nothing.
    split()->collapseAll();
    trees.restore_expanded_items(split(), {{2, 0, 7, 0}, {5, 0}, {}, {-1}, {1, -3}});
    EXPECT_EQ(trees.get_expanded_items(split()), (QList<QList<int>>{{1}, {2}, {2, 0}}));
}

Value nested_arrays(int depth) {
    Value v = Value(Object{});
    v.as_object().set("leaf", Value("bottom"));
    for (int i = 0; i < depth - 1; ++i) {
        Array a;
        a.push_back(std::move(v));
        v = Value(std::move(a));
    }
    return v;
}

TEST_F(TreeFill, ThousandLevelsFillReadBackAndExpand) {
    const Value deep = nested_arrays(1000);
    // The reader accepts this depth; so must both directions of the tree.
    const std::string text = morvane::json::write(deep, {morvane::json::Layout::Compact});
    ASSERT_TRUE(morvane::json::parse(text).ok());
    trees.populate_tree(deep, split());
    EXPECT_EQ(read_split(), deep);
    trees.populate_tree(deep);
    EXPECT_EQ(trees.tree_to_dict(), deep);
    trees.tree->expandAll();
    EXPECT_EQ(trees.get_expanded_items(trees.tree).size(), 1000);
    QTreeWidgetItem* item = trees.tree->topLevelItem(0);
    int depth = 1;
    while (item->childCount() > 0) {
        item = item->child(0);
        ++depth;
    }
    EXPECT_EQ(depth, 1000);  // the outer array is the tree; 998 arrays, the object, then "leaf"
    EXPECT_EQ(item->text(1), QStringLiteral("bottom"));
}

TEST_F(TreeFill, AppendingUnderAnItemAnnouncesTheCompleteSubtree) {
    trees.populate_tree(J(R"({"a":{}})"), split());
    QTreeWidgetItem* a = split()->topLevelItem(0);
    std::vector<Value> seen;
    QObject::connect(split()->model(), &QAbstractItemModel::rowsInserted, trees.split_tree,
                     [&] { seen.push_back(trees.tree_to_dict(nullptr, trees.split_tree)); });
    trees.populate_tree(J(R"({"x":[1,{"y":2}],"z":"w"})"), a);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), J(R"({"a":{"x":[1,{"y":2}],"z":"w"}})"));
    EXPECT_EQ(seen.front(), seen.back()) << "the first notification already sees the whole subtree";
    // A scalar has no members to append.
    const int before = a->childCount();
    trees.populate_tree(Value(3), a);
    EXPECT_EQ(a->childCount(), before);
}

}  // namespace

namespace {

TEST_F(TreeFill, LoneSurrogatesShowAsOneCodeUnitAndReadBackUnchanged) {
    const Value document = J(R"({"\udc00key":["\ud800","a\udfffb","\ud83d\ude00"]})");
    trees.populate_tree(document, split());
    const QTreeWidgetItem* member = split()->topLevelItem(0);
    EXPECT_EQ(member->text(0), QString(QChar(0xDC00)) + QStringLiteral("key"));
    EXPECT_EQ(member->child(0)->text(1), QString(QChar(0xD800)));
    EXPECT_EQ(member->child(2)->text(1).size(), 2);  // a pair is one character
    EXPECT_EQ(read_split(), document);
}

}  // namespace

}  // namespace morvane
