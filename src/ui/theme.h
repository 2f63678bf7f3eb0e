// The one rule that decides between the light and the dark theme: the Window colour of the palette
// has a lightness above 128 (on Qt's 0..255 scale; exactly 128 is dark).
#pragma once

#include <QPalette>

bool is_light_palette(const QPalette& palette);
bool current_theme_is_light();
