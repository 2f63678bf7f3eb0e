// An icon recoloured: its shape and transparency stay, every visible pixel takes one colour.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

class QIcon;

namespace morvane {

// `icon` rendered at `size` and painted with `color` in CompositionMode_SourceIn. A null pixmap when
// the icon has nothing to render.
QPixmap tinted_pixmap(const QIcon& icon, QSize size, const QColor& color);

}  // namespace morvane
