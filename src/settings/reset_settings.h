// Returning every preference to its default, after asking.
#pragma once

#include <QList>
#include <QSettings>
#include <QSplitter>
#include <QTreeWidget>
#include <QWidget>
#include <functional>

namespace morvane {

namespace settings {

// What a reset puts back besides the store. Every member may be left empty.
struct ResetTargets {
    // Shown in its normal state, centred on the primary screen at the default size, repainted at
    // the end; also the parent of the question.
    QWidget* window = nullptr;
    // Their columns get the reset widths (key, value).
    QList<QTreeWidget*> trees;
    // Its two panes get the reset shares of the window's width.
    QSplitter* splitter = nullptr;
    // Runs once the window has left full screen (the window clears its own full-screen flag).
    std::function<void()> left_full_screen;
    // Empties the window's own recent-file list and refreshes what shows it (menu, home page).
    std::function<void()> forget_recent_files;
    // Applies the editor preferences that the store now holds.
    std::function<void()> apply_settings;
};

// Asks "Reset Preferences" with Yes and No; on Yes clears the whole store, keeps only the last
// folder, restores the window layout, writes the defaults of the window state and of the
// preferences that have one to write, applies them and closes an open settings dialog. Returns
// whether the reset was made.
bool reset_settings(QSettings& store, const ResetTargets& targets);

}  // namespace settings

}  // namespace morvane
