/*
 * Maps the two formatting modes to their names and to writer layouts; each function tests for
 * Minify alone, so anything else, including an empty name, falls to Beautify.
 */
#include "editor/format_mode.h"

namespace morvane {

namespace editor {

QString format_mode_name(FormatMode mode) {
    return mode == FormatMode::Minify ? QStringLiteral("minify") : QStringLiteral("beautify");
}

FormatMode format_mode_from_name(QStringView name) {
    return name == QLatin1String("minify") ? FormatMode::Minify : FormatMode::Beautify;
}

morvane::json::Layout layout_of(FormatMode mode) {
    return mode == FormatMode::Minify ? morvane::json::Layout::Compact : morvane::json::Layout::Beautified;
}

}  // namespace editor

}  // namespace morvane
