// The one rule that decides between the light and the dark theme: the Window colour of the palette
// has a lightness above 128 (on Qt's 0..255 scale; exactly 128 is dark).
#pragma once

#include <QColor>
#include <QPalette>

namespace morvane {

bool is_light_palette(const QPalette& palette);
bool current_theme_is_light();

// WCAG 2 contrast ratio of two opaque colours, from 1 (same luminance) to 21 (black on white).
double contrast_ratio(const QColor& a, const QColor& b);

// Readable text colours of the code editors' status rows, each at least 4.5:1 against its row.
namespace status_colors {
// The rows' background and their ordinary text (the cursor position, the line numbers).
QColor row_background(bool light);
QColor row_text(bool light);
// "Valid data" and its icon.
QColor valid_text(bool light);
// The row of an error (white text on it).
QColor error_background();
}  // namespace status_colors

}  // namespace morvane
