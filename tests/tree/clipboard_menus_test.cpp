// Copy, cut, paste and delete through the offscreen platform's real clipboard, and the context
// menus with their entries and actions.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "support/edit_host.h"
#include "support/json_helpers.h"
#include "support/modal_answerer.h"
#include "tree/item_dialog.h"
#include "tree/tree_clipboard.h"
#include "tree/tree_menus.h"
#include "ui/user_file.h"

namespace morvane {

using morvane::json::Value;
using morvane::test::J;
using morvane::test::show;

namespace {

// Runs the clipboard commands and the context menus on a tree filled from JSON, then reads the
// tree back as JSON to see what an edit left. The commands and the menus share one editing object,
// so the modified flag and the refresh count show the effect of both. A question or dialog blocks
// the call that opens it, so its answer is queued before that call. The clipboard belongs to the
// whole process and outlives a test, which is why tests that paste set its text first. The menu
// tests reuse this fixture with a tree that is shown.
class ClipboardTest : public ::testing::Test {
protected:
    QTreeWidget* tree() { return f.trees.tree; }
    QTreeWidgetItem* top(int i) { return tree()->topLevelItem(i); }
    void fill(const char* json) { f.trees.populate_tree(J(json), tree()); }
    // The null first argument reads the whole tree instead of one item's subtree.
    Value read() { return f.trees.tree_to_dict(nullptr, tree()); }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
    static void set_clipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

    morvane::test::EditingFixture f;
    // Must stay below f: members are initialised in declaration order, and this one dereferences
    // f.editing.
    TreeClipboard board{*f.editing};
    // Keeps the queued answers, records each answered message box in seen, and raises
    // unexpected_dialog for a dialog no test announced.
    morvane::test::ModalAnswerer answerer;
};

TEST_F(ClipboardTest, CopyPutsTheSelectionAsABeautifiedObject) {
    fill(R"({"a": 1, "b": {"c": [true, "\u00e9"]}, "arr": ["x", "y"]})");
    set_clipboard(QStringLiteral("before"));
    board.copy_items(tree());  // nothing selected: the clipboard stays
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    top(0)->setSelected(true);
    top(1)->setSelected(true);
    board.copy_items(tree());
    EXPECT_EQ(clipboard(),
              QStringLiteral("{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [\n            true,\n"
                             "            \"\u00e9\"\n        ]\n    }\n}"));
    // An array element goes under its index key.
    tree()->clearSelection();
    // This is "y", the second element of "arr", so its key is "1". Without the cleared selection,
    // "a" and "b" would be copied along with it.
    top(2)->child(1)->setSelected(true);
    board.copy_items(tree());
    EXPECT_EQ(clipboard(), QStringLiteral("{\n    \"1\": \"y\"\n}"));
}

TEST_F(ClipboardTest, PasteAddsTheObjectsMembersUnderTheCurrentItem) {
    fill(R"({"w": 0, "box": {}})");
    set_clipboard(QStringLiteral(R"({"x": 1, "y": [true, null], "e": {}})"));
    // With no current item the members go to the top level, after the ones already there.
    tree()->setCurrentItem(nullptr);
    board.paste_items(tree());
    // Two members were there and three are pasted. The order is w, box, x, y, e, which puts "y" at
    // index 3.
    ASSERT_EQ(tree()->topLevelItemCount(), 5);
    QTreeWidgetItem* y = top(3);
    EXPECT_EQ(top(2)->text(1), QStringLiteral("1"));
    ASSERT_EQ(y->childCount(), 2);
    EXPECT_EQ(y->child(0)->text(0), QStringLiteral("0"));
    EXPECT_EQ(y->child(0)->text(1), QStringLiteral("true"));
    EXPECT_EQ(y->child(1)->text(1), QStringLiteral("null"));
    EXPECT_TRUE(f.host.modified);
    EXPECT_EQ(read(), J(R"({"w": 0, "box": {}, "x": 1, "y": [true, null], "e": {}})"));

    // Under a current container its members go in; a current single value stays and the members go
    // beside it.
    tree()->setCurrentItem(top(1));
    set_clipboard(QStringLiteral(R"({"inner": "v"})"));
    board.paste_items(tree());
    EXPECT_EQ(top(1)->child(0)->text(0), QStringLiteral("inner"));
    tree()->setCurrentItem(top(0));
    set_clipboard(QStringLiteral(R"({"next": 2})"));
    board.paste_items(tree());
    // Compared as text so that the order counts: "next" stands directly after "w", the current
    // item, and not at the end.
    EXPECT_EQ(show(read()), R"({"w":0,"next":2,"box":{"inner":"v"},"x":1,"y":[true,null],"e":{}})");
}

// Text that does not parse gets one fixed message, while valid JSON of another type gets a message
// naming that type. Both are warnings with the same title.
TEST_F(ClipboardTest, PasteRefusesWhatIsNoObject) {
    fill(R"({"k": 1})");
    const struct {
        QString text;
        QString message;
    } cases[] = {
        {QStringLiteral("plain words"), QStringLiteral("Clipboard does not contain valid JSON data")},
        {QStringLiteral("[1, 2]"), QStringLiteral("Failed to paste: a JSON array has no members")},
        {QStringLiteral("\"s\""), QStringLiteral("Failed to paste: a JSON string has no members")},
    };
    for (const auto& c : cases) {
        set_clipboard(c.text);
        // Queued first, because paste_items returns only after its warning is closed.
        answerer.answer_message(QMessageBox::Ok);
        board.paste_items(tree());
        ASSERT_FALSE(answerer.seen.isEmpty());
        EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Paste Error"));
        EXPECT_EQ(answerer.seen.last().text, c.message);
        EXPECT_EQ(answerer.seen.last().icon, QMessageBox::Warning);
    }
    // A refused paste adds nothing and does not mark the document as modified.
    EXPECT_EQ(read(), J(R"({"k": 1})"));
    EXPECT_FALSE(f.host.modified);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// The copy comes before the question, so answering No still leaves the items on the clipboard
// while the tree stays whole.
TEST_F(ClipboardTest, CutCopiesAndDeletesAfterTheQuestion) {
    fill(R"({"a": 1, "b": 2, "c": 3})");
    top(0)->setSelected(true);
    top(2)->setSelected(true);
    answerer.answer_message(QMessageBox::No);
    board.cut_items(tree());
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Delete Items"));
    EXPECT_EQ(answerer.seen.last().text,
              QStringLiteral("Are you sure you want to delete 2 selected item(s)?"));
    // Parsed before it is compared, so only the copied members matter here and not their layout.
    EXPECT_EQ(J(clipboard().toStdString()), J(R"({"a": 1, "c": 3})"));
    EXPECT_EQ(tree()->topLevelItemCount(), 3);
    EXPECT_FALSE(f.host.modified);
    // The selection survives the refused cut, so the second call takes "a" and "c" again without
    // selecting them anew.
    answerer.answer_message(QMessageBox::Yes);
    board.cut_items(tree());
    EXPECT_EQ(read(), J(R"({"b": 2})"));
    EXPECT_TRUE(f.host.modified);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// In the split tree a paste and a delete each reach the code pane through one refresh.
TEST_F(ClipboardTest, SplitTreeEditsRefreshOnce) {
    f.trees.populate_tree(J(R"({"a": 1})"), f.trees.split_tree);
    set_clipboard(QStringLiteral(R"({"b": [1, 2, 3], "c": {"d": 4}})"));
    board.paste_items(f.trees.split_tree);
    // The paste creates several rows, nested ones included, yet the counter goes up by one for the
    // whole operation.
    EXPECT_EQ(f.split_refreshes, 1);
    EXPECT_EQ(f.host.data, J(R"({"a": 1, "b": [1, 2, 3], "c": {"d": 4}})"));
    // The top level is now a, b, c. Selecting the first two leaves only "c", and deleting both
    // still counts as a single refresh.
    f.trees.split_tree->topLevelItem(0)->setSelected(true);
    f.trees.split_tree->topLevelItem(1)->setSelected(true);
    answerer.answer_message(QMessageBox::Yes);
    board.delete_items(f.trees.split_tree);
    // The counter is never reset: one for the paste plus one for the delete.
    EXPECT_EQ(f.split_refreshes, 2);
    EXPECT_EQ(f.host.data, J(R"({"c": {"d": 4}})"));
}

// Adds the menus to the clipboard fixture. The tree is shown and exposed before each test because
// the menus are asked for by a position in it, which needs laid-out rows.
class MenusTest : public ClipboardTest {
protected:
    void SetUp() override {
        // High enough to leave free space below a few rows, so that a point at y = 300 lies under
        // the last item.
        tree()->resize(400, 400);
        tree()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));
    }
    // Flattens a menu to comparable strings: "-" for a separator, otherwise text and shortcut
    // joined by a bar, such as "Delete|Del". An entry without a shortcut ends in the bar.
    static QStringList entries(const QMenu* menu) {
        QStringList out;
        for (const QAction* a : menu->actions()) {
            out << (a->isSeparator() ? QStringLiteral("-")
                                     : a->text() + QLatin1Char('|') + a->shortcut().toString());
        }
        return out;
    }
    // Gives null when no entry has this text, so a renamed entry must be renamed in the tests as
    // well.
    static QAction* entry(const QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    bool file_open = false;
    QStringList recent;
    QStringList opened;
    // The callbacks read file_open and recent through this, so a test can change either between
    // two menus. A chosen recent file only lands in opened.
    TreeMenus menus{*f.editing,
                    EmptyAreaCommands{[this] { return file_open; }, [] {}, [] {}, [this] { return recent; },
                                      [this](const QString& p) { opened << p; }}};
};

TEST_F(MenusTest, ItemMenuOverAnItemAndOverTheEmptyArea) {
    fill(R"({"a": 1, "b": 2, "c": 3})");
    // Taken from the laid-out row, in the viewport coordinates that make_item_menu is given in
    // these tests.
    const QPoint on_b = tree()->visualItemRect(top(1)).center();
    std::unique_ptr<QMenu> over_item(menus.make_item_menu(on_b, tree()));
    EXPECT_EQ(entries(over_item.get()),
              (QStringList{QStringLiteral("Add|Ctrl+Shift+A"), QStringLiteral("-"),
                           QStringLiteral("Edit|Ctrl+Shift+E"), QStringLiteral("-"),
                           QStringLiteral("Delete|Del"), QStringLiteral("Force Delete|Shift+Del"),
                           QStringLiteral("-"), QStringLiteral("Copy Path|")}));
    // "Force Delete" takes every selected item, without a question.
    for (int i = 0; i < 3; ++i) {
        top(i)->setSelected(true);
    }
    // The menu was made over "b", but all three selected items go, and the empty list of seen
    // messages shows that nothing was asked.
    entry(over_item.get(), QStringLiteral("Force Delete"))->trigger();
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(answerer.seen.isEmpty());

    // Below the last item: only "Add", which adds a top-level item to this tree.
    std::unique_ptr<QMenu> empty(menus.make_item_menu(QPoint(20, 300), tree()));
    EXPECT_EQ(entries(empty.get()), QStringList{QStringLiteral("Add|Ctrl+Shift+A")});
    // Fills in and accepts the dialog that the "Add" entry opens. It is queued before the trigger,
    // which blocks until the dialog closes.
    answerer.answer_dialog<ItemDialog>([](ItemDialog* d) {
        d->key_edit->setText(QStringLiteral("new"));
        d->value_edit->setText(QStringLiteral("v"));
        d->ok_button->click();
    });
    empty->actions().first()->trigger();
    EXPECT_EQ(read(), J(R"({"new": "v"})"));
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(MenusTest, ShownItemMenuRunsTheChosenEntry) {
    fill(R"({"a": 1, "b": 2})");
    // The menu is modal: pick "Delete" while it is open, then answer the question.
    QTimer::singleShot(50, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) {
                if (a->text() == QStringLiteral("Delete")) {
                    // Return triggers the active action, so the entry has to be made active first.
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                }
            }
        }
    });
    answerer.answer_message(QMessageBox::Yes);
    // The test selects nothing, so "Delete" acts on the item under the point, "b", and asks with
    // the title for a single item.
    menus.show_context_menu(tree()->visualItemRect(top(1)).center(), tree());
    EXPECT_EQ(read(), J(R"({"a": 1})"));
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Delete Item"));
}

TEST_F(MenusTest, EmptyAreaMenuOffersFilesOnlyWhileNoneIsOpen) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("doc.json"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    QFile(existing).open(QIODevice::WriteOnly);
    std::unique_ptr<QMenu> menu(menus.make_empty_area_menu());
    EXPECT_EQ(entries(menu.get()), (QStringList{QStringLiteral("New File|"), QStringLiteral("Open File|")}));

    // Only the second path exists on disk. An empty recent list, as above, gives no submenu at
    // all, while a list with entries adds one as the third action.
    recent = {dir.filePath(QStringLiteral("gone.json")), existing};
    menu.reset(menus.make_empty_area_menu());
    ASSERT_EQ(menu->actions().size(), 3);
    QMenu* sub = menu->actions().last()->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->title(), QStringLiteral("Recent Files"));
    ASSERT_EQ(sub->actions().size(), 1);  // only files that still exist
    EXPECT_EQ(sub->actions().first()->toolTip(), existing);
    sub->actions().first()->trigger();
    EXPECT_EQ(opened, QStringList{existing});

    // Files that are all gone: the submenu is there and empty.
    recent = {dir.filePath(QStringLiteral("gone.json"))};
    menu.reset(menus.make_empty_area_menu());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions().last()->menu()->actions().isEmpty());

    file_open = true;
    // With a file open there is no menu but a null pointer, which a caller has to check before
    // showing it.
    EXPECT_EQ(menus.make_empty_area_menu(), nullptr);
}

// A long path keeps its last two parts behind "/...", and a short one is left alone. "/a/xxx..."
// splits at its slashes into an empty part, "a" and the name, too few to drop any, so it stays
// whole despite its length.
TEST(RecentFileLabel, ShortensLongPaths) {
    const QString long_path =
        QStringLiteral("/home/someone/projects/with/a/rather/deep/folder/structure/inside/data.json");
    ASSERT_GT(long_path.size(), 60);
    EXPECT_EQ(morvane::ui::recent_file_label(long_path), QStringLiteral("/.../inside/data.json"));
    EXPECT_EQ(morvane::ui::recent_file_label(QStringLiteral("/short/path.json")),
              QStringLiteral("/short/path.json"));
    const QString long_name = QStringLiteral("/a/") + QString(70, QLatin1Char('x'));
    EXPECT_EQ(morvane::ui::recent_file_label(long_name), long_name);  // only three parts
}

}  // namespace

}  // namespace morvane
