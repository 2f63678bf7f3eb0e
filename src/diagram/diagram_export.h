// Writing the drawn diagram to a picture: PNG or JPEG on a white ground, or SVG, with a margin of
// 20 on every side. The picture holds the scene's items only (no background, no grid) and is
// bounded by the current drawing, so a picture made after a smaller document is drawn is not
// carrying the extent of an earlier, larger one.
#pragma once

#include "json/value.h"

#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace morvane {

class JsonDiagramView;

namespace diagram {

inline constexpr int kPictureMargin = 20;

// Told how far a picture has got (0 to 1) now and then while it is made; returns false to stop.
using Progress = std::function<bool(double done)>;

// Writes the picture of what `view` has drawn to `path`: SVG when the name ends in ".svg" (any
// case), otherwise a raster image in the format named by the suffix. Returns an empty text on
// success, else the error text. A drawing still being built is completed first. When `progress`
// asks to stop, nothing is written (a file already at `path` stays as it was), `*cancelled` is set
// and the error text is "cancelled".
//
// SVG: the items are written in scene coordinates under one transform, texts at the resolution
// the scene measured them at (that of the raster pictures), and each repeated shape (a box's
// shadow image, the box, a connector) once, then referred to.
QString write_diagram_picture(JsonDiagramView& view, const QString& path, const Progress& progress = {},
                              bool* cancelled = nullptr);

// Why a raster picture of `size` pixels cannot be written to `path` (its suffix names no format
// that can be written, or it is too large), or an empty text; always empty for SVG.
QString raster_size_error(const QSize& size, const QString& path);
// The same check for the diagram of `value`, from its layout's measures, before anything is drawn
// (the picture is at least that large).
QString picture_error_before_drawing(const json::Value& value, const QString& path);

// The interactive export: asks for a file name ("Export Diagram"), writes the picture and reports
// the outcome in a message box parented to `parent`. Cancelling the file dialog writes nothing and
// shows nothing. A picture taking longer than `progress_after_ms` shows its progress with Cancel;
// cancelling it leaves the file as it was and shows nothing more.
void export_diagram(JsonDiagramView& view, QWidget* parent, int progress_after_ms = 1000);

}  // namespace diagram

}  // namespace morvane
