// The diagram view: the document value drawn as boxes joined by connectors, over a grid, with
// panning by dragging and zooming by the wheel. The layout comes from diagram_layout.h; this
// class turns it into scene items and paints.
//
// Large documents: the items are added in slices, and between slices the event loop runs, so
// the window keeps repainting while a big diagram is built. At small scales, where a box is a
// few pixels and its text unreadable, the viewport is painted from the layout directly instead
// of item by item (boxes as plain rectangles, connectors as lines, no text); the scene itself
// holds every item, so an exported picture is complete.
//
// Large drawings (hundreds of thousands of pieces) are drawn on demand: the view keeps their layout, paints
// small scales from it as above, and at reading scales puts into the scene only the items around
// the part in view, replacing them as the view moves. An export paints the whole drawing a part at
// a time (render_drawing). Memory then grows with the layout, not with millions of items.
#pragma once

#include "diagram/diagram_layout.h"
#include "json/value.h"

#include <QColor>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QRectF>
#include <QSettings>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace morvane {

class JsonDiagramView : public QGraphicsView {
    Q_OBJECT
public:
    // `settings` may be null (no grid, as for a picture made outside the window).
    explicit JsonDiagramView(QSettings* settings, QWidget* parent = nullptr);
    ~JsonDiagramView() override;

    QSettings* settings;
    // Owned by the view; holds every box, text and connector. A large drawing that is replaced
    // leaves with its scene (deleted over the next turns of the event loop), so this points to a
    // new scene after such a replacement.
    QGraphicsScene* scene;

    const double zoom_factor_min = 0.01;
    const double zoom_factor_max = 5.0;
    double zoom_factor = 1.0;
    // With "Smooth zoom animation" on, a wheel step eases to its scale over this many milliseconds.
    int zoom_animation_ms = 150;
    // The running zoom animation, or nullptr.
    QVariantAnimation* zoom_animation() const { return zoom_animation_; }
    const int horizontal_spacing = 300;
    const int vertical_spacing = 100;
    const int node_width = 180;
    const int node_height = 50;
    const int node_radius = 10;
    const int grid_size = 30;
    const double grid_opacity = 0.03;
    const int major_grid_size = 150;
    const double major_grid_opacity = 0.07;
    std::optional<morvane::json::Value> last_data;

    QColor bg_color;
    QColor node_bg;
    QColor node_border;
    QColor text_color;
    QColor line_color;
    QColor grid_color;

    // Clears the scene, draws `data` and fits the drawing into the view (a drawing too large to
    // read when fitted opens on its first rows, see kReadingScale). Remembers `data` as
    // last_data. Runs the event loop between slices of a large drawing; a drawing started while
    // another one is in progress replaces it.
    void visualize_json(const morvane::json::Value& data);
    std::size_t _calculate_tree_height(const morvane::json::Value& data) const;
    std::size_t _calculate_tree_width(const morvane::json::Value& data) const;
    // Draws the entries of one object or array with its first column at `position` (at once).
    void _draw_node(const morvane::json::Value& data, const QPointF& position);
    // Adds one box (path item and text item) and returns its path item.
    QGraphicsPathItem* _create_node(const QString& text, const QPointF& position, bool is_key);
    // Lets go of the drawing and of the value it was made from, as when the view is left: the next
    // visualize_json() draws afresh anyway. A drawing in progress stops.
    void release_drawing();
    // Takes the colours of the current theme; redraws the last value, if any.
    void update_colors();

    // The bounding rectangle of the items of the current drawing (empty when nothing is drawn).
    // Unlike the scene's own rectangle it never keeps the extent of an earlier, larger drawing.
    QRectF drawing_rect() const { return drawing_rect_; }
    // True while a drawing is being built in slices.
    bool drawing_in_progress() const { return next_piece_ < pending_.size(); }
    // Adds whatever a drawing in progress still lacks, without yielding.
    void finish_drawing();
    // A drawing whose fitted scale would be below this opens at the scene's own size on its first
    // rows instead: fitted, it would show no text at all (see kDetailScale), and a tall document
    // would be a sliver a few pixels wide.
    static constexpr double kReadingScale = 0.2;
    // The whole drawing, enlarged by 300 on every side, fitted into the viewport (the view's
    // "Fit to Window" action, key F).
    void fit_to_window();
    // The scene's own size with the drawing's first box near the viewport's top-left corner (the
    // view's "Actual Size, First Rows" action, key 1).
    void show_first_rows();
    // Below this scale the viewport is painted from the layout (see the class comment).
    static constexpr double kDetailScale = 0.2;
    // Drawings of more pieces than this are drawn on demand (see the class comment). Made item by
    // item, a drawing of this size takes about a second in slices, and as long to take apart when
    // the view is left or closed; on demand it is ready at once.
    std::size_t on_demand_above = 200'000;
    bool drawing_on_demand() const { return on_demand_; }
    // Paints the `source` area of the whole current drawing into `target`, as the scene's own
    // render with Qt::KeepAspectRatio would if it held every item (finishing a drawing in progress).
    void render_drawing(QPainter* painter, const QRectF& target, const QRectF& source);
    // Calls `visit` with every box, text and connector item of the whole current drawing, in
    // drawing order, with the share of the drawing visited before it (0 to 1); a drawing on demand
    // is put into the scene a part at a time. Stops when `visit` returns false, or when the drawing
    // is replaced meanwhile (visit may run the event loop); returns whether every item was visited.
    bool visit_drawing(const std::function<bool(QGraphicsItem& item, double done)>& visit);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A box or connector position kept for painting at small scales.
    struct Mark {
        float x;
        float y;
        morvane::diagram::Piece::Kind kind;
    };

    void place(QGraphicsItem* item);
    // Scales the view to `target` at once, or eased over zoom_animation_ms when the setting is on.
    void zoom_to(double target);
    void stop_zoom_animation();
    void add_piece(const morvane::diagram::Piece& piece);
    // The kept pieces that may show within `area`, in drawing order.
    std::vector<std::uint32_t> pieces_in(const QRectF& area) const;
    // Puts the items around `visible` into the scene, unless they are there already.
    void show_around(const QRectF& visible);
    void add_pieces_until(std::size_t end);
    void close_group();
    void clear_drawing();
    static QRectF piece_bounds(const morvane::diagram::Piece& piece);
    void complete_drawing();
    void fit_drawing();
    void paint_overview(QPainter& painter, const QRect& device_rect);

    std::vector<morvane::diagram::Piece> pending_;  // pieces of the drawing being built
    std::size_t next_piece_ = 0;
    std::vector<Mark> marks_;  // every piece of the current drawing, for the overview
    // A drawing on demand: its pieces, their indexes by top edge, and the area whose items the
    // scene holds.
    bool on_demand_ = false;
    std::vector<morvane::diagram::Piece> kept_;
    std::vector<std::uint32_t> by_top_;
    QRectF shown_area_;
    QRectF drawing_rect_;
    QGraphicsItem* group_ = nullptr;      // where new items go while a large drawing is built
    QRectF group_rect_;                   // what the items of group_ cover so far
    std::vector<QGraphicsItem*> groups_;  // the groups of a large drawing (its top-level items)
    std::uint64_t generation_ = 0;        // counts drawings (and their colours)
    // The last overview painted, kept for as long as the drawing and the view stay the same.
    struct Overview {
        QImage image;
        QTransform transform;
        QRect rect;
        std::uint64_t generation = 0;
    };
    Overview overview_;
    QVariantAnimation* zoom_animation_ = nullptr;
};

}  // namespace morvane
