// Small integer helpers for window and pane geometry.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace morvane {

// Integer division rounding down, also for negative numerators (a window larger than the screen).
constexpr int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A share of a length, truncated toward zero: 35 % of 1100 is 385.
constexpr int percent_of(int length, int percent) {
    return length * percent / 100;
}

// A rectangle of `size` centred in an area of `area` that starts at (0, 0). Halves round down, so a
// rectangle larger than the area starts at a negative position.
constexpr QRect centred_rect(QSize area, QSize size) {
    return QRect(floor_div(area.width() - size.width(), 2), floor_div(area.height() - size.height(), 2),
                 size.width(), size.height());
}

// Gives `window` the geometry of `size` centred on the primary screen (at (0, 0) without a screen).
void centre_on_primary_screen(QWidget* window, QSize size);

}  // namespace morvane
