// Writing the drawn diagram to a picture: PNG or JPEG on a white ground, or SVG, with a margin of
// 20 on every side. The picture holds the scene's items only (no background, no grid) and is
// bounded by the current drawing, so a picture made after a smaller document is drawn is not
// carrying the extent of an earlier, larger one.
#pragma once

#include <QString>

class JsonDiagramView;
class QWidget;

namespace morvane::diagram {

inline constexpr int kPictureMargin = 20;

// Writes the picture of what `view` has drawn to `path`: SVG when the name ends in ".svg" (any
// case), otherwise a raster image in the format named by the suffix. Returns an empty text on
// success, else the error text. A drawing still being built is completed first.
QString write_diagram_picture(JsonDiagramView& view, const QString& path);

// The interactive export: asks for a file name ("Export Diagram"), writes the picture and reports
// the outcome in a message box parented to `parent`. Cancelling writes nothing and shows nothing.
void export_diagram(JsonDiagramView& view, QWidget* parent);

}  // namespace morvane::diagram
