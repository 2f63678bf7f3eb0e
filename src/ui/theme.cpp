#include "ui/theme.h"

#include <QGuiApplication>

bool is_light_palette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() > 128;
}

bool current_theme_is_light() {
    return is_light_palette(QGuiApplication::palette());
}
