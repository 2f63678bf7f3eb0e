// Keys of the settings store and their defaults, in one place.
#pragma once

#include <QString>

namespace settings_keys {
inline const QString organisation = QStringLiteral("Quillmarsh");
inline const QString application = QStringLiteral("Morvane");

inline const QString window_geometry = QStringLiteral("window_geometry");
inline const QString last_directory = QStringLiteral("last_directory");
inline const QString recent_files = QStringLiteral("recent_files");
inline const QString key_column_width = QStringLiteral("key_column_width");
inline const QString value_column_width = QStringLiteral("value_column_width");
inline const QString diagram_grid_enabled = QStringLiteral("diagram_grid_enabled");
inline const QString editor_font_family = QStringLiteral("editor_font_family");
inline const QString editor_font_size = QStringLiteral("editor_font_size");
inline const QString show_line_numbers = QStringLiteral("show_line_numbers");
inline const QString highlight_current_line = QStringLiteral("highlight_current_line");

inline const QString enable_analytics = QStringLiteral("enable_analytics");
constexpr bool default_enable_analytics = true;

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

inline const QString default_font_family = QStringLiteral("Consolas");
constexpr int default_font_size = 10;
}  // namespace settings_keys
