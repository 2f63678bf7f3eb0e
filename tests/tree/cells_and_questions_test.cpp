// How the trees show what they hold and ask before they lose it: the key column fitted to the
// laid-out tree, the whole key and value of a cut cell as a tooltip, framed colour swatches, delete
// questions that default to No, and the colour picker that leaves no editor open behind it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColorDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "support/edit_host.h"
#include "support/json_helpers.h"
#include "support/modal_answerer.h"
#include "tree/key_column_fit.h"
#include "tree/tree_clipboard.h"
#include "tree/tree_item_delegate.h"
#include "ui/theme.h"

namespace morvane {

using morvane::test::J;

namespace {

// The keys of twitter.json that differ only at their end, nested as they are there.
constexpr const char* kStatuses =
    R"({"statuses": [{"metadata": {"result_type": "recent"}, "in_reply_to_status_id": null,)"
    R"( "in_reply_to_status_id_str": null, "in_reply_to_screen_name": "aym0566x", "id": 1}]})";

// A tree set up as the window sets up its trees.
void configure_like_the_window(QTreeWidget* tree) {
    tree->setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->header()->setStretchLastSection(true);
    tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    tree->setUniformRowHeights(true);
}

class TreeCells : public ::testing::Test {
protected:
    void SetUp() override {
        configure_like_the_window(tree());
        tree()->resize(700, 400);
    }
    QTreeWidget* tree() { return f.trees.tree; }
    void fill(const char* json) {
        f.trees.populate_tree(J(json), tree());
        tree()->expandAll();
    }
    QTreeWidgetItem* find(const QString& key) {
        const auto found = tree()->findItems(key, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The tooltip the tree shows for a cell, as the user would get it by hovering it.
    QString hover_tooltip(QTreeWidgetItem* item, int column) {
        QToolTip::hideText();
        const QRect cell = tree()->visualItemRect(item);
        const int x = column == 0 ? tree()->columnViewportPosition(0) + tree()->columnWidth(0) - 4
                                  : tree()->columnViewportPosition(1) + 10;
        const QPoint at(x, cell.center().y());
        QHelpEvent event(QEvent::ToolTip, at, tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree()->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    // Whether the key of `item` is shown whole in its cell.
    bool key_shown_whole(QTreeWidgetItem* item) {
        QStyleOptionViewItem option;
        option.initFrom(tree()->viewport());
        const QModelIndex index = tree()->indexFromItem(item, 0);
        option.rect = tree()->visualRect(index);
        return static_cast<TreeItemDelegate*>(tree()->itemDelegate())
            ->cut_cell_tooltip(option, index)
            .isEmpty();
    }

    morvane::test::EditingFixture f;
    morvane::test::ModalAnswerer answerer;
};

// On a first run nothing is stored: the key column grows to the keys shown once the tree is laid
// out, so that keys that differ only at their end are told apart; a stored width is the user's.
TEST_F(TreeCells, KeyColumnFitsTheKeysOfTheLaidOutTree) {
    bool stored = false;
    KeyColumnFit fit(tree(), [&stored] { return stored; });
    tree()->setColumnWidth(0, 160);  // the width the window once started with
    fill(kStatuses);
    tree()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree()->columnWidth(0) != 160; }, 5000));

    const int available = tree()->viewport()->width();
    EXPECT_GE(tree()->columnWidth(0), static_cast<QAbstractItemView*>(tree())->sizeHintForColumn(0));
    EXPECT_GE(tree()->columnWidth(0), available / 4);
    EXPECT_LE(tree()->columnWidth(0), available / 2);
    for (const char* key :
         {"in_reply_to_status_id", "in_reply_to_status_id_str", "in_reply_to_screen_name"}) {
        QTreeWidgetItem* item = find(QString::fromLatin1(key));
        ASSERT_NE(item, nullptr) << key;
        EXPECT_TRUE(key_shown_whole(item)) << key;
    }

    // A narrower tree: the column keeps to half of it, and the cut keys get their tooltip.
    tree()->resize(300, 400);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tree()->columnWidth(0) <= tree()->viewport()->width() / 2; }, 5000));
    EXPECT_FALSE(key_shown_whole(find(QStringLiteral("in_reply_to_status_id_str"))));

    // The user's own width stays, whatever the tree's size.
    stored = true;
    tree()->setColumnWidth(0, 90);
    tree()->resize(800, 400);
    QTest::qWait(50);
    EXPECT_EQ(tree()->columnWidth(0), 90);
}

// A cut cell shows the whole key and value of its row as a tooltip; a cell shown whole has none,
// and markup in a key is shown as typed.
TEST_F(TreeCells, CutCellsShowTheirWholeKeyAndValueAsATooltip) {
    const QString long_value(300, QLatin1Char('v'));
    fill(QStringLiteral(R"({"short": 1, "a_rather_long_key_that_is_cut_<b>here</b>": "%1"})")
             .arg(long_value)
             .toUtf8()
             .constData());
    tree()->setColumnWidth(0, 120);
    tree()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));

    EXPECT_EQ(hover_tooltip(tree()->topLevelItem(0), 0), QString());
    EXPECT_EQ(hover_tooltip(tree()->topLevelItem(0), 1), QString());

    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        const QString tip = hover_tooltip(tree()->topLevelItem(1), column);
        EXPECT_TRUE(tip.contains(QStringLiteral("a_rather_long_key_that_is_cut_&lt;b&gt;here&lt;/b&gt;")))
            << tip.toStdString();
        EXPECT_TRUE(tip.contains(long_value)) << tip.toStdString();
    }
    QToolTip::hideText();
}

// Every swatch has a frame that stands out from the tree in both themes, so that white shows on a
// white tree and black on a dark one; the inside is the colour itself.
TEST_F(TreeCells, ColourSwatchesHaveAVisibleFrame) {
    for (const char* colour : {"#FFFFFF", "#000000", "#2B2B2B"}) {
        SCOPED_TRACE(colour);
        const QImage swatch =
            f.trees.colors.create_color_icon(QString::fromLatin1(colour)).pixmap(16, 16).toImage();
        ASSERT_EQ(swatch.size(), QSize(16, 16));
        EXPECT_EQ(QColor(swatch.pixel(8, 8)), QColor(QString::fromLatin1(colour)));
        for (const QPoint corner : {QPoint(0, 0), QPoint(15, 15), QPoint(0, 8), QPoint(8, 15)}) {
            const QColor frame(swatch.pixel(corner));
            // The trees' backgrounds in the light and the dark theme.
            for (const QColor tree_background : {QColor(0xFF, 0xFF, 0xFF), QColor(0x2B, 0x2B, 0x2B)}) {
                EXPECT_GE(contrast_ratio(frame, tree_background), 3.0)
                    << tree_background.name().toStdString();
            }
        }
    }
}

// Return on a delete question keeps the items: No is the default button of each of them.
TEST_F(TreeCells, DeleteQuestionsDefaultToNo) {
    fill(R"({"a": {"b": [1, 2]}, "c": 3})");
    tree()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));
    QStringList defaults;
    const auto press_return = [&defaults](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr) {
            return false;
        }
        for (QAbstractButton* button : box->buttons()) {
            auto* push = qobject_cast<QPushButton*>(button);
            if (push != nullptr && push->isDefault()) {
                defaults << push->text().remove(QLatin1Char('&'));
            }
        }
        QTest::keyClick(box, Qt::Key_Return);
        return true;
    };

    answerer.answer_widget(press_return);
    f.editing->delete_item(tree()->topLevelItem(0));

    tree()->topLevelItem(1)->setSelected(true);
    answerer.answer_widget(press_return);
    QTest::keyClick(tree(), Qt::Key_Delete);

    TreeClipboard clipboard(*f.editing);
    answerer.answer_widget(press_return);
    clipboard.delete_items(tree());

    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.pending() == 0; }, 5000));
    EXPECT_EQ(defaults, QStringList({"No", "No", "No"}));
    EXPECT_EQ(f.trees.tree_to_dict(nullptr, tree()), J(R"({"a": {"b": [1, 2]}, "c": 3})"));
    EXPECT_FALSE(f.host.modified);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// A real double-click on a colour: the picker's choice is written and no in-place editor is left
// open, neither the one the first handler opened nor the one the view opens after the click.
TEST_F(TreeCells, ColourPickerLeavesNoEditorOpen) {
    fill(R"({"colour": "#123456", "n": 1})");
    tree()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));
    QTreeWidgetItem* item = tree()->topLevelItem(0);
    answerer.answer_dialog<QColorDialog>([](QColorDialog* d) {
        d->setCurrentColor(QColor(0, 255, 128));
        d->accept();
    });
    const QRect cell = tree()->visualRect(tree()->indexFromItem(item, 1));
    // A press, a release and the double-click, as the window system delivers them.
    const QPoint at = cell.center();
    const QPointF global = tree()->viewport()->mapToGlobal(QPointF(at));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &event);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.pending() == 0; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(item->text(1), QStringLiteral("#00ff80"));
    EXPECT_EQ(tree()->itemWidget(item, 1), nullptr);
    EXPECT_EQ(tree()->findChildren<QLineEdit*>().size(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

}  // namespace

}  // namespace morvane
