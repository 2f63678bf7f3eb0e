// Editing on bare trees with a document host: the value-change handler and its warnings, the click
// flip, the double-click with its colour picker, the add and edit dialogs answered through their
// widgets, deletions and the Delete key, and drops made with real drop events.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/edit_host.h"
#include "support/json_helpers.h"
#include "support/modal_answerer.h"
#include "tree/item_dialog.h"
#include "tree/item_values.h"

namespace morvane {

using morvane::json::Value;
using morvane::test::J;
using morvane::test::show;
using namespace morvane::tree;

namespace {

class TreeEditingTest : public ::testing::Test {
protected:
    QTreeWidget* tree() { return f.trees.tree; }
    QTreeWidget* split() { return f.trees.split_tree; }
    void fill(const char* json, QTreeWidget* t = nullptr) { f.trees.populate_tree(J(json), t ? t : tree()); }
    Value read(QTreeWidget* t = nullptr) { return f.trees.tree_to_dict(nullptr, t ? t : tree()); }
    QTreeWidgetItem* top(int i, QTreeWidget* t = nullptr) { return (t ? t : tree())->topLevelItem(i); }
    QStringList keys(QTreeWidgetItem* parent) {
        QStringList k;
        for (int i = 0; i < parent->childCount(); ++i) {
            k << parent->child(i)->text(0);
        }
        return k;
    }
    // Fills the Add or Edit dialog and presses OK; the callback may change anything first.
    void answer_item_dialog(const QString& key, const char* type, const QString& value,
                            std::function<void(ItemDialog*)> extra = {}) {
        answerer.answer_dialog<ItemDialog>([=](ItemDialog* d) {
            d->key_edit->setText(key);
            d->type_combo->setCurrentIndex(d->type_combo->findData(QString::fromLatin1(type)));
            if (QString::fromLatin1(type) != QLatin1StringView("bool") && d->value_edit->isEnabled()) {
                d->value_edit->setText(value);
            }
            if (extra) {
                extra(d);
            }
            ASSERT_TRUE(d->ok_button->isEnabled());
            d->ok_button->click();
        });
    }
    void set_typed(QTreeWidgetItem* item, const char* type, const Value& value) {
        const QSignalBlocker block(item->treeWidget());
        item->setData(1, kStoredTypeRole, QString::fromLatin1(type));
        set_stored_value(item, value);
    }

    morvane::test::EditingFixture f;
    morvane::test::ModalAnswerer answerer;
};

// A change of a typed value cell is normalised or refused with a warning that brings back the old
// text; the document is marked modified only when the change is taken.
TEST_F(TreeEditingTest, ValueChangeIsCheckedAgainstTheStoredType) {
    const struct {
        const char* type;
        Value stored;
        QString typed;
        QString shown;
        const char* warning;
    } cases[] = {
        {"number", J("1"), QStringLiteral("2.0"), QStringLiteral("2"), nullptr},
        {"number", J("1"), QStringLiteral("abc"), QStringLiteral("1"),
         "Invalid number format: expected a number such as 42 or 3.5"},
        {"bool", Value(true), QStringLiteral("FALSE"), QStringLiteral("false"), nullptr},
        {"bool", Value(true), QStringLiteral("yes"), QStringLiteral("true"),
         "Boolean value must be 'true' or 'false'"},
        {"null", Value(), QStringLiteral("0"), QStringLiteral("null"), "Value must be 'null'"},
        {"color", Value("#000000"), QStringLiteral("red"), QStringLiteral("#000000"),
         "Invalid color format: expected a colour such as #ff8800 or rgb(255, 136, 0)"},
        {"string", Value("x"), QStringLiteral("anything"), QStringLiteral("anything"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.typed.toStdString());
        fill(R"({"k": "placeholder"})");
        QTreeWidgetItem* item = top(0);
        set_typed(item, c.type, c.stored);
        {
            const QSignalBlocker block(tree());
            item->setText(1, QString::fromStdString(morvane::json::display_form(c.stored)));
        }
        f.host.modified = false;
        const int seen_before = static_cast<int>(answerer.seen.size());
        if (c.warning) {
            answerer.answer_message(QMessageBox::Ok);
        }
        item->setText(1, c.typed);
        EXPECT_EQ(item->text(1), c.shown);
        EXPECT_EQ(f.host.modified, c.warning == nullptr);
        if (c.warning) {
            ASSERT_EQ(answerer.seen.size(), seen_before + 1);
            EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Ошибка"));
            EXPECT_EQ(answerer.seen.last().text, QString::fromUtf8(c.warning));
            EXPECT_EQ(answerer.seen.last().icon, QMessageBox::Warning);
            EXPECT_EQ(show(*stored_value(item)), show(c.stored));
        } else {
            EXPECT_EQ(answerer.seen.size(), seen_before);
            EXPECT_EQ(display_text(*stored_value(item)), c.shown);
        }
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// Its own writes (normalised text, swatch, stored value) do not come back to it, and an accepted
// colour gets its swatch.
TEST_F(TreeEditingTest, OwnWritesDoNotReenterTheHandler) {
    fill(R"({"c": "#000000", "n": 1})");
    set_typed(top(0), "color", Value("#000000"));
    set_typed(top(1), "number", J("1"));
    QSignalSpy changes(tree(), &QTreeWidget::itemChanged);
    top(0)->setText(1, QStringLiteral("#FF0000"));
    top(1)->setText(1, QStringLiteral("4.0"));
    EXPECT_EQ(changes.count(), 2);  // the two edits, nothing of the handler's
    EXPECT_EQ(top(1)->text(1), QStringLiteral("4"));
    const QImage swatch = top(0)->icon(1).pixmap(16, 16).toImage();
    ASSERT_FALSE(swatch.isNull());
    EXPECT_EQ(QColor(swatch.pixel(8, 8)), QColor(255, 0, 0));
}

// A string item takes any text and stays a string (its icon and swatch follow colours); an item
// that records no type takes any text and shows what the text stands for; a renamed key marks the
// main tree's document modified.
TEST_F(TreeEditingTest, StringAndUntypedEditsAreTakenAndKeyRenamesCount) {
    fill(R"({"a": "text"})");
    top(0)->setText(1, QStringLiteral("#00ff00"));
    EXPECT_EQ(show(*stored_value(top(0))), R"("#00ff00")");
    EXPECT_EQ(top(0)->icon(0).cacheKey(), f.trees.type_icon(QStringLiteral("color")).cacheKey());
    EXPECT_FALSE(top(0)->icon(1).isNull());
    top(0)->setText(1, QStringLiteral("12"));
    EXPECT_EQ(top(0)->icon(0).cacheKey(), f.trees.type_icon(QStringLiteral("string")).cacheKey());
    EXPECT_TRUE(top(0)->icon(1).isNull());
    f.host.modified = false;
    top(0)->setText(0, QStringLiteral("renamed"));
    EXPECT_TRUE(f.host.modified);
    EXPECT_EQ(read(), J(R"({"renamed": "12"})"));

    auto* hand_made = new QTreeWidgetItem(QStringList{QStringLiteral("h"), QStringLiteral("x")});
    tree()->addTopLevelItem(hand_made);
    hand_made->setText(1, QStringLiteral("12"));
    EXPECT_EQ(hand_made->icon(0).cacheKey(), f.trees.type_icon(QStringLiteral("number")).cacheKey());
    EXPECT_EQ(read(), J(R"({"renamed": "12", "h": 12})"));
}

TEST_F(TreeEditingTest, ClickFlipsBooleansInTheValueColumnOnly) {
    fill(R"({"a": true, "b": "False", "c": "yes", "d": {"e": 1}})");
    f.editing->handle_tree_click(top(0), 0);
    EXPECT_EQ(top(0)->text(1), QStringLiteral("true"));
    EXPECT_FALSE(f.host.modified);
    f.editing->handle_tree_click(top(0), 1);
    f.editing->handle_tree_click(top(1), 1);
    f.editing->handle_tree_click(top(2), 1);
    EXPECT_EQ(top(0)->text(1), QStringLiteral("false"));
    EXPECT_EQ(top(1)->text(1), QStringLiteral("False"));  // a string, whatever it spells
    EXPECT_EQ(top(2)->text(1), QStringLiteral("yes"));
    EXPECT_TRUE(f.host.modified);
    // The document is read back from the main tree after a flip.
    EXPECT_EQ(f.host.data, J(R"({"a": false, "b": "False", "c": "yes", "d": {"e": 1}})"));
}

TEST_F(TreeEditingTest, DoubleClickOpensTheEditorOnLeafValuesOnly) {
    fill(R"({"obj": {"x": 1}, "leaf": 5})");
    tree()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));
    emit tree()->itemDoubleClicked(top(0), 1);
    EXPECT_FALSE(f.host.modified);
    EXPECT_FALSE(top(0)->flags() & Qt::ItemIsEditable);
    emit tree()->itemDoubleClicked(top(1), 0);
    EXPECT_FALSE(f.host.modified);
    emit tree()->itemDoubleClicked(top(1), 1);
    EXPECT_TRUE(f.host.modified);  // marked at once, before anything is typed
    EXPECT_TRUE(top(1)->flags() & Qt::ItemIsEditable);
    QWidget* editor = tree()->itemWidget(top(1), 1);
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("6"));
    QTest::keyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits from the event loop
    EXPECT_EQ(top(1)->text(1), QStringLiteral("6"));
    EXPECT_EQ(read(), J(R"({"obj": {"x": 1}, "leaf": 6})"));
}

// A double-click on a colour opens "Select Color"; the pick is written in the notation it replaces.
TEST_F(TreeEditingTest, DoubleClickOnAColourPicksOne) {
    const struct {
        const char* before;
        const char* after;  // nullptr: cancelled
    } cases[] = {
        {"#abc", "#00ff80"},
        {"red", "#00ff80"},
        {"rgb(1,2,3)", "rgb(0, 255, 128)"},
        {"#123456", nullptr},
    };
    tree()->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        fill((std::string(R"({"c": ")") + c.before + "\"}").c_str());
        f.host.modified = false;
        const bool pick = c.after != nullptr;
        QString title;
        answerer.answer_dialog<QColorDialog>([&title, pick](QColorDialog* d) {
            title = d->windowTitle();
            if (pick) {
                d->setCurrentColor(QColor(0, 255, 128));
                d->accept();
            } else {
                d->reject();
            }
        });
        emit tree()->itemDoubleClicked(top(0), 1);
        EXPECT_EQ(title, QStringLiteral("Select Color"));
        EXPECT_EQ(top(0)->text(1), QString::fromLatin1(pick ? c.after : c.before));
        EXPECT_EQ(tree()->itemWidget(top(0), 1), nullptr);  // no editor left to write the old text back
        if (pick) {
            EXPECT_EQ(QColor(top(0)->icon(1).pixmap(16, 16).toImage().pixel(8, 8)), QColor(0, 255, 128));
        }
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(TreeEditingTest, AddDialogCreatesTypedItems) {
    fill(R"({"leaf": 1})");
    // A top-level array from its JSON text.
    answer_item_dialog(QStringLiteral("list"), "array", QStringLiteral("[1, \"a\"]"));
    QTreeWidgetItem* list = f.editing->add_item_dialog(nullptr, tree());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(1), QString());
    EXPECT_EQ(list->icon(0).cacheKey(), f.trees.type_icon(QStringLiteral("array")).cacheKey());
    EXPECT_EQ(keys(list), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(list->data(1, kStoredTypeRole).toString(), QStringLiteral("array"));
    EXPECT_TRUE(f.host.modified);

    // With a leaf selected: beside it, the leaf kept; the number keeps its form.
    tree()->show();
    answer_item_dialog(QStringLiteral(" n "), "number", QStringLiteral("3.0"));
    QTreeWidgetItem* n = f.editing->add_item_dialog(top(0));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->text(0), QStringLiteral(" n "));
    EXPECT_EQ(n->text(1), QStringLiteral("3.0"));
    EXPECT_EQ(tree()->indexOfTopLevelItem(n), 1);
    // A colour gets no swatch when added; an empty array field gives [].
    answer_item_dialog(QStringLiteral("c"), "color", QStringLiteral("#00ff00"));
    QTreeWidgetItem* c = f.editing->add_item_dialog(nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->icon(1).isNull());
    EXPECT_EQ(show(read()), R"({"leaf":1," n ":3.0,"list":[1,"a"],"c":"#00ff00"})");

    // A refused value: the error box after the dialog, nothing added.
    f.host.modified = false;
    answer_item_dialog(QStringLiteral("bad"), "color", QStringLiteral("red"));
    answerer.answer_message(QMessageBox::Ok);
    EXPECT_EQ(f.editing->add_item_dialog(nullptr), nullptr);
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Error"));
    EXPECT_EQ(answerer.seen.last().text, QStringLiteral("Failed to add item: Invalid color format"));
    EXPECT_EQ(tree()->topLevelItemCount(), 4);
    EXPECT_FALSE(f.host.modified);

    // Cancel adds nothing.
    answerer.answer_dialog<ItemDialog>([](ItemDialog* d) { d->cancel_button->click(); });
    EXPECT_EQ(f.editing->add_item_dialog(nullptr), nullptr);
    EXPECT_EQ(tree()->topLevelItemCount(), 4);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(TreeEditingTest, EditDialogStartsFromTheItemAndNormalisesTheResult) {
    fill(R"({"n": 1, "obj": {"x": 1, "y": [2]}})");
    answer_item_dialog(QStringLiteral("n"), "number", QStringLiteral("3.0"));
    ASSERT_TRUE(f.editing->edit_item_dialog(top(0)));
    EXPECT_EQ(top(0)->text(1), QStringLiteral("3"));
    EXPECT_EQ(show(*stored_value(top(0))), "3");

    // From "number" to "string" without any warning; then to "color" with a swatch.
    answer_item_dialog(QStringLiteral("n"), "string", QStringLiteral("abc"));
    ASSERT_TRUE(f.editing->edit_item_dialog(top(0)));
    EXPECT_EQ(top(0)->text(1), QStringLiteral("abc"));
    answer_item_dialog(QStringLiteral("n"), "color", QStringLiteral("#00ff00"));
    ASSERT_TRUE(f.editing->edit_item_dialog(top(0)));
    EXPECT_FALSE(top(0)->icon(1).isNull());

    // A container is offered as what it holds, as one-line JSON.
    morvane::tree::ValueType offered_type = morvane::tree::ValueType::String;
    QString offered_value;
    answerer.answer_dialog<ItemDialog>([&](ItemDialog* d) {
        offered_type = d->chosen_type();
        offered_value = d->value_edit->text();
        d->value_edit->setText(QStringLiteral("{\"z\": \"\\u00e9\"}"));
        d->ok_button->click();
    });
    ASSERT_TRUE(f.editing->edit_item_dialog(top(1)));
    EXPECT_EQ(offered_type, morvane::tree::ValueType::Object);
    EXPECT_EQ(offered_value, QStringLiteral("{\"x\": 1, \"y\": [2]}"));
    EXPECT_EQ(keys(top(1)), QStringList{QStringLiteral("z")});
    EXPECT_EQ(read(), J(R"({"n": "#00ff00", "obj": {"z": "\u00e9"}})"));
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// A scalar type for an item with children replaces them only when the user agrees.
TEST_F(TreeEditingTest, EditToAScalarAsksBeforeDroppingChildren) {
    fill(R"({"obj": {"x": 1, "y": 2}})");
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        answer_item_dialog(QStringLiteral("obj"), "string", QStringLiteral("flat"));
        answerer.answer_message(answer);
        f.host.modified = false;
        const bool changed = f.editing->edit_item_dialog(top(0));
        EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Edit Item"));
        EXPECT_EQ(changed, answer == QMessageBox::Yes);
        EXPECT_EQ(f.host.modified, changed);
        EXPECT_EQ(read(),
                  answer == QMessageBox::Yes ? J(R"({"obj": "flat"})") : J(R"({"obj": {"x": 1, "y": 2}})"));
    }
    // A refused value reports the editing failure and changes nothing.
    answer_item_dialog(QStringLiteral("obj"), "array", QStringLiteral("{\"a\": 1}"));
    answerer.answer_message(QMessageBox::Ok);
    EXPECT_FALSE(f.editing->edit_item_dialog(top(0)));
    EXPECT_EQ(answerer.seen.last().text, QStringLiteral("Failed to update item: Must be a valid array"));
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(TreeEditingTest, DeletionsKeepTheRemainingKeysAndReadTheDocument) {
    fill(R"({"arr": ["a", "b", "c"], "o": {"p": 1}})");
    QTreeWidgetItem* arr = top(0);
    answerer.answer_message(QMessageBox::No);
    f.editing->delete_item(arr->child(1));
    EXPECT_EQ(arr->childCount(), 3);
    EXPECT_FALSE(f.host.modified);
    answerer.answer_message(QMessageBox::Yes);
    f.editing->delete_item(arr->child(1));
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Delete Item"));
    EXPECT_EQ(answerer.seen.last().text,
              QStringLiteral("Are you sure you want to delete this item and all its children?"));
    EXPECT_EQ(keys(arr), (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
    EXPECT_TRUE(f.host.modified);
    EXPECT_EQ(f.host.data, J(R"({"arr": ["a", "c"], "o": {"p": 1}})"));

    // A selected item inside another selected item goes with it.
    top(1)->setSelected(true);
    top(1)->child(0)->setSelected(true);
    arr->child(0)->setSelected(true);
    f.editing->force_delete_items(tree());
    EXPECT_EQ(f.host.data, J(R"({"arr": ["c"]})"));
    // Everything gone: an empty object.
    top(0)->setSelected(true);
    f.editing->force_delete_items(tree());
    EXPECT_EQ(f.host.data, J("{}"));
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(TreeEditingTest, DeleteKeyAsksUnlessShiftIsHeld) {
    fill(R"({"a": 1, "b": 2, "c": 3})");
    tree()->show();
    tree()->setFocus();
    // Nothing selected: no question, nothing happens.
    QTest::keyClick(tree(), Qt::Key_Delete);
    EXPECT_TRUE(answerer.seen.isEmpty());
    top(0)->setSelected(true);
    answerer.answer_message(QMessageBox::No);
    QTest::keyClick(tree(), Qt::Key_Delete);
    EXPECT_EQ(tree()->topLevelItemCount(), 3);
    answerer.answer_message(QMessageBox::Yes);
    QTest::keyClick(tree(), Qt::Key_Delete);
    EXPECT_EQ(answerer.seen.last().text, QStringLiteral("Are you sure you want to delete selected items?"));
    EXPECT_EQ(read(), J(R"({"b": 2, "c": 3})"));
    const qsizetype questions = answerer.seen.size();
    top(1)->setSelected(true);
    QTest::keyClick(tree(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(answerer.seen.size(), questions);
    EXPECT_EQ(read(), J(R"({"b": 2})"));
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// Drops made with real drop events on a shown tree: above, below, onto an item, below the last
// item, and the refused ones.
class DropTest : public TreeEditingTest {
protected:
    void SetUp() override {
        tree()->resize(400, 600);
        tree()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));
    }
    enum class At { Above, On, Below, Empty };
    // Drags `dragged` (selected and current) and drops it at `where` of `target`.
    bool drop(QTreeWidgetItem* dragged, QTreeWidgetItem* target, At where) {
        tree()->clearSelection();
        tree()->setCurrentItem(dragged);
        dragged->setSelected(true);
        QPoint pos;
        if (where == At::Empty) {
            pos = QPoint(50, tree()->viewport()->height() - 5);
        } else {
            const QRect r = tree()->visualItemRect(target);
            pos = where == At::Above   ? QPoint(r.center().x(), r.top() + 1)
                  : where == At::Below ? QPoint(r.center().x(), r.bottom() - 1)
                                       : r.center();
        }
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray());
        QDropEvent event(QPointF(pos), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        // Qt delivers a drop only during a drag: the drop handling gets the event directly.
        f.editing->handleDropEvent(&event, tree());
        return event.isAccepted();
    }
};

TEST_F(DropTest, MovesKeepKeysAndMarkTheMainTreeModified) {
    fill(R"({"arr": ["a", "b", "c"], "obj": {"name": "n"}, "last": 1})");
    tree()->expandAll();
    QTreeWidgetItem* arr = top(0);
    ASSERT_TRUE(drop(arr->child(2), arr->child(0), At::Above));
    EXPECT_EQ(keys(arr), (QStringList{QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(show(f.trees.tree_to_dict(arr)), R"(["c","a","b"])");
    EXPECT_TRUE(f.host.modified);  // the main tree's moves count as edits

    // An object member onto an array: the array reads back as an object.
    ASSERT_TRUE(drop(top(1)->child(0), arr, At::On));
    EXPECT_EQ(keys(arr).last(), QStringLiteral("name"));
    EXPECT_EQ(read(), J(R"({"arr": {"2": "c", "0": "a", "1": "b", "name": "n"}, "obj": {}, "last": 1})"));
    // Below an item, and below the last item to the end of the top level.
    ASSERT_TRUE(drop(top(2), top(0), At::Below));
    EXPECT_EQ(top(1)->text(0), QStringLiteral("last"));
    ASSERT_TRUE(drop(top(0), nullptr, At::Empty));
    EXPECT_EQ(top(2)->text(0), QStringLiteral("arr"));
    // A moved container keeps its items expanded.
    EXPECT_TRUE(top(2)->isExpanded());
}

TEST_F(DropTest, DropsOntoTheDraggedItemOrInsideItAreRefused) {
    fill(R"({"a": {"b": {"c": 1}}, "d": 2})");
    tree()->expandAll();
    const Value before = read();
    QTreeWidgetItem* a = top(0);
    EXPECT_FALSE(drop(a, a->child(0)->child(0), At::On));
    EXPECT_FALSE(drop(a, a->child(0), At::Above));
    EXPECT_FALSE(drop(a, a, At::On));
    EXPECT_EQ(read(), before);
    EXPECT_FALSE(f.host.modified);
    EXPECT_TRUE(TreeEditing::isChildOf(a->child(0)->child(0), a));
    EXPECT_FALSE(TreeEditing::isChildOf(a, a->child(0)));
}

// In the split tree a drop reaches the code pane through exactly one refresh.
TEST_F(DropTest, SplitTreeDropRefreshesOnce) {
    fill(R"([1, 2, 3])", split());
    split()->resize(400, 400);
    split()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(split()));
    split()->setCurrentItem(top(2, split()));
    top(2, split())->setSelected(true);
    const QRect r = split()->visualItemRect(top(0, split()));
    QMimeData mime;
    QDropEvent event(QPointF(r.center().x(), r.top() + 1), Qt::MoveAction, &mime, Qt::LeftButton,
                     Qt::NoModifier);
    f.editing->handleDropEvent(&event, split());
    EXPECT_EQ(f.split_refreshes, 1);
    EXPECT_EQ(f.host.data, J("[3, 1, 2]"));
}

}  // namespace

}  // namespace morvane
