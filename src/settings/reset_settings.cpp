/*
 * Puts the preferences and the window layout back to their defaults once the user confirms. The
 * order matters: the one value to keep is read before the store is cleared, the widgets are laid
 * out before their state is saved, and the defaults are written before the callbacks run, so that
 * these find a complete store. An open settings dialog is closed near the end, since its controls
 * would still show the old values.
 */
#include "settings/reset_settings.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QStringList>

#include "ui/geometry.h"
#include "ui/settings_keys.h"

namespace morvane {

namespace settings {

namespace {

// The window leaves the maximised or full-screen state first, because centring and the default
// size are meant for a normal window.
void restore_window_geometry(QWidget* window) {
    window->showNormal();
    centre_on_primary_screen(
        window, QSize(settings_keys::default_window_width, settings_keys::default_window_height));
}

// The settings dialog, wherever it is open: it closes as after Cancel, without its own Save or Apply.
void close_settings_dialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        // The dialog is recognised by its title, so this text must stay equal to the one
        // SettingsDialog sets.
        if (dialog != nullptr && dialog->isVisible() && dialog->windowTitle() == QLatin1String("Settings")) {
            dialog->reject();
        }
    }
}

}  // namespace

bool reset_settings(QSettings& store, const ResetTargets& targets) {
    const auto answer = QMessageBox::question(
        targets.window, QStringLiteral("Reset Preferences"),
        QStringLiteral("Are you sure you want to reset all preferences to default values?"),
        QMessageBox::Yes | QMessageBox::No);
    // Closing the question without an answer counts as No, and nothing has been touched by then.
    if (answer != QMessageBox::Yes) {
        return false;
    }

    // Must precede clear, which would take the folder with it. The home folder stands in when none
    // was stored.
    const QString last_directory = store.value(settings_keys::last_directory, QDir::homePath()).toString();
    store.clear();

    QByteArray geometry;
    if (targets.window != nullptr) {
        restore_window_geometry(targets.window);
        if (targets.left_full_screen) {
            targets.left_full_screen();
        }
        // Taken after the move and the full-screen callback, so the saved geometry is the restored
        // one. Without a window it stays empty and is stored that way.
        geometry = targets.window->saveGeometry();
    }
    for (QTreeWidget* tree : targets.trees) {
        if (tree != nullptr) {
            tree->setColumnWidth(0, settings_keys::reset_key_column_width);
            tree->setColumnWidth(1, settings_keys::reset_value_column_width);
        }
    }
    if (targets.splitter != nullptr && targets.window != nullptr) {
        // The width is read after the window has been resized, so the shares refer to the default
        // size and not the old one.
        const int width = targets.window->width();
        targets.splitter->setSizes({percent_of(width, settings_keys::split_code_pane_percent),
                                    percent_of(width, settings_keys::split_tree_pane_percent)});
    }

    // Widths set above may have been written by the trees' own handlers: the values below win.
    store.setValue(settings_keys::window_geometry, geometry);
    store.setValue(settings_keys::key_column_width, settings_keys::reset_key_column_width);
    store.setValue(settings_keys::value_column_width, settings_keys::reset_value_column_width);
    store.setValue(settings_keys::recent_files, QStringList{});
    store.setValue(settings_keys::last_directory, last_directory);
    store.setValue(settings_keys::editor_font_family, settings_keys::default_font_family);
    store.setValue(settings_keys::editor_font_size, settings_keys::default_font_size);
    store.setValue(settings_keys::show_line_numbers, settings_keys::default_show_line_numbers);
    store.setValue(settings_keys::highlight_current_line, settings_keys::default_highlight_current_line);
    store.setValue(settings_keys::diagram_grid_enabled, settings_keys::default_diagram_grid_enabled);
    store.setValue(settings_keys::zoom_animation, settings_keys::default_zoom_animation);
    // autosave_enabled, autosave_interval, auto_update and enable_analytics stay absent: their
    // defaults apply from now on.

    if (targets.forget_recent_files) {
        targets.forget_recent_files();
    }
    // Runs after the defaults are written because it works from the store; any earlier it would
    // find the keys missing.
    if (targets.apply_settings) {
        targets.apply_settings();
    }
    close_settings_dialogs();
    if (targets.window != nullptr) {
        targets.window->update();
    }
    return true;
}

}  // namespace settings

}  // namespace morvane
