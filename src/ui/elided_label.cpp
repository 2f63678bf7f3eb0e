/*
 * Draws the label's text through the style, elided afresh from the full text at each paint, so a
 * resize leaves no stale shortened copy.
 */
#include "ui/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace morvane {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Eliding and drawing treat the text as literal characters, so markup would show its tags.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    size.setWidth(fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right());
    return size;
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(),
                          shown_text(), foregroundRole());
}

}  // namespace morvane
