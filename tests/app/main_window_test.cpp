// The main window as first started: geometry, pages, menus, shortcuts and the settings it writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

#include "app/morvane.h"
#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "support/test_settings.h"
#include "ui/menu_texts.h"

namespace morvane {

namespace {

// Opens the settings under the names the window's values are expected at. Each call makes a new
// object, but QSettings objects with the same names in one process see each other's changes at
// once, so a test can write a value here and then build a window that reads it.
QSettings store() {
    return QSettings(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane"));
}

// "-" for a separator, the text otherwise, with its shortcut after a tab when it has one.
QStringList describe(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            out << QStringLiteral("-");
        } else if (a->shortcut().isEmpty()) {
            out << a->text();
        } else {
            out << a->text() + QLatin1Char('\t') + a->shortcut().toString(QKeySequence::PortableText);
        }
    }
    return out;
}

// Compares the text as plain_menu_text gives it, so "File" finds "&File". Gives null when no menu
// of the bar has that title.
QMenu* menu_named(Morvane& w, const QString& title) {
    for (QAction* a : w.menuBar()->actions()) {
        if (a->menu() && morvane::ui::plain_menu_text(a->text()) == title) {
            return a->menu();
        }
    }
    return nullptr;
}

class MainWindowTest : public ::testing::Test {
protected:
    // Every test starts from an empty store. One that needs a stored value writes it in its own
    // body, before it builds the window that should read it.
    void SetUp() override { morvane::test::clear_settings(); }
};

TEST_F(MainWindowTest, FirstStartWithEmptyStore) {
    Morvane w;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(w.geometry().size(), QSize(1100, 480));
    // The default window is centred by whole-number halves: on a 1920 by 1080 screen it would
    // stand at x = (1920 - 1100) / 2 = 410 and y = (1080 - 480) / 2 = 300.
    EXPECT_EQ(w.geometry().x(), (screen.width() - 1100) / 2);
    EXPECT_EQ(w.geometry().y(), (screen.height() - 480) / 2);
    EXPECT_EQ(w.minimumSize(), QSize(480, 480));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Morvane"));
    EXPECT_FALSE(w.windowIcon().isNull());

    EXPECT_EQ(w.stack->currentWidget(), w.home_widget);
    // The view is already Split while the home page is the one on show: current_view and the
    // stack's page are separate things and need not agree.
    EXPECT_EQ(w.current_view, ViewKind::Split);
    EXPECT_FALSE(w.has_unsaved_changes);
    EXPECT_FALSE(w.current_filename.has_value());
    // Fatal on purpose, as the next line reads the value as an object.
    ASSERT_TRUE(w.data.is_object());
    EXPECT_TRUE(w.data.as_object().empty());

    EXPECT_TRUE(w.split_view_action->isChecked());
    // Split is checked and yet disabled here: the mark tells the current view, while the enabled
    // state tells whether the action can be used before a document is open.
    for (QAction* a : {w.split_view_action, w.tree_view_action, w.text_view_action, w.diagram_view_action,
                       w.swap_layout_action, w.export_action, w.web_action, w.query_action}) {
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    EXPECT_TRUE(w.fullscreen_action->isEnabled());

    // Looks for the key first, which shows that the start itself wrote the default to the store
    // and did not merely assume it.
    EXPECT_TRUE(store().contains(QStringLiteral("diagram_grid_enabled")));
    EXPECT_TRUE(store().value(QStringLiteral("diagram_grid_enabled")).toBool());
    EXPECT_EQ(w.last_directory, QDir::home().filePath(QStringLiteral("Desktop")));
    EXPECT_TRUE(w.recent_files.isEmpty());
    EXPECT_TRUE(w.acceptDrops());
}

TEST_F(MainWindowTest, StackPagesAndTreeConfiguration) {
    Morvane w;
    // The page numbers below are part of what is tested, so a page added or moved in the stack has
    // to be changed here too. The count is fatal because the lines after it rely on the five
    // pages.
    ASSERT_EQ(w.stack->count(), 5);
    EXPECT_EQ(w.stack->widget(0), w.tree);
    EXPECT_EQ(w.stack->widget(1), w.home_widget);
    EXPECT_EQ(w.stack->widget(2), w.text_editor);
    EXPECT_EQ(w.stack->widget(3), w.split_widget);
    EXPECT_EQ(w.stack->widget(4), w.diagram_view);
    EXPECT_EQ(w.splitter->widget(0), w.split_text);
    EXPECT_EQ(w.splitter->widget(1), w.split_tree);
    EXPECT_FALSE(w.splitter->childrenCollapsible() && w.splitter->isCollapsible(0));
    EXPECT_EQ(w.home_widget->objectName(), QStringLiteral("home_widget"));
    EXPECT_EQ(w.text_editor->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(w.split_text->lineWrapMode(), QPlainTextEdit::NoWrap);

    for (QTreeWidget* t : {w.tree, w.split_tree}) {
        EXPECT_EQ(t->headerItem()->text(0), QStringLiteral("Key"));
        EXPECT_EQ(t->headerItem()->text(1), QStringLiteral("Value"));
    }
}

// What the trees' settings mean to a user, tried on a shown tree: several items are picked with
// Ctrl and Shift, the value column takes the rest of the width however long a value is (never a
// horizontal scroll bar), the key column can be dragged.
TEST_F(MainWindowTest, TreesPickSeveralItemsAndFillTheWidth) {
    Morvane w;
    w.resize(900, 600);
    w.show();
    // Item rectangles, column widths and mouse clicks mean something only once the window is
    // really on screen and laid out, so the test stops here if it never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Far wider than the 900 pixel window, so a value column sized to its content would bring up
    // the horizontal scroll bar that is checked below.
    const std::string long_value(2000, 'x');
    morvane::json::Object object;
    object.set("a", morvane::json::Value(1));
    object.set("b", morvane::json::Value(long_value));
    morvane::json::Array inner;
    inner.push_back(morvane::json::Value(true));
    object.set("c", morvane::json::Value(std::move(inner)));
    const morvane::json::Value doc(std::move(object));
    w.stack->setCurrentWidget(w.tree);
    w.populate_tree(doc, w.tree);
    QTreeWidget* t = w.tree;
    ASSERT_EQ(t->topLevelItemCount(), 3);
    // Lets the layout work that filling the tree has queued run before any rectangle is read.
    QApplication::processEvents();

    // visualItemRect answers in the viewport's coordinates, so the click must go to the viewport
    // and not to the tree, whose header would shift the position.
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect r = t->visualItemRect(t->topLevelItem(row));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, modifiers, r.center());
    };
    // Ctrl adds row 2 to row 0, giving 2 items. The plain click that follows drops both and sets a
    // new starting point, from which Shift takes rows 0 to 2, giving 3. With single selection each
    // count would be 1.
    click(0, Qt::NoModifier);
    click(2, Qt::ControlModifier);
    EXPECT_EQ(t->selectedItems().size(), 2);
    click(0, Qt::NoModifier);
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(t->selectedItems().size(), 3);

    EXPECT_FALSE(t->horizontalScrollBar()->isVisible());
    // The two columns together fill the viewport exactly, neither leaving a gap nor running over.
    EXPECT_EQ(t->header()->sectionSize(0) + t->header()->sectionSize(1), t->viewport()->width());
    const int key_width = t->header()->sectionSize(0);
    // Widening the key column by 40 must take the same 40 from the value column: the key column
    // keeps the width it was given and the sum stays the viewport's width.
    t->header()->resizeSection(0, key_width + 40);
    EXPECT_EQ(t->header()->sectionSize(0), key_width + 40);
    EXPECT_EQ(t->header()->sectionSize(0) + t->header()->sectionSize(1), t->viewport()->width());

    // A double click edits (the tree editing tests cover it) and never folds or unfolds.
    EXPECT_FALSE(t->expandsOnDoubleClick());
    EXPECT_EQ(t->contextMenuPolicy(), Qt::CustomContextMenu);  // the item menu is the window's
    EXPECT_TRUE(t->dragEnabled());
    EXPECT_EQ(t->dragDropMode(), QAbstractItemView::InternalMove);  // moves, never copies, within the tree
}

TEST_F(MainWindowTest, TypeIconsInTheirOrder) {
    Morvane w;
    EXPECT_EQ(w.type_icons.size(), 7u);
    const QStringList order = {"string", "number", "bool", "null", "array", "object", "color"};
    for (int i = 0; i < order.size(); ++i) {
        // The icons are a sequence of name and icon pairs, so their order can be checked by index,
        // which a lookup by name would not show.
        EXPECT_EQ(w.type_icons[static_cast<std::size_t>(i)].first, order[i]);
        EXPECT_FALSE(w.type_icons[static_cast<std::size_t>(i)].second.isNull()) << order[i].toStdString();
    }
}

TEST_F(MainWindowTest, MenuBarOrderItemsAndShortcuts) {
    Morvane w;
    QStringList bar;
    for (QAction* a : w.menuBar()->actions()) {
        // The "/menu" mark tells a title that opens a menu from a plain action placed in the bar,
        // which would otherwise look the same in the list.
        bar << a->text() + (a->menu() ? QStringLiteral("/menu") : QString());
    }
    EXPECT_EQ(bar, QStringList({"&File/menu", "&Edit/menu", "&View/menu", "&Schema/menu", "&Help/menu"}));

    // Standard keys differ between platforms and desktops, so the expected text is asked of Qt in
    // the same portable form that describe uses. Shortcuts the program fixes itself are written
    // out, like Ctrl+Shift+O.
    const auto key = [](QKeySequence::StandardKey k) {
        return QKeySequence(k).toString(QKeySequence::PortableText);
    };
    // The whole list is compared at once, so an item that is added, moved, renamed or given
    // another shortcut fails here, as does a lost separator. Recent Files is a submenu but is
    // described by its text alone.
    EXPECT_EQ(describe(menu_named(w, "File")->actions()),
              QStringList({"&New File\t" + key(QKeySequence::New),
                           "-",
                           "&Open File…\t" + key(QKeySequence::Open),
                           "Open from &URL…\tCtrl+Shift+O",
                           "Open from &Example…\tCtrl+Alt+O",
                           "&Recent Files",
                           "-",
                           "&Save\t" + key(QKeySequence::Save),
                           "Save &As…\tCtrl+Shift+S",
                           "-",
                           "E&xport…",
                           "&Web Server…",
                           "-",
                           "Revert &File",
                           "&Close File\tCtrl+W",
                           "C&lose Window\tAlt+F4",
                           "-",
                           "Se&ttings…\tCtrl+,",
                           "-",
                           "Ex&it"}));
    EXPECT_EQ(describe(menu_named(w, "Edit")->actions()),
              QStringList({"&Undo\t" + key(QKeySequence::Undo), "&Redo\t" + key(QKeySequence::Redo), "-",
                           "&Cut\t" + key(QKeySequence::Cut), "C&opy\t" + key(QKeySequence::Copy),
                           "&Paste\t" + key(QKeySequence::Paste), "&Delete", "-",
                           "&Find and Replace…\tCtrl+F", "&Go to Path…\tCtrl+G",
                           "Go to &Matching Bracket\tCtrl+M", "Go to &Error\tF8", "Repair &JSON…"}));
    EXPECT_EQ(describe(menu_named(w, "View")->actions()),
              QStringList({"&Split View\tCtrl+1", "&Tree View\tCtrl+2", "&Code View\tCtrl+3",
                           "&Diagram View\tCtrl+4", "-", "Swap Split &Layout\tCtrl+L", "-",
                           "&Query Bar\tCtrl+Shift+F", "&Expand All", "Collapse &All", "F&old All",
                           "&Unfold All", "-", "&Fullscreen\tF11"}));
    EXPECT_EQ(describe(menu_named(w, "Help")->actions()),
              QStringList({"&Show All Commands…\tCtrl+Shift+P", "-", "&About…"}));

    for (QAction* a : {w.split_view_action, w.tree_view_action, w.text_view_action, w.diagram_view_action}) {
        EXPECT_TRUE(a->isCheckable());
        EXPECT_EQ(a->actionGroup(), w.view_action_group);
    }
    // With an exclusive group, checking one view unchecks the one before it, so the menu cannot
    // show two current views.
    EXPECT_TRUE(w.view_action_group->isExclusive());
    EXPECT_FALSE(w.swap_layout_action->isCheckable());
    EXPECT_EQ(w.recent_menu->title(), QStringLiteral("&Recent Files"));

    for (QShortcut* s : {w.delete_shortcut, w.add_shortcut, w.edit_shortcut}) {
        EXPECT_EQ(s->parent(), &w);
        // This context lets the keys work wherever the focus is inside the window, which is why
        // the keys themselves must not be ones that are typed into an editor.
        EXPECT_EQ(s->context(), Qt::WindowShortcut);
    }
    EXPECT_EQ(w.delete_shortcut->key(), QKeySequence(QStringLiteral("Shift+Del")));
    EXPECT_EQ(w.add_shortcut->key(), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    EXPECT_EQ(w.edit_shortcut->key(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
}

TEST_F(MainWindowTest, StoredGeometryIsRestoredAndCorruptOneGivesDefault) {
    QByteArray saved;
    {
        Morvane w;
        w.setGeometry(37, 41, 700, 520);
        saved = w.saveGeometry();
    }
    store().setValue(QStringLiteral("window_geometry"), saved);
    {
        Morvane w;
        EXPECT_EQ(w.geometry(), QRect(37, 41, 700, 520));
    }

    // Bytes that are no saved geometry must count as none at all: the next window gets the same
    // centred 1100 by 480 as on a first start, not a half restored one.
    store().setValue(QStringLiteral("window_geometry"), QByteArray("not a geometry at all"));
    Morvane w;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(w.geometry(), QRect((screen.width() - 1100) / 2, (screen.height() - 480) / 2, 1100, 480));
}

TEST_F(MainWindowTest, StoredColumnWidthsAreUsedAndFirstWidthsAreNotWrittenBack) {
    // Only the key column's width is stored, so the test can tell a width that was read from one
    // that was made up.
    store().setValue(QStringLiteral("key_column_width"), 123);
    Morvane w;
    EXPECT_EQ(w.tree->columnWidth(0), 123);
    // The value column got its first width without a stored one, and that width must not be
    // written back as if the user had chosen it.
    EXPECT_FALSE(store().contains(QStringLiteral("value_column_width")));
    // The split view's tree does not take the 123 stored for the main tree; it starts with its own
    // width.
    EXPECT_EQ(w.split_tree->columnWidth(0), 275);
}

TEST_F(MainWindowTest, LettersAandEAreTypedIntoAFocusedCodeEditor) {
    Morvane w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A widget takes the keyboard focus only while it can be seen, so its page has to be the
    // current one before setFocus.
    w.stack->setCurrentWidget(w.text_editor);
    w.current_view = ViewKind::Text;
    w.text_editor->setFocus();
    // Window shortcuts fire only in the active window. Without this the count of 0 below would
    // hold even if a plain letter were a shortcut.
    QApplication::setActiveWindow(&w);
    int activated = 0;
    // Both shortcuts add to one counter, as neither may fire: they are Ctrl+Shift+A and
    // Ctrl+Shift+E, so the bare letters belong to the editor.
    QObject::connect(w.add_shortcut, &QShortcut::activated, [&] { ++activated; });
    QObject::connect(w.edit_shortcut, &QShortcut::activated, [&] { ++activated; });
    QTest::keyClick(w.text_editor, Qt::Key_A);
    QTest::keyClick(w.text_editor, Qt::Key_E);
    EXPECT_EQ(w.text_editor->toPlainText(), QStringLiteral("ae"));
    EXPECT_EQ(activated, 0);
}

// Alt and a letter opens each menu; within a menu every item has a letter of its own; Export and
// Web are File menu items, and the common commands wear the theme's (or the style's) icons.
TEST_F(MainWindowTest, MenusAnswerAltLettersAndOpenAndSaveHaveIcons) {
    Morvane w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    // The window system may grant activation late, and the Alt keys sent below need the active
    // window, so the test waits for it and gives up if it does not come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, 5000));

    for (QAction* top : w.menuBar()->actions()) {
        SCOPED_TRACE(top->text().toStdString());
        // Takes the letter after the "&" as an Alt shortcut: "&File" gives Alt+F. A title without
        // one gives an empty sequence.
        const QKeySequence alt_letter = QKeySequence::mnemonic(top->text());
        ASSERT_FALSE(alt_letter.isEmpty());
        // A new set for each menu: two menus may use the same letter, but two items of one menu
        // may not, since the key would then no longer pick a single item. Items inside a submenu
        // are not looked at.
        QSet<int> letters;
        for (QAction* item : top->menu()->actions()) {
            if (item->isSeparator()) {
                continue;
            }
            const QKeySequence key = QKeySequence::mnemonic(item->text());
            EXPECT_FALSE(key.isEmpty()) << item->text().toStdString();
            EXPECT_FALSE(letters.contains(key[0].toCombined())) << item->text().toStdString();
            letters.insert(key[0].toCombined());
        }
        // The letter opens the menu.
        QTest::keyClick(&w, static_cast<Qt::Key>(alt_letter[0].key()), Qt::AltModifier);
        // The popup may open only after more events have run, so its appearance is waited for and
        // not tested at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == top->menu(); }, 3000));
        top->menu()->close();
        // The menu must be gone before the next round, because an open popup takes the keyboard
        // and would swallow the next Alt letter.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 3000));
    }

    QMenu* file = menu_named(w, "File");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->actions().contains(w.export_action));
    EXPECT_TRUE(file->actions().contains(w.web_action));
    for (const char* text : {"Open File", "Save", "Undo", "Redo"}) {
        // The icon check sits inside the match, so it would pass unseen if no item had the text.
        // The flag makes a renamed or missing command fail.
        bool found = false;
        for (QAction* top : w.menuBar()->actions()) {
            for (QAction* item : top->menu()->actions()) {
                if (morvane::ui::plain_menu_text(item->text()) == QLatin1String(text)) {
                    found = true;
                    EXPECT_FALSE(item->icon().isNull()) << text;
                }
            }
        }
        EXPECT_TRUE(found) << text;
    }
    // Items that open a dialog end in an ellipsis; those that act at once do not.
    EXPECT_TRUE(w.export_action->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(w.web_action->text().endsWith(QChar(0x2026)));
    EXPECT_FALSE(w.fullscreen_action->text().endsWith(QChar(0x2026)));
    EXPECT_FALSE(w.save_action->text().endsWith(QChar(0x2026)));
}

TEST_F(MainWindowTest, HomePageLayout) {
    Morvane w;
    EXPECT_EQ(w.logo_label->pixmap().size(), QSize(190, 190));
    EXPECT_EQ(w.buttons_widget->objectName(), QStringLiteral("buttons_widget"));
    for (QPushButton* b : {w.new_file_button, w.open_file_button, w.recent_files_button}) {
        EXPECT_EQ(b->size(), QSize(150, 40));
        // Equal minimum and maximum mean the size is fixed, so a layout cannot stretch or squeeze
        // the button.
        EXPECT_EQ(b->minimumSize(), b->maximumSize());
        EXPECT_EQ(b->iconSize(), QSize(24, 24));
        EXPECT_FALSE(b->icon().isNull());
    }
    EXPECT_EQ(w.update_button->minimumSize(), QSize(470, 40));
    EXPECT_EQ(w.update_button->maximumSize(), QSize(470, 40));
    EXPECT_TRUE(w.update_button->property("default").toBool());
    // isHidden is asked because this window is never shown: isVisible would be false for every
    // child, while isHidden is true only for one that was itself hidden.
    EXPECT_TRUE(w.update_button->isHidden());
    // No recent files yet: the button is disabled.
    EXPECT_FALSE(w.recent_files_button->isEnabled());
}

}  // namespace

}  // namespace morvane
