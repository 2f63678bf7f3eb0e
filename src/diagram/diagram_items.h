// Scene items of the diagram: the box with its drop shadow and the connector. Both are path
// items whose bounding rectangles come from one template each (every box and every connector of
// a kind has the same shape), so adding many of them never strokes a path per item.
#pragma once

#include <QColor>
#include <QGraphicsPathItem>
#include <QImage>
#include <QPoint>
#include <QTransform>

namespace morvane {

namespace diagram {

// A rounded box, filled and outlined, standing at its top-left corner (its path, shared by every
// box, is the rounded rectangle at the item's origin), that paints its own drop shadow: blur radius 10 and
// offset (0, 2) in device pixels, black at alpha 30, the same picture as a QGraphicsDropShadowEffect with
// these settings. The blurred shadow depends only on the box's shape and the scale it is painted at, so one
// image per scale is shared by every box instead of an offscreen pass and a blur per box and per paint.
class BoxItem : public QGraphicsPathItem {
public:
    BoxItem(const QPointF& top_left, const QColor& fill, const QColor& outline);
    QRectF boundingRect() const override;
    // The bounding rectangle of a box whose top-left corner is at `top_left`.
    static QRectF bounds_at(const QPointF& top_left);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    static constexpr double kShadowBlurRadius = 10;
    static constexpr int kShadowOffsetY = 2;
    static constexpr int kShadowAlpha = 30;

    // The shadow of a box painted under `device_transform` (the box's own coordinates to device
    // pixels): the image (shared) and the device pixel of its top-left corner.
    struct Shadow {
        QImage image;
        QPoint at;
    };
    static Shadow shadow_for(const QTransform& device_transform);
};

// A connector, standing at the top-left corner of the box it leaves (its path is shared), from the
// right edge's midpoint of an entry box at (x, y) to the left edge's
// midpoint of its value's column: with an open arrowhead for object members, without for array
// elements.
class ConnectorItem : public QGraphicsPathItem {
public:
    ConnectorItem(const QPointF& box_top_left, bool arrow, const QColor& colour);
    QRectF boundingRect() const override;
    static QRectF bounds_at(const QPointF& box_top_left, bool arrow);

    // The path of a connector leaving a box whose top-left corner is at the origin.
    static QPainterPath connector_path(bool arrow);

private:
    bool arrow_;
};

// The rounded rectangle of a box whose top-left corner is at `top_left`.
QPainterPath box_path(const QPointF& top_left);

}  // namespace diagram

}  // namespace morvane
