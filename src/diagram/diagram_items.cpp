#include "diagram/diagram_items.h"

#include "diagram/diagram_layout.h"

#include <QPainter>
#include <QPen>
#include <QtMath>

#include <array>
#include <cmath>
#include <list>

// Qt's blur, exported by Qt Widgets: the one QGraphicsDropShadowEffect runs on the alpha channel.
Q_DECL_IMPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                int transposed = 0);

namespace morvane {

namespace diagram {

namespace {

constexpr double kPenWidth = 2;

QPen outline_pen(const QColor& colour) {
    return QPen(colour, kPenWidth);
}

// Bounding rectangle of a path item holding `path` stroked at the outline width, as Qt computes
// it for a plain path item.
QRectF stroked_bounds(const QPainterPath& path) {
    QGraphicsPathItem probe(path);
    probe.setPen(outline_pen(Qt::black));
    return probe.boundingRect();
}

const QRectF& box_bounds_at_origin() {
    static const QRectF bounds = stroked_bounds(box_path(QPointF(0, 0)));
    return bounds;
}

const QRectF& connector_bounds_at_origin(bool arrow) {
    static const QRectF with_arrow = stroked_bounds(ConnectorItem::connector_path(true));
    static const QRectF plain = stroked_bounds(ConnectorItem::connector_path(false));
    return arrow ? with_arrow : plain;
}

// The area, in device pixels from the box's corner, that a drop-shadow effect pads its source to:
// the box's bounds on the device, with their copy moved by the offset and grown by the blur
// radius, both in device pixels.
QRectF shadow_device_rect(const QTransform& linear) {
    const QRectF bounds = linear.mapRect(box_bounds_at_origin());
    const double r = BoxItem::kShadowBlurRadius;
    return bounds.united(bounds.translated(0, BoxItem::kShadowOffsetY).adjusted(-r, -r, r, r));
}

// Positions within a pixel are told apart in quarters: the shadow is a blur over ten pixels, so a
// shift of an eighth of a pixel at most changes it by less than one step of colour.
constexpr int kPhases = 4;

QImage make_shadow(const QTransform& linear, int phase_x, int phase_y) {
    // The effect renders the item into a device-pixel image padded to its effect rectangle and
    // aligned to whole pixels, shifts it by the offset, blurs the alpha channel and tints it; the
    // same steps here, for a box whose padded rectangle starts `phase` into its first pixel.
    const QRectF device = shadow_device_rect(linear);
    const QPointF phase(double(phase_x) / kPhases, double(phase_y) / kPhases);
    const QSize size(qCeil(phase.x() + device.width()), qCeil(phase.y() + device.height()));
    if (size.isEmpty()) {
        return QImage();
    }
    QImage source(size, QImage::Format_ARGB32_Premultiplied);
    source.fill(0);
    {
        QPainter p(&source);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(phase.x() - device.left(), phase.y() - device.top() + BoxItem::kShadowOffsetY);
        p.setTransform(linear, true);
        p.setPen(outline_pen(Qt::black));
        p.setBrush(Qt::black);
        p.drawPath(box_path(QPointF(0, 0)));
    }
    QImage blurred(size, QImage::Format_ARGB32_Premultiplied);
    blurred.fill(0);
    {
        QPainter p(&blurred);
        ::qt_blurImage(&p, source, BoxItem::kShadowBlurRadius, false, true);
    }
    {
        QPainter p(&blurred);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(blurred.rect(), QColor(0, 0, 0, BoxItem::kShadowAlpha));
    }
    return blurred;
}

}  // namespace

QPainterPath box_path(const QPointF& top_left) {
    QPainterPath path;
    path.addRoundedRect(QRectF(top_left, QSizeF(kNodeWidth, kNodeHeight)), kNodeRadius, kNodeRadius);
    return path;
}

const QPainterPath& shared_box_path() {
    static const QPainterPath path = box_path(QPointF(0, 0));
    return path;
}

BoxItem::BoxItem(const QPointF& top_left, const QColor& fill, const QColor& outline)
    : QGraphicsPathItem(shared_box_path()) {
    // One shared path for every box (Qt shares it implicitly); the item stands at the corner.
    setPos(top_left);
    setBrush(fill);
    setPen(outline_pen(outline));
}

QRectF BoxItem::boundingRect() const {
    return box_bounds_at_origin();
}

QRectF BoxItem::bounds_at(const QPointF& top_left) {
    return box_bounds_at_origin().translated(top_left);
}

BoxItem::Shadow BoxItem::shadow_for(const QTransform& device_transform) {
    // Only a few scales are in use at a time (the view's and an export's); keep the latest images.
    struct Entry {
        std::array<double, 6> key;
        QImage image;
    };
    static std::list<Entry> cache;
    const QTransform linear(device_transform.m11(), device_transform.m12(), device_transform.m21(),
                            device_transform.m22(), 0, 0);
    const QRectF device = shadow_device_rect(linear);
    const QPointF corner = device_transform.map(QPointF(0, 0)) + device.topLeft();
    QPoint origin(qFloor(corner.x()), qFloor(corner.y()));
    int phase_x = qRound((corner.x() - origin.x()) * kPhases);
    int phase_y = qRound((corner.y() - origin.y()) * kPhases);
    if (phase_x == kPhases) {
        phase_x = 0;
        origin.rx() += 1;
    }
    if (phase_y == kPhases) {
        phase_y = 0;
        origin.ry() += 1;
    }
    Shadow shadow;
    shadow.at = origin;
    const std::array<double, 6> key = {linear.m11(), linear.m12(),    linear.m21(),
                                       linear.m22(), double(phase_x), double(phase_y)};
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->key == key) {
            if (it != cache.begin()) {
                cache.splice(cache.begin(), cache, it);
            }
            shadow.image = cache.front().image;
            return shadow;
        }
    }
    cache.push_front({key, make_shadow(linear, phase_x, phase_y)});
    if (cache.size() > 4 * kPhases * kPhases) {
        cache.pop_back();
    }
    shadow.image = cache.front().image;
    return shadow;
}

void BoxItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    const QTransform transform = painter->worldTransform();
    const Shadow shadow = shadow_for(transform);
    if (!shadow.image.isNull()) {
        painter->setWorldTransform(QTransform());
        painter->drawImage(shadow.at, shadow.image);
        painter->setWorldTransform(transform);
    }
    QGraphicsPathItem::paint(painter, option, widget);
}

QPainterPath ConnectorItem::connector_path(bool arrow) {
    const QPointF start(kNodeWidth, kNodeHeight / 2);
    const QPointF end(kHorizontalSpacing, kNodeHeight / 2);
    QPainterPath path(start);
    if (arrow) {
        const QPointF c1(start.x() + 0.4 * (end.x() - start.x()), start.y() + 0.2 * (end.y() - start.y()));
        const QPointF c2(start.x() + 0.6 * (end.x() - start.x()), end.y() - 0.2 * (end.y() - start.y()));
        path.cubicTo(c1, c2, end);
        const double angle = std::atan2(end.y() - c2.y(), end.x() - c2.x());
        constexpr double kHead = 10;
        constexpr double kSpread = M_PI / 6;
        path.lineTo(end - kHead * QPointF(std::cos(angle - kSpread), std::sin(angle - kSpread)));
        path.lineTo(end);
        path.lineTo(end - kHead * QPointF(std::cos(angle + kSpread), std::sin(angle + kSpread)));
        path.lineTo(end);
    } else {
        path.cubicTo(QPointF(start.x() + 50, start.y()), QPointF(end.x() - 50, end.y()), end);
    }
    return path;
}

const QPainterPath& shared_connector_path(bool arrow) {
    static const QPainterPath with_arrow = ConnectorItem::connector_path(true);
    static const QPainterPath plain = ConnectorItem::connector_path(false);
    return arrow ? with_arrow : plain;
}

ConnectorItem::ConnectorItem(const QPointF& box_top_left, bool arrow, const QColor& colour)
    : QGraphicsPathItem(shared_connector_path(arrow)), arrow_(arrow) {
    setPos(box_top_left);
    setPen(outline_pen(colour));
    setBrush(Qt::NoBrush);
}

QRectF ConnectorItem::boundingRect() const {
    return connector_bounds_at_origin(arrow_);
}

QRectF ConnectorItem::bounds_at(const QPointF& box_top_left, bool arrow) {
    return connector_bounds_at_origin(arrow).translated(box_top_left);
}

}  // namespace diagram

}  // namespace morvane
