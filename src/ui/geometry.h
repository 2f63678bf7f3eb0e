// Small integer helpers for window and pane geometry.
#pragma once

// Integer division rounding down, also for negative numerators (a window larger than the screen).
constexpr int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A share of a length, truncated toward zero: 35 % of 1100 is 385.
constexpr int percent_of(int length, int percent) {
    return length * percent / 100;
}
