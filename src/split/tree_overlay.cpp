/*
 * Keeps a dimming cover and its message fitted to the parent widget: an event filter catches the
 * parent's resizes, and the cover's own resize then places the label.
 */
#include "split/tree_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

#include "ui/geometry.h"

namespace morvane {

TreeOverlay::TreeOverlay(QWidget* parent) : QWidget(parent) {
    error_label = new QLabel(QStringLiteral("The tree view is not available in an invalid file"), this);
    error_label->setAlignment(Qt::AlignCenter);
    error_label->setStyleSheet(QStringLiteral("color: white; font-size: 14px; padding: 20px;"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAttribute(Qt::WA_TranslucentBackground, true);
    error_label->raise();
    if (parent != nullptr) {
        // The pane can change size without the window doing so (the splitter moves, the panes swap):
        // follow the pane itself.
        parent->installEventFilter(this);
    }
    // Hidden explicitly, since a child widget otherwise appears together with its parent.
    hide();
}

bool TreeOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        const QWidget* p = parentWidget();
        setGeometry(0, 0, p->width(), p->height());
    }
    // The base class returns false, so the parent still gets its own resize event.
    return QWidget::eventFilter(watched, event);
}

void TreeOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* p = parentWidget()) {
        // Setting the geometry here can cause another resize event; this comparison stops the
        // recursion once the cover fills the parent.
        if (geometry() != QRect(0, 0, p->width(), p->height())) {
            setGeometry(0, 0, p->width(), p->height());
        }
    }
    error_label->setGeometry(centred_rect(size(), QSize(400, 80)));
}

void TreeOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Alpha 160 of 255 leaves about 37% of what lies beneath visible.
    painter.fillRect(rect(), QColor(0, 0, 0, 160));
}

}  // namespace morvane
