// The window under a change of the application palette (light <-> dark desktop), and its small
// commands: full screen on F11, the list of commands and the about box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "editor/code_editor.h"
#include "editor/json_syntax_highlighter.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

// Puts the application palette back when a test is done with it.
class PaletteGuard {
public:
    // Create the guard before the first set_theme(). Its destructor also runs when an ASSERT
    // leaves the test early, so the palette, which the whole application shares, does not leak
    // into the next test.
    PaletteGuard() : saved_(QApplication::palette()) {}
    ~PaletteGuard() { QApplication::setPalette(saved_); }
    static void set_theme(bool light) {
        // QPalette derives its other colours from this one button colour, so a light or dark grey
        // is enough to make a whole light or dark palette.
        QApplication::setPalette(QPalette(light ? QColor(240, 240, 240) : QColor(40, 40, 40)));
    }

private:
    QPalette saved_;
};

// Looks one level deep, in the menus of the menu bar but not in their submenus, and returns the
// first entry whose plain text matches, or null. Callers check for null before they use it.
QAction* menu_action(Morvane* window, const QString& text) {
    for (QAction* top : window->menuBar()->actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        for (QAction* a : top->menu()->actions()) {
            if (morvane::ui::plain_menu_text(a->text()) == text) {
                return a;
            }
        }
    }
    return nullptr;
}

// An object of `count` members, one per line, so that every view has something to scroll.
QByteArray long_document(int count, int first_value) {
    QByteArray out = "{\n";
    for (int i = 0; i < count; ++i) {
        // Only the first member takes `first_value`. With a count of 2 and a first value of -1 the
        // result holds "k0": -1 and "k1": 1, so two documents of equal count differ in one value
        // and have the same number of lines.
        out += "  \"k" + QByteArray::number(i) + "\": " + QByteArray::number(i == 0 ? first_value : i);
        out += i + 1 < count ? ",\n" : "\n";
    }
    return out + "}";
}

TEST_F(WindowTest, PaletteChangeKeepsEditsViewFlagAndScrollPositions) {
    PaletteGuard guard;
    PaletteGuard::set_theme(true);
    ASSERT_TRUE(window->is_light_theme);
    const QByteArray on_disk = long_document(300, 0);
    const QString file = write_file(QStringLiteral("doc.json"), on_disk);

    struct Case {
        ViewKind view;
        // A pointer to member, so the table can name the action of each view and the loop can
        // apply it to the fixture's window.
        QAction* Morvane::*action;
    };
    const Case cases[] = {
        {ViewKind::Text, &Morvane::text_view_action},
        {ViewKind::Split, &Morvane::split_view_action},
        {ViewKind::Tree, &Morvane::tree_view_action},
    };
    // Carried from case to case, so every case sees a real change: Text goes from light to dark,
    // Split back to light and Tree to dark again.
    bool light = true;
    for (const Case& c : cases) {
        const std::string where = view_name(c.view).toStdString();
        window->_open_file(file);
        (window.get()->*c.action)->trigger();
        ASSERT_EQ(window->current_view, c.view) << where;

        // An unsaved edit: the first member becomes -1.
        if (c.view == ViewKind::Tree) {
            window->tree->topLevelItem(0)->setText(1, QStringLiteral("-1"));
            // The cell is set from code, so the test raises the modified flag itself. The text
            // views go through insertPlainText() and must raise it on their own.
            window->set_modified(true);
        } else {
            CodeEditor* editor = c.view == ViewKind::Text ? window->text_editor : window->split_text;
            editor->selectAll();
            editor->insertPlainText(QString::fromUtf8(long_document(300, -1)));
        }
        ASSERT_TRUE(window->has_unsaved_changes) << where;
        // Lets posted events, such as pending layout, run before the scroll ranges are read.
        QCoreApplication::processEvents();

        QList<QScrollBar*> bars;
        if (c.view == ViewKind::Text) {
            bars << window->text_editor->verticalScrollBar();
        } else if (c.view == ViewKind::Split) {
            // The split view has two panes that scroll separately, so both positions must survive
            // the change.
            bars << window->split_text->verticalScrollBar() << window->split_tree->verticalScrollBar();
        } else {
            bars << window->tree->verticalScrollBar();
        }
        QList<int> positions;
        for (QScrollBar* bar : bars) {
            // Ensures that half the range is well away from 0: a maximum of 11 still gives 5.
            // Otherwise a view thrown back to its top would pass unnoticed.
            ASSERT_GT(bar->maximum(), 10) << where;
            bar->setValue(bar->maximum() / 2);
            // The value is read back from the bar, so the later comparison uses what the bar
            // accepted.
            positions << bar->value();
        }

        light = !light;
        PaletteGuard::set_theme(light);
        QCoreApplication::processEvents();

        EXPECT_EQ(window->is_light_theme, light) << where;
        const QColor key_colour(light ? QStringLiteral("#0451a5") : QStringLiteral("#87cefa"));
        // Both highlighters are checked in every case, since the editor that is not on screen has
        // to take the new colours as well.
        EXPECT_EQ(window->highlighter->key_format.foreground().color(), key_colour) << where;
        EXPECT_EQ(window->split_highlighter->key_format.foreground().color(), key_colour) << where;
        EXPECT_EQ(window->current_view, c.view) << where;
        EXPECT_TRUE(window->has_unsaved_changes) << where;
        EXPECT_TRUE(window->windowTitle().contains(QLatin1Char('*'))) << where;
        for (int i = 0; i < bars.size(); ++i) {
            EXPECT_EQ(bars[i]->value(), positions[i]) << where << " bar " << i;
        }
        EXPECT_TRUE(answerer.seen.isEmpty()) << where;
        // The file still holds 0 for the first member, so the palette change did not save the
        // edit.
        EXPECT_EQ(read_file(file), on_disk) << where;

        // The edit is still there: carried into the document on the next switch.
        window->diagram_view_action->trigger();
        EXPECT_EQ(window->data, parse(long_document(300, -1))) << where;
        // Cleared by hand so that opening the file for the next case does not ask about unsaved
        // changes.
        window->has_unsaved_changes = false;
    }
}

TEST_F(WindowTest, PaletteChangeWithoutDocumentRetintsHomeIcons) {
    PaletteGuard guard;
    // The colour of the first opaque pixel of the "New File" icon.
    const auto icon_colour = [this] {
        const QImage image = window->new_file_button->icon().pixmap(QSize(24, 24)).toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) {
                    return c.rgb();
                }
            }
        }
        return QColor(Qt::transparent).rgba();
    };
    // Dark comes first, so the light round is sure to start from the other theme, whatever the
    // desktop uses.
    for (bool light : {false, true}) {
        PaletteGuard::set_theme(light);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->is_light_theme, light);
        EXPECT_EQ(window->stack->currentWidget(), window->home_widget);
        EXPECT_EQ(icon_colour(), light ? QColor(Qt::black).rgb() : QColor(Qt::white).rgb()) << light;
        EXPECT_FALSE(window->current_filename.has_value());
    }
}

TEST_F(WindowTest, FullscreenFollowsItsOwnFlag) {
    QAction* entry = menu_action(window.get(), QStringLiteral("Fullscreen"));
    ASSERT_EQ(entry, window->fullscreen_action);
    EXPECT_EQ(entry->shortcut(), QKeySequence(QStringLiteral("F11")));
    // Reads the state of the window itself, to be compared with `is_fullscreen`, which is the
    // window's own record of it.
    const auto full = [this] { return window->windowState().testFlag(Qt::WindowFullScreen); };

    entry->trigger();
    EXPECT_TRUE(window->is_fullscreen);
    EXPECT_TRUE(full());
    entry->trigger();
    EXPECT_FALSE(window->is_fullscreen);
    EXPECT_FALSE(full());

    // Left by other means: the flag stays set, so the next command only clears it.
    entry->trigger();
    // Leaves full screen without the command, so `is_fullscreen` is still true while the window is
    // normal.
    window->showNormal();
    entry->trigger();
    EXPECT_FALSE(window->is_fullscreen);
    EXPECT_FALSE(full());
    // Flag and window agree again, so this command enters full screen as usual.
    entry->trigger();
    EXPECT_TRUE(window->is_fullscreen);
    EXPECT_TRUE(full());
}

TEST_F(WindowTest, CommandListShowsTheFixedTableInGroups) {
    QAction* entry = menu_action(window.get(), QStringLiteral("Show All Commands"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));

    QString title;
    int minimum_width = 0;
    QStringList groups;
    QList<QStringList> labels;
    // Stays true only while every label seen is rich text; one plain label turns it false for
    // good.
    bool rich = true;
    // Queued before the command runs, because trigger() does not return until the dialog is
    // closed. The callback copies out what the checks need, as they run after the dialog has
    // ended.
    answerer.answer_dialog<QDialog>([&](QDialog* d) {
        title = d->windowTitle();
        minimum_width = d->minimumWidth();
        for (QGroupBox* box : d->findChildren<QGroupBox*>()) {
            groups << box->title();
            QStringList texts;
            for (QLabel* label : box->findChildren<QLabel*>()) {
                texts << label->text();
                rich = rich && label->textFormat() == Qt::RichText;
            }
            labels << texts;
        }
        auto* close = d->findChild<QPushButton*>(QStringLiteral("close_button"));
        // An ASSERT inside the lambda leaves just the lambda, not the test.
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QStringLiteral("Close"));
        close->click();
    });
    entry->trigger();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);

    EXPECT_EQ(title, QStringLiteral("All Commands"));
    EXPECT_EQ(minimum_width, 400);
    EXPECT_TRUE(rich);
    ASSERT_EQ(groups, (QStringList{"File", "Edit", "View"}));
    // Builds a row as the dialog shows it: "Ctrl+N" and "New File" become "<b>Ctrl+N</b> - New
    // File". The lists below are compared whole, so a command added, dropped or moved in the
    // dialog needs the same change here.
    const auto row = [](const char* key, const char* text) {
        return QStringLiteral("<b>%1</b> - %2").arg(QLatin1String(key), QLatin1String(text));
    };
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0],
              (QStringList{row("Ctrl+N", "New File"), row("Ctrl+O", "Open File"),
                           row("Ctrl+Shift+O", "Open from URL"), row("Ctrl+Alt+O", "Open Example"),
                           row("Ctrl+S", "Save"), row("Ctrl+Shift+S", "Save As"), row("Ctrl+W", "Close File"),
                           row("Ctrl+,", "Settings"), row("Alt+F4", "Close Editor")}));
    EXPECT_EQ(labels[1], (QStringList{row("Ctrl+Z", "Undo"), row("Ctrl+Y", "Redo"), row("Ctrl+X", "Cut"),
                                      row("Ctrl+C", "Copy"), row("Ctrl+V", "Paste"), row("Del", "Delete"),
                                      row("Ctrl+Shift+A", "Add Item"), row("Ctrl+Shift+E", "Edit Item"),
                                      row("Ctrl+F", "Find and Replace"), row("Ctrl+G", "Go to Path")}));
    EXPECT_EQ(labels[2], (QStringList{row("Ctrl+1", "Split View"), row("Ctrl+2", "Tree View"),
                                      row("Ctrl+3", "Code View"), row("Ctrl+4", "Diagram View"),
                                      row("Ctrl+L", "Swap Split Layout"), row("F11", "Fullscreen")}));
}

TEST_F(WindowTest, AboutBoxTakesTheThemeOfTheMoment) {
    PaletteGuard guard;
    QAction* entry = menu_action(window.get(), QStringLiteral("About"));
    ASSERT_NE(entry, nullptr);
    // `other_text_colour` is the text colour of the opposite theme. Its absence is checked too, so
    // a box that kept the colours of the earlier round would fail.
    const struct {
        bool light;
        const char* text_colour;
        const char* footer_colour;
        const char* other_text_colour;
    } cases[] = {{true, "#333", "#666", "#ccc"}, {false, "#ccc", "#999", "#333"}};
    for (const auto& c : cases) {
        PaletteGuard::set_theme(c.light);
        QCoreApplication::processEvents();
        answerer.answer_message(QMessageBox::Ok);
        entry->trigger();
        EXPECT_EQ(answerer.pending(), 0);
        ASSERT_FALSE(answerer.seen.isEmpty());
        // `seen` is not cleared between the rounds, so the newest box is the last entry.
        const auto& seen = answerer.seen.last();
        EXPECT_EQ(seen.title, QStringLiteral("About"));
        const QString& text = seen.text;
        EXPECT_TRUE(text.contains(QStringLiteral("<h2 style='margin-bottom: 5px;'>Morvane</h2>")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("<p style='margin: 0;'>Version 1.0</p>")));
        EXPECT_TRUE(text.contains(QStringLiteral("<p style='margin-top: 15px; color: %1;'>A powerful and "
                                                 "user-friendly JSON editor with tree view support.</p>")
                                      .arg(QLatin1String(c.text_colour))));
        EXPECT_FALSE(text.contains(QLatin1String(c.other_text_colour)));
        EXPECT_TRUE(text.contains(
            QStringLiteral("<h3 style='margin-top: 20px; margin-bottom: 5px;'>Features:</h3>")));
        EXPECT_TRUE(text.contains(QStringLiteral(
            "<ul style='margin-top: 5px;'><li>Tree and text view modes</li><li>Split view with synchronized "
            "editing</li><li>Syntax highlighting</li><li>Drag and drop support</li></ul>")));
        EXPECT_TRUE(text.contains(
            QStringLiteral("<p style='margin-top: 20px; font-size: 0.9em; color: %1;'>Quillmarsh</p>")
                .arg(QLatin1String(c.footer_colour))));
    }
}

}  // namespace

}  // namespace morvane
