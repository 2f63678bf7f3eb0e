/*
 * Tells light palettes from dark by their window colour, computes the contrast between two
 * colours, and supplies status colours, some picked by a light flag the caller passes.
 */
#include "ui/theme.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace morvane {

bool is_light_palette(const QPalette& palette) {
    // Lightness runs from 0 to 255; exactly 128 counts as dark.
    return palette.color(QPalette::Window).lightness() > 128;
}

bool current_theme_is_light() {
    return is_light_palette(QGuiApplication::palette());
}

namespace {
double relative_luminance(const QColor& colour) {
    // Undoes the sRGB gamma, because the weights below apply to linear light.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}
}  // namespace

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    // Lighter over darker makes the argument order irrelevant: black and white give 1.05 / 0.05 =
    // 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace status_colors {
QColor row_background(bool light) {
    return light ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x2B, 0x2B, 0x2B);
}
QColor row_text(bool light) {
    return light ? QColor(0x33, 0x33, 0x33) : QColor(0xA0, 0xA0, 0xA0);
}
QColor valid_text(bool light) {
    return light ? QColor(0x1A, 0x7F, 0x45) : QColor(0x2E, 0xCC, 0x71);
}
QColor error_background() {
    return QColor(0xC0, 0x39, 0x2B);
}
}  // namespace status_colors

}  // namespace morvane
