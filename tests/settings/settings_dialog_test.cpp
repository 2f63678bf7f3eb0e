// The settings dialog over a real settings store, applied to a real code editor through the same
// function the window uses, and the reset of every preference.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "editor/code_editor.h"
#include "settings/editor_preferences.h"
#include "settings/reset_settings.h"
#include "settings/settings_dialog.h"
#include "support/modal_answerer.h"
#include "support/test_settings.h"
#include "ui/settings_keys.h"

namespace morvane {

using morvane::test::ModalAnswerer;
namespace keys = settings_keys;

namespace {

// Gives each test an emptied settings store and a fresh editor. The dialogs from make_dialog()
// call back into apply_now(), so pressing Apply or Save runs the real path from store to editor
// and can be checked at both ends.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings outlive the QSettings object that wrote them, so without clearing first, a
        // value left by one test would show up as a stored preference in the next.
        morvane::test::clear_settings();
        store = std::make_unique<QSettings>(keys::organisation, keys::application);
        editor = std::make_unique<CodeEditor>();
        // Four lines, so the line numbers need a single digit. The gutter widths expected in
        // AppliedPreferencesReachTheEditor are 35 plus one digit and depend on this.
        editor->setPlainText(QStringLiteral("[\n1,\n2\n]"));
        // Puts the default preferences on the editor and leaves `applied` at 1, which is why tests
        // compare it with a value taken just before the action.
        apply_now();
    }

    // Serves both as the dialog's apply callback and as the reset's apply_settings target, so
    // `applied` counts calls from either route.
    void apply_now() {
        ++applied;
        morvane::settings::apply_editor_preferences(*store, {editor.get()});
    }

    std::unique_ptr<SettingsDialog> make_dialog() {
        // The dialog works on the fixture's own store, and its callbacks capture `this`, so it
        // must not outlive the fixture. Tests keep it as a local for that reason.
        return std::make_unique<SettingsDialog>(
            store.get(), [this] { apply_now(); }, [this] { ++resets; }, true);
    }

    // The family the dialog's font box settles on for `family` (the closest monospaced font here).
    static QString resolved_family(const QString& family) {
        // Asks a second font box for the family and reads back its selection. Expecting the
        // literal "Consolas" would fail on a machine without that font. The filter must be the
        // same as the dialog's, or the two boxes could settle on different families.
        QFontComboBox box;
        box.setFontFilters(QFontComboBox::MonospacedFonts);
        box.setCurrentFont(QFont(family));
        return box.currentFont().family();
    }

    std::unique_ptr<QSettings> store;
    std::unique_ptr<CodeEditor> editor;
    int applied = 0;
    int resets = 0;
    ModalAnswerer answerer;
};

TEST_F(SettingsDialogTest, LayoutTextsAndRanges) {
    auto dialog = make_dialog();
    EXPECT_EQ(dialog->windowTitle(), "Settings");
    EXPECT_EQ(dialog->minimumWidth(), 400);
    ASSERT_EQ(dialog->tabs->count(), 2);
    EXPECT_EQ(dialog->tabs->tabText(0), "General");
    EXPECT_EQ(dialog->tabs->tabText(1), "Editor");
    EXPECT_EQ(dialog->autosave_checkbox->text(), "Enable autosave");
    EXPECT_EQ(dialog->auto_update_checkbox->text(), "Check for updates on startup");
    EXPECT_EQ(dialog->analytics_checkbox->text(), "Enable analytics data collection");
    EXPECT_EQ(dialog->reset_button->text(), "Reset All Preferences");
    EXPECT_EQ(dialog->line_numbers_checkbox->text(), "Show line numbers");
    EXPECT_EQ(dialog->highlight_line_checkbox->text(), "Highlight current line");
    EXPECT_EQ(dialog->grid_checkbox->text(), "Show grid");
    // The object name is checked as well as the member, so a lookup by name keeps finding this
    // box.
    EXPECT_EQ(dialog->findChild<QCheckBox*>("grid_checkbox"), dialog->grid_checkbox);
    EXPECT_EQ(dialog->zoom_animation_checkbox->text(), "Smooth zoom animation");
    EXPECT_EQ(dialog->autosave_interval_spin->minimum(), 5);
    EXPECT_EQ(dialog->autosave_interval_spin->maximum(), 3600);
    EXPECT_EQ(dialog->autosave_interval_spin->suffix(), " sec");
    EXPECT_EQ(dialog->font_size_spin->minimum(), 8);
    EXPECT_EQ(dialog->font_size_spin->maximum(), 32);
    EXPECT_EQ(dialog->font_combo->fontFilters(), QFontComboBox::MonospacedFonts);
    EXPECT_TRUE(dialog->preview->isReadOnly());
    EXPECT_EQ(dialog->preview->maximumHeight(), 100);
    EXPECT_EQ(dialog->preview->toPlainText(), "{\n    \"key\": \"value\"\n}");
    EXPECT_EQ(dialog->privacy_notice->text().split('\n').size(), 9);
    // Index 4 is the fifth of the nine lines, the blank one that separates the paragraphs of the
    // notice.
    EXPECT_EQ(dialog->privacy_notice->text().split('\n')[4], "");
    EXPECT_TRUE(dialog->privacy_notice->wordWrap());
    EXPECT_EQ(dialog->save_button->text(), "Save");
    EXPECT_TRUE(dialog->save_button->isDefault());
    EXPECT_EQ(dialog->cancel_button->text(), "Cancel");
    EXPECT_EQ(dialog->apply_button->text(), "Apply");
    // Nothing has been changed yet, so there is nothing to apply.
    EXPECT_FALSE(dialog->apply_button->isEnabled());
}

TEST_F(SettingsDialogTest, ControlsShowTheStoreOrTheDefaults) {
    {
        // The inner scope destroys this dialog before the store is filled, so the second dialog
        // below has to read the new values itself.
        auto dialog = make_dialog();
        const SettingsValues v = dialog->current_values();
        EXPECT_EQ(v.font_family, resolved_family("Consolas"));
        EXPECT_EQ(v.font_size, 10);
        EXPECT_TRUE(v.show_line_numbers);
        EXPECT_TRUE(v.highlight_current_line);
        EXPECT_TRUE(v.grid_enabled);
        EXPECT_TRUE(v.zoom_animation);
        EXPECT_FALSE(v.autosave_enabled);
        // With autosave off the interval can't be edited, yet current_values() still reports its
        // 15 seconds.
        EXPECT_FALSE(dialog->autosave_interval_spin->isEnabled());
        EXPECT_EQ(v.autosave_interval, 15);
        EXPECT_TRUE(v.auto_update);
        EXPECT_TRUE(v.enable_analytics);
    }
    // Each value stored here differs from its default, so a control that ignored the store would
    // be caught. 17 replaces 10, for example, and autosave goes from off to on.
    store->setValue(keys::editor_font_size, 17);
    store->setValue(keys::show_line_numbers, false);
    store->setValue(keys::highlight_current_line, false);
    store->setValue(keys::diagram_grid_enabled, false);
    store->setValue(keys::zoom_animation, false);
    store->setValue(keys::autosave_enabled, true);
    store->setValue(keys::autosave_interval, 120);
    store->setValue(keys::auto_update, false);
    store->setValue(keys::enable_analytics, false);
    auto dialog = make_dialog();
    const SettingsValues v = dialog->current_values();
    EXPECT_EQ(v.font_size, 17);
    EXPECT_FALSE(v.show_line_numbers);
    EXPECT_FALSE(v.highlight_current_line);
    EXPECT_FALSE(v.grid_enabled);
    EXPECT_FALSE(v.zoom_animation);
    EXPECT_TRUE(v.autosave_enabled);
    EXPECT_TRUE(dialog->autosave_interval_spin->isEnabled());
    EXPECT_EQ(v.autosave_interval, 120);
    EXPECT_FALSE(v.auto_update);
    EXPECT_FALSE(v.enable_analytics);
    // The reference for "changed" is what the dialog loaded, not the defaults: nine values differ
    // from their defaults here and Apply still stays disabled.
    EXPECT_FALSE(dialog->apply_button->isEnabled());
}

TEST_F(SettingsDialogTest, EachControlEnablesApplyAndWritesItsKey) {
    struct Case {
        // Spelled out instead of taken from settings_keys, so renaming a stored key, which would
        // orphan the users' saved values, fails this test.
        const char* key;
        std::function<void(SettingsDialog*)> change;
        // The value expected after one change from the default. A click flips a box, so those on
        // by default become false and autosave, off by default, becomes true.
        QVariant written;
    } cases[] = {
        {"editor_font_size", [](SettingsDialog* d) { d->font_size_spin->setValue(14); }, 14},
        {"show_line_numbers", [](SettingsDialog* d) { d->line_numbers_checkbox->click(); }, false},
        {"highlight_current_line", [](SettingsDialog* d) { d->highlight_line_checkbox->click(); }, false},
        {"diagram_grid_enabled", [](SettingsDialog* d) { d->grid_checkbox->click(); }, false},
        {"zoom_animation", [](SettingsDialog* d) { d->zoom_animation_checkbox->click(); }, false},
        {"autosave_enabled", [](SettingsDialog* d) { d->autosave_checkbox->click(); }, true},
        {"autosave_interval", [](SettingsDialog* d) { d->autosave_interval_spin->setValue(300); }, 300},
        {"auto_update", [](SettingsDialog* d) { d->auto_update_checkbox->click(); }, false},
        {"enable_analytics", [](SettingsDialog* d) { d->analytics_checkbox->click(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Must come before make_dialog(): the dialog loads its values on construction, and a
        // leftover from the previous case would make a click flip the box the wrong way.
        store->clear();
        auto dialog = make_dialog();
        // The interval case runs while autosave is off and its spin box disabled. That works
        // because setValue() ignores the enabled state, while click() on a disabled button does
        // nothing.
        c.change(dialog.get());
        ASSERT_TRUE(dialog->apply_button->isEnabled());
        const int applied_before = applied;
        dialog->apply_button->click();
        EXPECT_EQ(store->value(QString::fromLatin1(c.key)), c.written);
        EXPECT_EQ(applied, applied_before + 1);
        EXPECT_FALSE(dialog->apply_button->isEnabled());
        // Every other key is written too, with what its control shows.
        EXPECT_EQ(store->allKeys().size(), 10);
    }
}

// Apply depends on comparing the current values with a snapshot, not on a flag set by the first
// edit. 10 to 12 enables it, and back to 10 disables it.
TEST_F(SettingsDialogTest, ChangingAValueBackDisablesApply) {
    auto dialog = make_dialog();
    dialog->font_size_spin->setValue(12);
    EXPECT_TRUE(dialog->apply_button->isEnabled());
    dialog->font_size_spin->setValue(10);
    EXPECT_FALSE(dialog->apply_button->isEnabled());
    // Two changes with one undone: the grid box is back where it started but analytics still
    // differs, so Apply has to stay enabled until the second click on analytics.
    dialog->grid_checkbox->click();
    dialog->analytics_checkbox->click();
    dialog->grid_checkbox->click();
    EXPECT_TRUE(dialog->apply_button->isEnabled());
    dialog->analytics_checkbox->click();
    EXPECT_FALSE(dialog->apply_button->isEnabled());

    // The snapshot moves with Apply: the applied value is the new reference.
    dialog->font_size_spin->setValue(20);
    dialog->apply();
    // 10 was clean when the dialog opened, but after applying 20 it counts as a change.
    dialog->font_size_spin->setValue(10);
    EXPECT_TRUE(dialog->apply_button->isEnabled());
    dialog->font_size_spin->setValue(20);
    EXPECT_FALSE(dialog->apply_button->isEnabled());
}

TEST_F(SettingsDialogTest, AppliedPreferencesReachTheEditor) {
    // Measured now, while the editor has its 10 point font. The last check of this test needs this
    // width for comparison after the font has grown.
    const int digit = [&] { return editor->fontMetrics().horizontalAdvance(QLatin1Char('9')); }();
    ASSERT_EQ(editor->line_number_area->get_width(), 35 + digit);
    auto dialog = make_dialog();
    dialog->font_size_spin->setValue(21);
    dialog->line_numbers_checkbox->click();
    // Nothing reaches the editor before Apply.
    EXPECT_EQ(editor->font().pointSize(), 10);
    dialog->apply();
    EXPECT_EQ(editor->font().pointSize(), 21);
    EXPECT_TRUE(editor->font().fixedPitch());
    EXPECT_EQ(editor->font().family(), resolved_family("Consolas"));
    EXPECT_FALSE(editor->line_number_area->numbers_visible);
    // Without numbers the gutter doesn't vanish: 25 pixels remain, whatever the font.
    EXPECT_EQ(editor->line_number_area->width(), 25);

    // Cancel after Apply keeps what was applied.
    dialog->font_size_spin->setValue(9);
    // The spin box shows 9 at this point, but the store and the editor must stay at the applied
    // 21. Cancel drops pending edits and doesn't roll back earlier ones.
    dialog->cancel_button->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(store->value(keys::editor_font_size).toInt(), 21);
    EXPECT_EQ(editor->font().pointSize(), 21);

    // Line numbers back on through a new dialog: the gutter widens for the digits of the new font.
    auto again = make_dialog();
    EXPECT_EQ(again->font_size_spin->value(), 21);
    again->line_numbers_checkbox->click();
    again->save_button->click();
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_TRUE(editor->line_number_area->numbers_visible);
    EXPECT_EQ(editor->line_number_area->width(),
              35 + editor->fontMetrics().horizontalAdvance(QLatin1Char('9')));
    // Guards against a gutter measured with the old font: a digit at 21 points is wider than one
    // at 10, so the width must exceed the one from the start.
    EXPECT_GT(editor->line_number_area->width(), 35 + digit);
}

TEST_F(SettingsDialogTest, SaveWritesEveryValueAndCancelNothing) {
    {
        auto dialog = make_dialog();
        dialog->grid_checkbox->click();
        dialog->cancel_button->click();
        // An empty store also shows that opening a dialog doesn't write the defaults it displays.
        EXPECT_TRUE(store->allKeys().isEmpty());
    }
    auto dialog = make_dialog();
    const int applied_before = applied;
    // Nothing was edited, so Apply would be disabled here. Save writes and applies regardless,
    // then closes the dialog.
    dialog->save_button->click();
    EXPECT_EQ(applied, applied_before + 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Saved at once: the defaults, with the family the font box resolved.
    EXPECT_EQ(store->value(keys::editor_font_family).toString(), resolved_family("Consolas"));
    EXPECT_EQ(store->value(keys::editor_font_size).toInt(), 10);
    EXPECT_TRUE(store->value(keys::show_line_numbers).toBool());
    EXPECT_TRUE(store->value(keys::highlight_current_line).toBool());
    EXPECT_TRUE(store->value(keys::diagram_grid_enabled).toBool());
    EXPECT_TRUE(store->value(keys::zoom_animation).toBool());
    EXPECT_FALSE(store->value(keys::autosave_enabled).toBool());
    EXPECT_EQ(store->value(keys::autosave_interval).toInt(), 15);
    EXPECT_TRUE(store->value(keys::auto_update).toBool());
    EXPECT_TRUE(store->value(keys::enable_analytics).toBool());
    EXPECT_EQ(store->allKeys().size(), 10);
}

// Turning autosave off must not lose the interval, so that it is still there when autosave is
// turned on again.
TEST_F(SettingsDialogTest, AutosaveBoxGatesTheIntervalWhichIsStillWritten) {
    store->setValue(keys::autosave_enabled, true);
    store->setValue(keys::autosave_interval, 60);
    auto dialog = make_dialog();
    EXPECT_TRUE(dialog->autosave_interval_spin->isEnabled());
    dialog->autosave_checkbox->click();
    EXPECT_FALSE(dialog->autosave_interval_spin->isEnabled());
    dialog->autosave_checkbox->click();
    EXPECT_TRUE(dialog->autosave_interval_spin->isEnabled());
    // The box was on, then off, then on again, so the interval is editable here. The next click
    // turns autosave off before saving, which leaves false and 90 in the store, not the earlier 60
    // or the default 15.
    dialog->autosave_interval_spin->setValue(90);
    dialog->autosave_checkbox->click();
    dialog->save_button->click();
    EXPECT_FALSE(store->value(keys::autosave_enabled).toBool());
    EXPECT_EQ(store->value(keys::autosave_interval).toInt(), 90);
}

TEST_F(SettingsDialogTest, PreviewFollowsFontAndSize) {
    auto dialog = make_dialog();
    EXPECT_EQ(dialog->preview->font().pointSize(), 10);
    EXPECT_EQ(dialog->preview->font().family(), dialog->font_combo->currentFont().family());
    dialog->font_size_spin->setValue(24);
    // The preview changes at once, without Apply, unlike the editor.
    EXPECT_EQ(dialog->preview->font().pointSize(), 24);
    // The preview is coloured: the key's characters carry a format.
    dialog->tabs->setCurrentIndex(1);
    // Waiting for the exposed window and then draining the event queue lets work triggered by
    // showing the dialog finish before the formats are read.
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QApplication::processEvents();
    // Blocks count from 0, so block 1 is the indented line with the key, between the two braces.
    const QTextBlock key_line = dialog->preview->document()->findBlockByNumber(1);
    // A syntax highlighter puts its formats on the block's layout and not into the document's
    // text, so this is where the colouring has to be looked up.
    EXPECT_FALSE(key_line.layout()->formats().isEmpty());
}

// Reset through a real window with two trees and a splitter.
class ResetTest : public SettingsDialogTest {
protected:
    void SetUp() override {
        // Comes first because the apply_settings target below ends in apply_now(), which needs the
        // store and the editor.
        SettingsDialogTest::SetUp();
        window = std::make_unique<QMainWindow>();
        // The window owns the splitter and the splitter owns both trees, so these raw pointers are
        // valid as long as `window` is. The trees are added in order, which makes the left one
        // index 0 in sizes().
        splitter = new QSplitter(window.get());
        left = new QTreeWidget(splitter);
        right = new QTreeWidget(splitter);
        for (QTreeWidget* t : {left, right}) {
            t->setColumnCount(2);
        }
        window->setCentralWidget(splitter);
        // Deliberately unlike the default 1100 by 480, so the size alone tells whether a reset
        // took place.
        window->setGeometry(10, 10, 700, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        targets.window = window.get();
        targets.trees = {left, right};
        targets.splitter = splitter;
        targets.left_full_screen = [this] { ++left_full_screen; };
        targets.forget_recent_files = [this] { ++forgotten; };
        targets.apply_settings = [this] { apply_now(); };
    }

    // Runs the dialog modally, as the window does, pressing "Reset All Preferences" in it and
    // answering the question with `answer`; a dialog still open after that is cancelled.
    int run_dialog_pressing_reset(QMessageBox::StandardButton answer) {
        SettingsDialog dialog(
            store.get(), [this] { apply_now(); },
            [this] { reset_done = morvane::settings::reset_settings(*store, targets); }, true, window.get());
        // Both answers are queued before exec(), which blocks until the dialog closes. The first
        // acts on the settings dialog. Its click on the reset button opens the question in a
        // nested event loop, where the second answer is used.
        answerer.answer_dialog<SettingsDialog>([this](SettingsDialog* d) {
            d->reset_button->click();
            // click() returns once the question has been answered and handled, so visibility now
            // tells whether the reset closed the dialog.
            open_after_reset = d->isVisible();
            if (open_after_reset) {
                // If the reset was declined, nothing else would close the dialog and exec() would
                // not return.
                d->cancel_button->click();
            }
        });
        answerer.answer_message(answer);
        // Rejected comes back for both answers, from the reset or from Cancel, so callers need
        // reset_done and open_after_reset to tell them apart.
        return dialog.exec();
    }

    std::unique_ptr<QMainWindow> window;
    QSplitter* splitter = nullptr;
    QTreeWidget* left = nullptr;
    QTreeWidget* right = nullptr;
    morvane::settings::ResetTargets targets;
    int left_full_screen = 0;
    int forgotten = 0;
    bool reset_done = false;
    bool open_after_reset = false;
};

TEST_F(ResetTest, YesRestoresTheDefaultsAndClosesTheDialog) {
    const QString folder = QDir::tempPath();
    // The last directory is carried over the reset, unlike the other values stored here.
    store->setValue(keys::last_directory, folder);
    store->setValue(keys::recent_files, QStringList{"/x/a.json", "/x/b.json"});
    store->setValue(keys::editor_font_size, 19);
    store->setValue(keys::show_line_numbers, false);
    store->setValue(keys::enable_analytics, false);
    store->setValue(keys::autosave_interval, 99);
    store->setValue(keys::key_column_width, 11);
    // A key the reset doesn't know. It disappears only if the whole store is cleared, not if known
    // keys are merely overwritten.
    store->setValue(QStringLiteral("some_other_key"), 1);
    apply_now();
    ASSERT_EQ(editor->font().pointSize(), 19);
    // Starts in full screen so that the reset has to leave it before it can size and centre the
    // window.
    window->showFullScreen();
    QApplication::processEvents();

    EXPECT_EQ(run_dialog_pressing_reset(QMessageBox::Yes), QDialog::Rejected);
    EXPECT_TRUE(reset_done);
    EXPECT_FALSE(open_after_reset);
    // Entry 0 is the settings dialog itself and entry 1 the question it opened.
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].title, "Reset Preferences");
    EXPECT_EQ(answerer.seen[1].text, "Are you sure you want to reset all preferences to default values?");
    EXPECT_EQ(answerer.seen[1].buttons,
              (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);

    // The store holds exactly what the reset writes.
    QStringList written = store->allKeys();
    written.sort();
    // The update, analytics and autosave keys are absent, since the reset removes them without
    // writing defaults back. Both lists are in alphabetical order, so the comparison doesn't
    // depend on the order of allKeys().
    EXPECT_EQ(written,
              (QStringList{"diagram_grid_enabled", "editor_font_family", "editor_font_size",
                           "highlight_current_line", "key_column_width", "last_directory", "recent_files",
                           "show_line_numbers", "value_column_width", "window_geometry", "zoom_animation"}));
    EXPECT_EQ(store->value(keys::last_directory).toString(), folder);
    EXPECT_TRUE(store->value(keys::recent_files).toStringList().isEmpty());
    // The two columns add up to the default window width: 275 + 825 = 1100, a quarter and three
    // quarters.
    EXPECT_EQ(store->value(keys::key_column_width).toInt(), 275);
    EXPECT_EQ(store->value(keys::value_column_width).toInt(), 825);
    // The plain default name, not resolved_family(): the reset writes its constant, while Save
    // writes what the font box shows.
    EXPECT_EQ(store->value(keys::editor_font_family).toString(), "Consolas");
    EXPECT_EQ(store->value(keys::editor_font_size).toInt(), 10);
    EXPECT_TRUE(store->value(keys::show_line_numbers).toBool());
    EXPECT_TRUE(store->value(keys::highlight_current_line).toBool());
    EXPECT_TRUE(store->value(keys::diagram_grid_enabled).toBool());
    EXPECT_TRUE(store->value(keys::zoom_animation).toBool());
    // Absent keys read as their defaults.
    EXPECT_TRUE(store->value(keys::enable_analytics, keys::default_enable_analytics).toBool());
    // The 99 stored above is gone, so the fallback of 15 is returned.
    EXPECT_EQ(store->value(keys::autosave_interval, keys::default_autosave_interval).toInt(), 15);

    // The window: normal state, centred at the default size, as stored.
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(left_full_screen, 1);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window->geometry().size(), QSize(1100, 480));
    // On a 1920 by 1080 screen this gives (1920 - 1100) / 2 = 410 and (1080 - 480) / 2 = 300.
    EXPECT_EQ(window->geometry().topLeft(), QPoint((screen.width() - 1100) / 2, (screen.height() - 480) / 2));
    // Equal bytes mean the geometry was stored after the window had been moved and resized. Saved
    // earlier, it would bring back the old placement at the next start.
    EXPECT_EQ(store->value(keys::window_geometry).toByteArray(), window->saveGeometry());
    for (QTreeWidget* t : {left, right}) {
        EXPECT_EQ(t->columnWidth(0), 275);
        EXPECT_EQ(t->columnWidth(1), 825);
    }
    EXPECT_EQ(forgotten, 1);
    // The editor is back to the default font and shows line numbers.
    EXPECT_EQ(editor->font().pointSize(), 10);
    EXPECT_TRUE(editor->line_number_area->numbers_visible);
}

TEST_F(ResetTest, SplitterSharesAfterReset) {
    // reset_settings() asks the question itself, so even a direct call without the dialog needs an
    // answer queued.
    answerer.answer_message(QMessageBox::Yes);
    ASSERT_TRUE(morvane::settings::reset_settings(*store, targets));
    QApplication::processEvents();
    const QList<int> sizes = splitter->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // 35 % and 65 % of the window's width (the splitter scales them to the room it has).
    EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.35, 0.01);
    // The ratio alone would also hold at the old width of 700. The sum shows that the splitter has
    // followed the window to its new size.
    EXPECT_GT(sizes[0] + sizes[1], 1000);
}

TEST_F(ResetTest, NoChangesNothing) {
    store->setValue(keys::editor_font_size, 19);
    store->setValue(keys::recent_files, QStringList{"/x/a.json"});
    const int applied_before = applied;
    EXPECT_EQ(run_dialog_pressing_reset(QMessageBox::No), QDialog::Rejected);
    EXPECT_FALSE(reset_done);
    EXPECT_TRUE(open_after_reset);
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
    EXPECT_EQ(store->value(keys::editor_font_size).toInt(), 19);
    EXPECT_EQ(store->value(keys::recent_files).toStringList(), QStringList{"/x/a.json"});
    // Still just the two keys set above: neither the declined reset nor the Cancel that followed
    // wrote anything.
    EXPECT_EQ(store->allKeys().size(), 2);
    EXPECT_EQ(applied, applied_before);
    EXPECT_EQ(forgotten, 0);
    EXPECT_EQ(window->geometry().size(), QSize(700, 300));
}

}  // namespace

}  // namespace morvane
