// Keys of the settings store and their defaults, in one place. Every preference is read with its
// default at each use and written at once; nothing is cached.
#pragma once

#include <QString>

namespace morvane {

namespace settings_keys {
inline const QString organisation = QStringLiteral("Quillmarsh");
inline const QString application = QStringLiteral("Morvane");

// Window state.
inline const QString window_geometry = QStringLiteral("window_geometry");        // QWidget::saveGeometry()
inline const QString last_directory = QStringLiteral("last_directory");          // folder path
inline const QString recent_files = QStringLiteral("recent_files");              // paths, newest first
inline const QString key_column_width = QStringLiteral("key_column_width");      // pixels
inline const QString value_column_width = QStringLiteral("value_column_width");  // pixels

// Preferences shown in the settings dialog.
inline const QString diagram_grid_enabled = QStringLiteral("diagram_grid_enabled");
inline const QString editor_font_family = QStringLiteral("editor_font_family");
inline const QString editor_font_size = QStringLiteral("editor_font_size");  // points
inline const QString show_line_numbers = QStringLiteral("show_line_numbers");
inline const QString highlight_current_line = QStringLiteral("highlight_current_line");
inline const QString zoom_animation = QStringLiteral("zoom_animation");
inline const QString autosave_enabled = QStringLiteral("autosave_enabled");
inline const QString autosave_interval = QStringLiteral("autosave_interval");  // seconds
inline const QString auto_update = QStringLiteral("auto_update");
inline const QString enable_analytics = QStringLiteral("enable_analytics");

// Configuration values of the outside services (empty or absent: the service is not used). Each can
// be overridden by the environment variable named beside it.
// The update server's address: a host name ("https://" is assumed) or a base address with its scheme.
inline const QString update_server = QStringLiteral("update_server");  // MORVANE_UPDATE_SERVER
// The usage-event collection endpoint's host (or base address), measurement identifier and API secret.
inline const QString analytics_endpoint = QStringLiteral("analytics_endpoint");  // MORVANE_ANALYTICS_ENDPOINT
inline const QString analytics_measurement_id =
    QStringLiteral("analytics_measurement_id");  // MORVANE_ANALYTICS_MEASUREMENT_ID
inline const QString analytics_api_secret =
    QStringLiteral("analytics_api_secret");  // MORVANE_ANALYTICS_API_SECRET

// --- defaults ------------------------------------------------------------------------------------

// Without a stored geometry the window is centred at this size; a reset gives it the same.
constexpr int default_window_width = 1100;
constexpr int default_window_height = 480;
// Without a stored last folder: this folder under the home directory at start-up (a reset keeps the
// stored folder, or the home directory itself when there was none).
inline const QString default_last_directory_name = QStringLiteral("Desktop");
// Column widths: absent or 0 means a share of the main tree's width, in per cent, at construction
// (later the key column fits the tree's keys); a reset writes the fixed widths, which the split
// view's tree also starts with.
constexpr int default_key_column_percent = 40;
constexpr int default_value_column_percent = 60;
constexpr int reset_key_column_width = 275;
constexpr int reset_value_column_width = 825;
// The split view's panes start at these shares of the window's width, and a reset sets them again.
constexpr int split_code_pane_percent = 35;
constexpr int split_tree_pane_percent = 65;

// The window writes the default at start-up when the key is absent; the diagram reads it with
// diagram_grid_when_absent.
constexpr bool default_diagram_grid_enabled = true;
constexpr bool diagram_grid_when_absent = false;
inline const QString default_font_family = QStringLiteral("Consolas");
constexpr int default_font_size = 10;
constexpr int min_font_size = 8;
constexpr int max_font_size = 32;
constexpr bool default_show_line_numbers = true;
constexpr bool default_highlight_current_line = true;
constexpr bool default_zoom_animation = true;
constexpr bool default_autosave_enabled = false;
constexpr int default_autosave_interval = 15;
constexpr int min_autosave_interval = 5;
constexpr int max_autosave_interval = 3600;
constexpr bool default_auto_update = true;
constexpr bool default_enable_analytics = true;
}  // namespace settings_keys

}  // namespace morvane
