// The settings dialog through the window's own menu entry: a changed preference reaches both code
// editors on Save, and Cancel leaves everything as it was.
#include <gtest/gtest.h>

#include <QMenuBar>

#include "editor/code_editor.h"
#include "settings/settings_dialog.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

// Compares menu texts through plain_menu_text, at both levels, and gives nullptr when no File
// entry matches, so the caller asserts on the result before using it.
QAction* file_menu_action(Morvane* window, const QString& text) {
    for (QAction* top : window->menuBar()->actions()) {
        if (top->menu() != nullptr && morvane::ui::plain_menu_text(top->text()) == QStringLiteral("File")) {
            for (QAction* a : top->menu()->actions()) {
                if (morvane::ui::plain_menu_text(a->text()) == text) {
                    return a;
                }
            }
        }
    }
    return nullptr;
}

// Makes the same two edits twice and varies only the button. Cancel has to come first: after a
// Save the size would already be 17 and the setting stored, so the checks for an untouched state
// could not hold.
TEST_F(WindowTest, SettingsEntryChangesBothEditorsOnSaveOnly) {
    QAction* entry = file_menu_action(window.get(), QStringLiteral("Settings"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));

    // Queued before the trigger, because the answer must be waiting when the dialog opens;
    // pending() back at 0 afterwards shows that it was used.
    answerer.answer_dialog<SettingsDialog>([](SettingsDialog* d) {
        d->font_size_spin->setValue(17);
        d->line_numbers_checkbox->setChecked(false);
        d->cancel_button->click();
    });
    entry->trigger();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(window->text_editor->font().pointSize(), 10);
    // Checks that the key is absent, so a Cancel that stored even the old size would fail here.
    EXPECT_FALSE(window->settings->contains(QStringLiteral("editor_font_size")));

    answerer.answer_dialog<SettingsDialog>([](SettingsDialog* d) {
        d->font_size_spin->setValue(17);
        d->line_numbers_checkbox->setChecked(false);
        d->save_button->click();
    });
    entry->trigger();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
    for (CodeEditor* editor : {window->text_editor, window->split_text}) {
        EXPECT_EQ(editor->font().pointSize(), 17);
        EXPECT_FALSE(editor->line_number_area->numbers_visible);
    }
    EXPECT_EQ(window->settings->value(QStringLiteral("editor_font_size")).toInt(), 17);
}

}  // namespace

}  // namespace morvane
