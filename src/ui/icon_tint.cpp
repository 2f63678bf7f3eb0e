/*
 * Recolours an icon by filling its rendered pixmap through the existing alpha.
 */
#include "ui/icon_tint.h"

#include <QIcon>
#include <QPainter>

namespace morvane {

QPixmap tinted_pixmap(const QIcon& icon, QSize size, const QColor& color) {
    QPixmap pixmap = icon.pixmap(size);
    // A painter cannot begin on a null pixmap, so return first.
    if (pixmap.isNull()) {
        return pixmap;
    }
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return pixmap;
}

}  // namespace morvane
