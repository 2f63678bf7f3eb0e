#include "split/tree_overlay.h"

#include <QPainter>
#include <QResizeEvent>

#include "app/geometry.h"

TreeOverlay::TreeOverlay(QWidget* parent) : QWidget(parent) {
    error_label = new QLabel(QStringLiteral("The tree view is not available in an invalid file"), this);
    error_label->setAlignment(Qt::AlignCenter);
    error_label->setStyleSheet(QStringLiteral("color: white; font-size: 14px; padding: 20px;"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAttribute(Qt::WA_TranslucentBackground, true);
    error_label->raise();
    hide();
}

void TreeOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* p = parentWidget()) {
        if (geometry() != QRect(0, 0, p->width(), p->height())) {
            setGeometry(0, 0, p->width(), p->height());
        }
    }
    error_label->setGeometry(floor_div(width() - 400, 2), floor_div(height() - 80, 2), 400, 80);
}

void TreeOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 160));
}
