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

inline const QString default_font_family = QStringLiteral("Consolas");
constexpr int default_font_size = 10;
}  // namespace settings_keys
