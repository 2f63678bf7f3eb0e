// The window's side of its trees: the main tree's refill keeps its column widths and expands
// everything, the split tree's refill leaves the code pane alone, and the document is refreshed from
// the current view's tree.
#include <QApplication>
#include <QSignalSpy>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

#include <QHeaderView>
#include <QSettings>
#include "editor/code_editor.h"
#include "split/split_view_sync.h"
#include "support/json_helpers.h"

#include "support/window_fixture.h"

namespace morvane {

using morvane::json::Value;
using morvane::test::WindowTest;

namespace {

using morvane::test::J;

class WindowTrees : public WindowTest {
protected:
    QTreeWidget* split() { return window->split_tree; }
};

TEST_F(WindowTrees, MainTreeRefillKeepsColumnWidthsAndExpandsEverything) {
    window->tree->setColumnWidth(0, 123);
    const int value_width = window->tree->columnWidth(1);
    window->populate_tree(J(R"({"a":{"b":{"c":1}},"d":[1,{"e":2}]})"));
    EXPECT_EQ(window->tree->columnWidth(0), 123);
    EXPECT_EQ(window->tree->columnWidth(1), value_width);
    EXPECT_EQ(window->get_expanded_items(window->tree),
              (QList<QList<int>>{{0}, {0, 0}, {0, 0, 0}, {1}, {1, 0}, {1, 1}, {1, 1, 0}}));
    // A second refill with a changed width.
    window->tree->setColumnWidth(0, 77);
    window->populate_tree(J(R"({"x":[[1]]})"));
    EXPECT_EQ(window->tree->columnWidth(0), 77);
    EXPECT_EQ(window->get_expanded_items(window->tree), (QList<QList<int>>{{0}, {0, 0}, {0, 0, 0}}));
}

// A first run: nothing stored. Opening a document whose keys differ only at their end, the split
// tree's key column fits them (within half the pane) once laid out, and that fitted width is not
// stored as if the user had chosen it; the tree view fits its own the same way.
TEST_F(WindowTrees, FirstRunKeyColumnFitsTheKeysAndIsNotStored) {
    window->_open_file(
        write_file(QStringLiteral("statuses.json"),
                   R"({"statuses": [{"in_reply_to_status_id": null, "in_reply_to_status_id_str": null,)"
                   R"( "in_reply_to_screen_name": "aym0566x"}]})"));
    ASSERT_EQ(window->stack->currentWidget(), window->split_widget);
    const auto fits = [](QTreeWidget* t) {
        const int half = t->viewport()->width() / 2;
        return t->columnWidth(0) >=
                   std::min(static_cast<QAbstractItemView*>(t)->sizeHintForColumn(0), half) &&
               t->columnWidth(0) <= half;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fits(split()); }, 5000)) << split()->columnWidth(0);
    EXPECT_GT(split()->columnWidth(0), 160);
    window->tree_view_action->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fits(window->tree); }, 5000)) << window->tree->columnWidth(0);
    EXPECT_FALSE(
        QSettings(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane")).contains("key_column_width"));

    // A width the user drags is stored and kept.
    window->tree->header()->resizeSection(0, 140);
    EXPECT_EQ(
        QSettings(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane")).value("key_column_width").toInt(),
        140);
    window->resize(window->width() + 100, window->height());
    QTest::qWait(50);
    EXPECT_EQ(window->tree->columnWidth(0), 140);
}

TEST_F(WindowTrees, SplitTreeRefillLeavesItemsCollapsedAndMainTreeAlone) {
    window->populate_tree(J(R"({"main":[1,2]})"));
    window->populate_tree(J(R"({"a":{"b":1},"c":[2]})"), split());
    EXPECT_TRUE(window->get_expanded_items(split()).isEmpty());
    EXPECT_EQ(window->tree->topLevelItemCount(), 1);
    EXPECT_EQ(window->tree->topLevelItem(0)->text(0), QStringLiteral("main"));
    // Refilling again while items were expanded drops the old items and their state.
    split()->expandAll();
    window->populate_tree(J(R"({"a":{"b":1}})"), split());
    EXPECT_TRUE(window->get_expanded_items(split()).isEmpty());
    EXPECT_EQ(split()->topLevelItemCount(), 1);
}

// Both trees say that all their rows are one height, which spares the view a walk over the rows
// above one to place it. That holds: asked row by row, a row with a type icon, one with a colour
// swatch, a container's row and a row with a long text have the same height.
TEST_F(WindowTrees, EveryRowOfATreeHasTheSameHeight) {
    window->populate_tree(
        J(R"({"s":"text","c":"#ff0000","n":1.5,"b":true,"z":null,"o":{"a":[1]},"e":[],)"
          R"("long":"a long text that goes well past the width of the value column, and more"})"));
    for (QTreeWidget* t : {window->tree, window->split_tree}) {
        EXPECT_TRUE(t->uniformRowHeights());
    }
    QTreeWidget* t = window->tree;
    t->setUniformRowHeights(false);
    t->expandAll();
    QApplication::processEvents();
    ASSERT_FALSE(t->topLevelItem(1)->icon(1).isNull());  // the swatch
    const int height = t->visualItemRect(t->topLevelItem(0)).height();
    EXPECT_GT(height, 0);
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
        EXPECT_EQ(t->visualItemRect(*it).height(), height) << (*it)->text(0).toStdString();
    }
}

TEST_F(WindowTrees, ExpandAllItemsExpandsTheMainTree) {
    window->populate_tree(J(R"({"a":{"b":[1]},"c":{}})"));
    window->tree->collapseAll();
    window->expand_all_items();
    EXPECT_TRUE(window->tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(window->tree->topLevelItem(0)->child(0)->isExpanded());
}

TEST_F(WindowTrees, RefillOfTheSplitTreeDoesNotRewriteTheCodePane) {
    window->split_text->setPlainText(QStringLiteral("{\"typed\":   1}"));
    window->set_modified(false);
    QSignalSpy inserted(split()->model(), &QAbstractItemModel::rowsInserted);
    window->populate_tree(J(R"({"a":[1,2,{"b":3}]})"), split());
    EXPECT_GE(inserted.count(), 1);
    EXPECT_EQ(window->split_text->toPlainText(), QStringLiteral("{\"typed\":   1}"));
    EXPECT_FALSE(window->split_sync->rebuilding());
}

TEST_F(WindowTrees, UpdateDataFromTreeReadsTheCurrentViewsTree) {
    window->populate_tree(J(R"({"main":"tree"})"));
    window->populate_tree(J(R"({"split":["tr\u00e9e",1.0]})"), split());

    window->current_view = ViewKind::Tree;
    const QString text_before = window->text_editor->toPlainText();
    window->update_data_from_tree();
    EXPECT_EQ(window->data, J(R"({"main":"tree"})"));
    EXPECT_EQ(window->text_editor->toPlainText(), text_before);

    window->current_view = ViewKind::Text;
    window->update_data_from_tree();
    EXPECT_EQ(window->data, J(R"({"split":["tr\u00e9e",1.0]})"));
    EXPECT_EQ(window->text_editor->toPlainText(),
              QStringLiteral("{\n    \"split\": [\n        \"tr\u00e9e\",\n        1.0\n    ]\n}"));

    window->current_view = ViewKind::Diagram;
    window->populate_tree(J(R"([true])"), split());
    window->update_data_from_tree();
    EXPECT_EQ(window->data, J(R"([true])"));
}

TEST_F(WindowTrees, UpdateDataFromTreeInTheSplitViewRewritesItsCodePane) {
    window->current_view = ViewKind::Split;
    window->populate_tree(J(R"({"k":[1,"two"]})"), split());
    // A string typed over stays a string.
    split()->topLevelItem(0)->child(1)->setText(1, QStringLiteral("2"));
    window->update_data_from_tree();
    EXPECT_EQ(window->data, J(R"({"k":[1,"2"]})"));
    EXPECT_EQ(window->split_text->toPlainText(),
              QStringLiteral("{\n    \"k\": [\n        1,\n        \"2\"\n    ]\n}"));
    // The code pane's change runs the text-to-tree refresh, which rebuilds the tree from it.
    EXPECT_EQ(split()->topLevelItem(0)->child(1)->text(1), QStringLiteral("2"));
}

TEST_F(WindowTrees, WholeTreeDefaultsToTheMainTree) {
    window->tree->clear();
    window->tree->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QStringLiteral("main"), QStringLiteral("1")}));
    window->split_tree->clear();
    window->split_tree->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QStringLiteral("split"), QStringLiteral("2")}));
    EXPECT_EQ(window->tree_to_dict(), J(R"({"main":1})"));
}

}  // namespace

}  // namespace morvane
