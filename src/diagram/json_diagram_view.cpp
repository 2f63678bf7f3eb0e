#include "diagram/json_diagram_view.h"

#include "diagram/diagram_items.h"
#include "ui/settings_keys.h"
#include "ui/theme.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace morvane {

using morvane::diagram::BoxItem;
using morvane::diagram::ConnectorItem;
using morvane::diagram::Piece;

namespace {

// Time spent adding items before the event loop gets a turn, while a large drawing is built.
constexpr qint64 kSliceMilliseconds = 40;
// Drawings of more pieces than this hang their items under group items of kGroupSize pieces
// each (consecutive pieces of the layout, so neighbours on the page). The scene walks its
// top-level items whenever something changed, and its index and a paint would otherwise deal with
// every item one by one; a few thousand groups keep both quick. Smaller drawings keep every item
// at the top level.
constexpr std::size_t kGroupAbove = 4096;
constexpr std::size_t kGroupSize = 256;

// An item that only holds a group of the diagram's items, and knows the area they cover: with
// ItemContainsChildrenInShape the scene's index holds the group alone, not its children, and a
// paint skips the whole group when that area is out of sight. The area is first estimated from the
// layout (boxes and connectors, widened for labels that stick out of their boxes) and made exact
// once the group is complete.
class GroupItem : public QGraphicsItem {
public:
    explicit GroupItem(const QRectF& bounds) : bounds_(bounds) {
        setFlag(QGraphicsItem::ItemContainsChildrenInShape);
    }
    QRectF boundingRect() const override { return bounds_; }
    void set_bounds(const QRectF& bounds) {
        if (bounds != bounds_) {
            prepareGeometryChange();
            bounds_ = bounds;
        }
    }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QRectF bounds_;
};

// How far a box's label may stick out of the box on either side, for a group's first estimate:
// 25 characters of the bold box font stay well within this.
constexpr double kLabelOverhang = 120;

// Deletes the items of a drawing that was replaced, a slice at a time, then their scene. The scene
// is no longer shown, so nothing asks its index anything meanwhile.
class DrawingDiscard : public QObject {
public:
    DrawingDiscard(QGraphicsScene* scene, std::vector<QGraphicsItem*> items, QObject* parent)
        : QObject(parent), scene_(scene), items_(std::move(items)) {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, &DrawingDiscard::step);
        timer_.start();
    }

private:
    void step() {
        QElapsedTimer clock;
        clock.start();
        while (scene_ && next_ < items_.size() && !clock.hasExpired(kSliceMilliseconds)) {
            delete items_[next_++];
        }
        if (!scene_ || next_ == items_.size()) {
            timer_.stop();
            delete scene_.data();
            deleteLater();
        }
    }

    QPointer<QGraphicsScene> scene_;
    std::vector<QGraphicsItem*> items_;
    std::size_t next_ = 0;
    QTimer timer_;
};

QFont box_font(bool bold) {
    QFont font(QStringLiteral("Segoe UI"), 10);
    font.setBold(bold);
    return font;
}

// The depth of the scene's index for `items` items, as the scene picks it itself once they are all
// there (a level per doubling, at least 5), but at most 18: leaves of a few items each are as
// quick to search as single ones, and take far less memory.
int bsp_depth_for(std::size_t items) {
    int depth = 5;
    while (depth < 18 && (std::size_t(1) << depth) < items) {
        ++depth;
    }
    return depth;
}

// Remainder in 0..step-1, also for negative values.
int floor_mod(int value, int step) {
    const int r = value % step;
    return r < 0 ? r + step : r;
}

}  // namespace

JsonDiagramView::JsonDiagramView(QSettings* settings, QWidget* parent)
    : QGraphicsView(parent), settings(settings), scene(new QGraphicsScene(this)) {
    setScene(scene);
    setRenderHint(QPainter::Antialiasing);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorUnderMouse);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setInteractive(true);
    setSceneRect(-10000, -10000, 20000, 20000);
    // The whole drawing and the reading size are both a key press (or the view's menu) away.
    auto* fit = new QAction(QStringLiteral("Fit to Window"), this);
    fit->setObjectName(QStringLiteral("diagram_fit_action"));
    fit->setShortcut(QKeySequence(Qt::Key_F));
    fit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(fit, &QAction::triggered, this, &JsonDiagramView::fit_to_window);
    auto* first_rows = new QAction(QStringLiteral("Actual Size, First Rows"), this);
    first_rows->setObjectName(QStringLiteral("diagram_first_rows_action"));
    first_rows->setShortcut(QKeySequence(Qt::Key_1));
    first_rows->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(first_rows, &QAction::triggered, this, &JsonDiagramView::show_first_rows);
    addAction(fit);
    addAction(first_rows);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    update_colors();
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(qGuiApp, &QGuiApplication::paletteChanged, this, &JsonDiagramView::update_colors);
    QT_WARNING_POP
}

JsonDiagramView::~JsonDiagramView() {
    // A drawing suspended in the event loop must not go on with this view.
    ++generation_;
}

std::size_t JsonDiagramView::_calculate_tree_height(const morvane::json::Value& data) const {
    return morvane::diagram::tree_height(data);
}

std::size_t JsonDiagramView::_calculate_tree_width(const morvane::json::Value& data) const {
    return morvane::diagram::tree_width(data);
}

void JsonDiagramView::update_colors() {
    const bool light = current_theme_is_light();
    bg_color = QColor(light ? "#FFFFFF" : "#1E1E1E");
    node_bg = QColor(light ? "#F5F5F5" : "#2D2D2D");
    node_border = QColor(light ? "#CCCCCC" : "#404040");
    text_color = QColor(light ? "#333333" : "#CCCCCC");
    line_color = QColor(light ? "#DDDDDD" : "#404040");
    grid_color = QColor(light ? "#000000" : "#FFFFFF");
    setBackgroundBrush(bg_color);
    if (last_data) {
        visualize_json(*last_data);
    }
}

QGraphicsPathItem* JsonDiagramView::_create_node(const QString& text, const QPointF& position, bool is_key) {
    const std::string shown = morvane::diagram::cut_text(text.toStdString());
    auto* box = new BoxItem(position, node_bg, node_border);
    place(box);
    auto* label = new QGraphicsSimpleTextItem(QString::fromStdString(shown));
    static const QFont bold = box_font(true);
    static const QFont normal = box_font(false);
    label->setFont(is_key ? bold : normal);
    label->setBrush(text_color);
    const QRectF size = label->boundingRect();
    label->setPos(position.x() + (node_width - size.width()) / 2,
                  position.y() + (node_height - size.height()) / 2);
    place(label);
    drawing_rect_ |= box->sceneBoundingRect();
    drawing_rect_ |= label->sceneBoundingRect();
    return box;
}

void JsonDiagramView::place(QGraphicsItem* item) {
    if (group_) {
        item->setParentItem(group_);
        group_rect_ |= item->sceneBoundingRect();
    } else {
        scene->addItem(item);
    }
}

void JsonDiagramView::add_piece(const Piece& piece) {
    const QPointF at(piece.x, piece.y);
    switch (piece.kind) {
        case Piece::Kind::KeyBox:
        case Piece::Kind::ValueBox:
            // The layout has cut the text already; cutting again changes nothing.
            _create_node(QString::fromStdString(piece.text), at, piece.kind == Piece::Kind::KeyBox);
            break;
        case Piece::Kind::ArrowConnector:
        case Piece::Kind::PlainConnector: {
            auto* line = new ConnectorItem(at, piece.kind == Piece::Kind::ArrowConnector, line_color);
            place(line);
            drawing_rect_ |= line->sceneBoundingRect();
            break;
        }
    }
}

void JsonDiagramView::add_pieces_until(std::size_t end) {
    const bool grouped = pending_.size() > kGroupAbove;
    for (; next_piece_ < end; ++next_piece_) {
        if (grouped && (group_ == nullptr || next_piece_ % kGroupSize == 0)) {
            close_group();
            QRectF estimate;
            const std::size_t last = std::min(pending_.size(), next_piece_ + kGroupSize);
            for (std::size_t i = next_piece_; i < last; ++i) {
                estimate |= piece_bounds(pending_[i]);
            }
            group_ = new GroupItem(estimate.adjusted(-kLabelOverhang, 0, kLabelOverhang, 0));
            scene->addItem(group_);
            groups_.push_back(group_);
        }
        add_piece(pending_[next_piece_]);
        std::string().swap(pending_[next_piece_].text);  // its item holds it now
    }
}

void JsonDiagramView::close_group() {
    if (group_) {
        static_cast<GroupItem*>(group_)->set_bounds(group_rect_);
    }
    group_ = nullptr;
    group_rect_ = QRectF();
}

QRectF JsonDiagramView::piece_bounds(const Piece& piece) {
    const QPointF at(piece.x, piece.y);
    return piece.is_box() ? BoxItem::bounds_at(at)
                          : ConnectorItem::bounds_at(at, piece.kind == Piece::Kind::ArrowConnector);
}

void JsonDiagramView::clear_drawing() {
    group_ = nullptr;
    group_rect_ = QRectF();
    if (groups_.empty()) {
        scene->clear();
        return;
    }
    // A large drawing goes with its scene: a fresh scene takes its place at once, and the old items
    // are deleted over the next turns of the event loop instead of in one long pause.
    QGraphicsScene* old = scene;
    scene = new QGraphicsScene(this);
    if (old->isActive()) {
        // Leaving a scene deactivates it, and a scene that becomes inactive lists all its items in
        // stacking order, seconds for millions. One more activation keeps the leaving one active.
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(old, &activation);
    }
    setScene(scene);
    new DrawingDiscard(old, std::move(groups_), this);
    groups_.clear();
}

void JsonDiagramView::_draw_node(const morvane::json::Value& data, const QPointF& position) {
    std::vector<Piece> pieces;
    morvane::diagram::lay_out_entries(data, position.x(), position.y(), pieces);
    for (Piece& piece : pieces) {
        add_piece(piece);
    }
}

void JsonDiagramView::visualize_json(const morvane::json::Value& data) {
    const std::uint64_t generation = ++generation_;
    if (!last_data || &*last_data != &data) {
        last_data = data;
    }
    pending_.clear();
    next_piece_ = 0;
    marks_.clear();
    kept_.clear();
    by_top_.clear();
    on_demand_ = false;
    shown_area_ = QRectF();
    clear_drawing();
    drawing_rect_ = QRectF();

    morvane::diagram::Layout layout = morvane::diagram::lay_out(*last_data);
    const double r = layout.scroll_half;
    setSceneRect(-r, -r, 2 * r, 2 * r);
    pending_ = std::move(layout.pieces);
    marks_.reserve(pending_.size());
    QRectF extent;
    for (const Piece& piece : pending_) {
        marks_.push_back({static_cast<float>(piece.x), static_cast<float>(piece.y), piece.kind});
        extent |= piece_bounds(piece);
    }
    if (!extent.isNull()) {
        // A fixed scene rectangle spares the scene from growing its own over every new item, and
        // it stays when the drawing is complete (texts wider than their boxes may stick out a
        // little; the index still finds them): a new rectangle would rebuild the whole index at once.
        scene->setSceneRect(extent);
    }
    if (pending_.size() > on_demand_above) {
        // Kept as its layout; the scene gets the items around what is in view when it is painted.
        on_demand_ = true;
        kept_ = std::move(pending_);
        pending_.clear();
        by_top_.resize(kept_.size());
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            by_top_[i] = static_cast<std::uint32_t>(i);
        }
        std::stable_sort(by_top_.begin(), by_top_.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return kept_[a].y < kept_[b].y; });
        scene->setBspTreeDepth(bsp_depth_for(kGroupAbove));
        drawing_rect_ = extent;
        fit_drawing();
        return;
    }
    // The index's depth is fixed from the number of items it will hold (the groups of a large
    // drawing, else every item): left to itself, the scene rebuilds its whole index each time that
    // number doubles.
    const bool grouped = pending_.size() > kGroupAbove;
    scene->setBspTreeDepth(
        bsp_depth_for(grouped ? pending_.size() / kGroupSize + 1 : pending_.size() * 3 / 2));
    // Fit to the boxes and connectors first, so that a drawing built in slices shows in place.
    drawing_rect_ = extent;
    fit_drawing();

    QPointer<JsonDiagramView> alive(this);
    QElapsedTimer clock;
    while (next_piece_ < pending_.size()) {
        clock.start();
        while (next_piece_ < pending_.size() && !clock.hasExpired(kSliceMilliseconds)) {
            add_pieces_until(std::min(pending_.size(), next_piece_ + 256));
        }
        if (next_piece_ < pending_.size()) {
            QCoreApplication::processEvents();
            if (!alive || generation_ != generation) {
                return;  // the view is gone, or a newer drawing has replaced this one
            }
        }
    }
    complete_drawing();
}

void JsonDiagramView::release_drawing() {
    ++generation_;  // a drawing in progress sees that it was replaced
    last_data.reset();
    std::vector<Piece>().swap(pending_);
    next_piece_ = 0;
    std::vector<Mark>().swap(marks_);
    std::vector<Piece>().swap(kept_);
    std::vector<std::uint32_t>().swap(by_top_);
    on_demand_ = false;
    shown_area_ = QRectF();
    clear_drawing();
    drawing_rect_ = QRectF();
    overview_ = Overview{};
}

void JsonDiagramView::finish_drawing() {
    if (drawing_in_progress()) {
        complete_drawing();
    }
}

void JsonDiagramView::complete_drawing() {
    add_pieces_until(pending_.size());
    close_group();
    pending_.clear();
    pending_.shrink_to_fit();
    next_piece_ = 0;
    fit_drawing();
}

void JsonDiagramView::fit_drawing() {
    fit_to_window();
    if (zoom_factor < kReadingScale && !drawing_rect_.isEmpty()) {
        show_first_rows();
    }
}

void JsonDiagramView::fit_to_window() {
    stop_zoom_animation();
    const QRectF area = drawing_rect_.adjusted(-300, -300, 300, 300);
    resetTransform();
    centerOn(area.center());
    fitInView(area, Qt::KeepAspectRatio);
    zoom_factor = transform().m11();
}

void JsonDiagramView::show_first_rows() {
    // The scene's own size, the first box near the viewport's top-left corner.
    stop_zoom_animation();
    resetTransform();
    zoom_factor = 1.0;
    const QRectF viewport_area = mapToScene(viewport()->rect()).boundingRect();
    constexpr double kMargin = 30;
    const QPointF corner = drawing_rect_.isEmpty() ? QPointF(0, 0) : drawing_rect_.topLeft();
    centerOn(corner + QPointF(viewport_area.width() / 2 - kMargin, viewport_area.height() / 2 - kMargin));
}

std::vector<std::uint32_t> JsonDiagramView::pieces_in(const QRectF& area) const {
    // A piece stands at its top-left corner: its box, label or connector reaches at most this far
    // from there.
    const double reach_left = kLabelOverhang;
    const double reach_right = horizontal_spacing + kLabelOverhang;
    const double reach_up = node_height;
    const auto first = std::lower_bound(by_top_.begin(), by_top_.end(), area.top() - reach_up,
                                        [this](std::uint32_t i, double y) { return kept_[i].y < y; });
    const auto last = std::upper_bound(first, by_top_.end(), area.bottom(),
                                       [this](double y, std::uint32_t i) { return y < kept_[i].y; });
    std::vector<std::uint32_t> found;
    for (auto it = first; it != last; ++it) {
        const Piece& piece = kept_[*it];
        if (piece.x + reach_right >= area.left() && piece.x - reach_left <= area.right()) {
            found.push_back(*it);
        }
    }
    std::sort(found.begin(), found.end());  // in drawing order, so that later pieces lie on top
    return found;
}

void JsonDiagramView::show_around(const QRectF& visible) {
    if (shown_area_.contains(visible)) {
        return;
    }
    // The area in view and as much again on every side, so that panning stays within it a while.
    const QRectF area =
        visible.adjusted(-visible.width(), -visible.height(), visible.width(), visible.height());
    const QRectF drawing = drawing_rect_;
    scene->clear();
    for (std::uint32_t i : pieces_in(area)) {
        add_piece(kept_[i]);
    }
    drawing_rect_ = drawing;  // the drawing's extent comes from its layout, not from the part shown
    shown_area_ = area;
}

void JsonDiagramView::render_drawing(QPainter* painter, const QRectF& target, const QRectF& source) {
    finish_drawing();
    if (!on_demand_) {
        scene->render(painter, target, source, Qt::KeepAspectRatio);
        return;
    }
    // The drawing is put into the scene a part at a time, in drawing order, and each part is
    // painted where the whole would paint it (as the scene's render maps `source` to `target`).
    if (source.isEmpty() || target.isEmpty()) {
        return;
    }
    const double s = std::min(target.width() / source.width(), target.height() / source.height());
    const auto place_in_target = [&](const QRectF& r) {
        return QRectF(target.left() + (r.left() - source.left()) * s,
                      target.top() + (r.top() - source.top()) * s, r.width() * s, r.height() * s);
    };
    // Box shadows reach past the boxes' bounds by their blur and offset, in device pixels.
    const double shadow = (BoxItem::kShadowBlurRadius + BoxItem::kShadowOffsetY + 2) / s;
    const std::size_t part = std::max<std::size_t>(on_demand_above / 4, 1);
    const QRectF drawing = drawing_rect_;
    painter->save();
    painter->setClipRect(target, Qt::IntersectClip);  // the parts' shadows stay within, as the whole's do
    for (std::size_t first = 0; first < kept_.size(); first += part) {
        scene->clear();
        const std::size_t end = std::min(kept_.size(), first + part);
        for (std::size_t i = first; i < end; ++i) {
            add_piece(kept_[i]);
        }
        const QRectF bounds = scene->itemsBoundingRect().adjusted(-shadow, -shadow, shadow, shadow);
        scene->render(painter, place_in_target(bounds), bounds, Qt::IgnoreAspectRatio);
    }
    painter->restore();
    scene->clear();
    drawing_rect_ = drawing;
    shown_area_ = QRectF();
    viewport()->update();
}

bool JsonDiagramView::visit_drawing(const std::function<bool(QGraphicsItem& item, double done)>& visit) {
    finish_drawing();
    const std::uint64_t generation = generation_;
    QPointer<JsonDiagramView> alive(this);
    // Visits the scene's items that are pieces of the drawing (not the groups holding them), with
    // `first` of `total` pieces visited before them; false when stopped.
    const auto visit_scene = [&](double first, double count, double total) {
        const QList<QGraphicsItem*> items = scene->items(Qt::AscendingOrder);
        const double step = items.isEmpty() ? 0 : count / static_cast<double>(items.size());
        double at = first;
        for (QGraphicsItem* item : items) {
            if (dynamic_cast<GroupItem*>(item) == nullptr) {
                if (!visit(*item, total > 0 ? at / total : 0)) {
                    return false;
                }
                if (!alive || generation_ != generation) {
                    return false;  // the items listed are gone
                }
            }
            at += step;
        }
        return true;
    };
    if (!on_demand_) {
        return visit_scene(0, 1, 1);
    }
    const std::size_t part = std::max<std::size_t>(on_demand_above / 4, 1);
    const QRectF drawing = drawing_rect_;
    const double total = static_cast<double>(kept_.size());
    bool complete = true;
    for (std::size_t first = 0; complete && first < kept_.size(); first += part) {
        scene->clear();
        const std::size_t end = std::min(kept_.size(), first + part);
        for (std::size_t i = first; i < end; ++i) {
            add_piece(kept_[i]);
        }
        complete = visit_scene(static_cast<double>(first), static_cast<double>(end - first), total);
    }
    if (!alive) {
        return false;
    }
    if (generation_ == generation) {
        scene->clear();
        drawing_rect_ = drawing;
        shown_area_ = QRectF();
        viewport()->update();
    }
    return complete;
}

void JsonDiagramView::drawBackground(QPainter* painter, const QRectF& rect) {
    QGraphicsView::drawBackground(painter, rect);
    if (!settings ||
        !settings->value(settings_keys::diagram_grid_enabled, settings_keys::diagram_grid_when_absent)
             .toBool()) {
        return;
    }
    const int first_x = static_cast<int>(rect.left());
    const int first_y = static_cast<int>(rect.top());
    const int left = first_x - floor_mod(first_x, grid_size);
    const int top = first_y - floor_mod(first_y, grid_size);
    // Lines closer than two pixels merge into an even tint of a few hundredths of an alpha step;
    // such a class of lines is left out rather than drawn by the hundred thousand.
    const double scale = std::hypot(painter->worldTransform().m11(), painter->worldTransform().m12());
    const bool minor_visible = grid_size * scale >= 2;
    const bool major_visible = major_grid_size * scale >= 2;
    if (!major_visible) {
        return;
    }
    const int step = minor_visible ? grid_size : major_grid_size;
    const int start_x = minor_visible ? left : left - floor_mod(left, major_grid_size);
    const int start_y = minor_visible ? top : top - floor_mod(top, major_grid_size);
    QVector<QLineF> minor;
    QVector<QLineF> major;
    for (qint64 y = start_y; y < rect.bottom(); y += step) {
        (y % major_grid_size == 0 ? major : minor).append(QLineF(rect.left(), y, rect.right(), y));
    }
    for (qint64 x = start_x; x < rect.right(); x += step) {
        (x % major_grid_size == 0 ? major : minor).append(QLineF(x, rect.top(), x, rect.bottom()));
    }
    QColor minor_colour = grid_color;
    minor_colour.setAlphaF(grid_opacity);
    QColor major_colour = grid_color;
    major_colour.setAlphaF(major_grid_opacity);
    painter->setPen(QPen(minor_colour, 1));
    painter->drawLines(minor);
    painter->setPen(QPen(major_colour, 1));
    painter->drawLines(major);
}

void JsonDiagramView::paintEvent(QPaintEvent* event) {
    const QTransform& t = viewportTransform();
    const double scale = std::hypot(t.m11(), t.m12());
    if (scale >= kDetailScale || marks_.empty() || t.isRotating()) {
        if (on_demand_) {
            show_around(mapToScene(viewport()->rect()).boundingRect());
        }
        QGraphicsView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHints(renderHints());
    painter.setClipRegion(event->region());
    painter.setWorldTransform(t);
    drawBackground(&painter, t.inverted().mapRect(QRectF(event->region().boundingRect())));
    painter.resetTransform();
    paint_overview(painter, event->region().boundingRect());
}

void JsonDiagramView::paint_overview(QPainter& painter, const QRect& device_rect) {
    // Every box is at most a few pixels here: write them straight into an image of the exposed
    // area, outline colour around the fill, connectors as runs of pixels, texts left out.
    if (device_rect.isEmpty()) {
        return;
    }
    const QTransform& t = viewportTransform();
    // While a large drawing is built the scene asks for a repaint on every turn of the event
    // loop, and the overview (made from the whole layout from the start) stays the same.
    if (overview_.generation == generation_ && overview_.transform == t && overview_.rect == device_rect &&
        !overview_.image.isNull()) {
        painter.drawImage(device_rect.topLeft(), overview_.image);
        return;
    }
    QImage layer(device_rect.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(0);
    const double sx = t.m11();
    const double sy = t.m22();
    const double dx = t.dx() - device_rect.left();
    const double dy = t.dy() - device_rect.top();
    const int width = layer.width();
    const int height = layer.height();
    const quint32 fill = qPremultiply(node_bg.rgba());
    const quint32 outline = qPremultiply(node_border.rgba());
    const quint32 line = qPremultiply(line_color.rgba());
    const auto* bits = layer.bits();
    const qsizetype stride = layer.bytesPerLine() / 4;
    auto* pixels = reinterpret_cast<quint32*>(const_cast<uchar*>(bits));
    auto fill_span = [&](int x0, int x1, int y0, int y1, quint32 colour) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width);
        y1 = std::min(y1, height);
        for (int y = y0; y < y1; ++y) {
            std::fill(pixels + y * stride + x0, pixels + y * stride + std::max(x0, x1), colour);
        }
    };
    const int thickness = std::max(1, qRound(2 * sy));
    for (const Mark& mark : marks_) {
        if (mark.kind == Piece::Kind::KeyBox || mark.kind == Piece::Kind::ValueBox) {
            const int x0 = qFloor(sx * mark.x + dx);
            const int y0 = qFloor(sy * mark.y + dy);
            const int x1 = std::max(x0 + 1, qCeil(sx * (mark.x + node_width) + dx));
            const int y1 = std::max(y0 + 1, qCeil(sy * (mark.y + node_height) + dy));
            if (x1 <= 0 || y1 <= 0 || x0 >= width || y0 >= height) {
                continue;
            }
            fill_span(x0, x1, y0, y1, outline);
            if (x1 - x0 > 2 && y1 - y0 > 2) {
                fill_span(x0 + 1, x1 - 1, y0 + 1, y1 - 1, fill);
            }
        } else {
            const int row = qFloor(sy * (mark.y + node_height / 2.0) + dy);
            const int x0 = qFloor(sx * (mark.x + node_width) + dx);
            const int x1 = std::max(x0 + 1, qCeil(sx * (mark.x + horizontal_spacing) + dx));
            if (row + thickness <= 0 || row >= height || x1 <= 0 || x0 >= width) {
                continue;
            }
            fill_span(x0, x1, row, row + thickness, line);
        }
    }
    painter.drawImage(device_rect.topLeft(), layer);
    overview_ = {std::move(layer), t, device_rect, generation_};
}

bool JsonDiagramView::viewportEvent(QEvent* event) {
    // A scene that is activated or deactivated lists all its items in stacking order to tell each
    // one, which takes seconds for a drawing of millions of items, on every switch between windows.
    // Nothing in the diagram takes focus or depends on being active, so the scene is not told.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        // Past QGraphicsView on purpose: it is the one that tells the scene.
        return QAbstractScrollArea::viewportEvent(event);  // NOLINT(bugprone-parent-virtual-call)
    }
    return QGraphicsView::viewportEvent(event);
}

void JsonDiagramView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setDragMode(QGraphicsView::ScrollHandDrag);
        setInteractive(false);
        QGraphicsView::mousePressEvent(event);
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void JsonDiagramView::mouseReleaseEvent(QMouseEvent* event) {
    QGraphicsView::mouseReleaseEvent(event);
    setInteractive(true);
    setDragMode(QGraphicsView::NoDrag);
}

void JsonDiagramView::wheelEvent(QWheelEvent* event) {
    const double factor = event->angleDelta().y() > 0 ? 1.1 : 0.9;
    const double next = zoom_factor * factor;
    // A step toward the allowed range is taken even from outside it (a drawing fitted below the
    // lowest scale can be zoomed in).
    const bool within = next >= zoom_factor_min && next <= zoom_factor_max;
    const bool toward =
        (zoom_factor < zoom_factor_min && factor > 1) || (zoom_factor > zoom_factor_max && factor < 1);
    if (within || toward) {
        zoom_factor = next;
        zoom_to(next);
    }
    event->accept();
}

void JsonDiagramView::stop_zoom_animation() {
    if (zoom_animation_ != nullptr) {
        zoom_animation_->stop();
        zoom_animation_->deleteLater();
        zoom_animation_ = nullptr;
    }
}

void JsonDiagramView::zoom_to(double target) {
    // A step taken while the last one still eases starts from where the view is now.
    stop_zoom_animation();
    const double from = transform().m11();
    const bool animate =
        settings != nullptr &&
        settings->value(settings_keys::zoom_animation, settings_keys::default_zoom_animation).toBool() &&
        zoom_animation_ms > 0;
    if (!animate || from <= 0) {
        scale(target / from, target / from);
        return;
    }
    zoom_animation_ = new QVariantAnimation(this);
    zoom_animation_->setDuration(zoom_animation_ms);
    zoom_animation_->setEasingCurve(QEasingCurve::OutCubic);
    zoom_animation_->setStartValue(from);
    zoom_animation_->setEndValue(target);
    connect(zoom_animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double now = transform().m11();
        const double wanted = value.toDouble();
        if (now > 0 && wanted > 0) {
            scale(wanted / now, wanted / now);
        }
    });
    QVariantAnimation* animation = zoom_animation_;
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        if (zoom_animation_ == animation) {
            zoom_animation_ = nullptr;
        }
        animation->deleteLater();
    });
    zoom_animation_->start();
}

}  // namespace morvane
