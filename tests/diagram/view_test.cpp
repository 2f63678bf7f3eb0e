// The diagram view on a real widget under the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string>

#include "diagram/diagram_export.h"
#include "diagram/diagram_items.h"
#include "diagram/json_diagram_view.h"
#include "support/json_helpers.h"
#include "support/test_settings.h"

namespace morvane {

using morvane::diagram::BoxItem;
using morvane::diagram::ConnectorItem;
using morvane::test::J;

namespace {

QPalette palette_with_window(const QColor& window) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

class DiagramView : public testing::Test {
protected:
    void SetUp() override {
        morvane::test::clear_settings();
        saved_palette_ = QApplication::palette();
        QApplication::setPalette(palette_with_window(QColor("#EFEFEF")));
        settings = std::make_unique<QSettings>(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane"));
        view = std::make_unique<JsonDiagramView>(settings.get());
        view->resize(640, 480);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override {
        view.reset();
        QApplication::setPalette(saved_palette_);
    }

    template <class T>
    std::vector<T*> items_of() const {
        std::vector<T*> out;
        for (QGraphicsItem* item : view->scene->items(Qt::AscendingOrder)) {
            if (auto* typed = dynamic_cast<T*>(item)) {
                out.push_back(typed);
            }
        }
        return out;
    }

    // Scales the view directly, as a test of painting needs a known transform.
    void set_scale(double s, const QPointF& centre) {
        view->resetTransform();
        view->scale(s, s);
        view->centerOn(centre);
        view->zoom_factor = s;
    }

    void wheel(int dy, int dx = 0) {
        const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(dx, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }

    std::unique_ptr<QSettings> settings;
    std::unique_ptr<JsonDiagramView> view;
    QPalette saved_palette_;
};

TEST_F(DiagramView, ConstructionSettings) {
    EXPECT_EQ(view->settings, settings.get());
    EXPECT_EQ(static_cast<QGraphicsView*>(view.get())->scene(), view->scene);
    EXPECT_EQ(view->zoom_factor_min, 0.01);
    EXPECT_EQ(view->zoom_factor_max, 5.0);
    EXPECT_EQ(view->zoom_factor, 1.0);
    EXPECT_EQ(view->horizontal_spacing, 300);
    EXPECT_EQ(view->vertical_spacing, 100);
    EXPECT_EQ(view->node_width, 180);
    EXPECT_EQ(view->node_height, 50);
    EXPECT_EQ(view->node_radius, 10);
    EXPECT_EQ(view->grid_size, 30);
    EXPECT_EQ(view->major_grid_size, 150);
    EXPECT_EQ(view->grid_opacity, 0.03);
    EXPECT_EQ(view->major_grid_opacity, 0.07);
    EXPECT_FALSE(view->last_data.has_value());
    EXPECT_EQ(view->sceneRect(), QRectF(-10000, -10000, 20000, 20000));
    EXPECT_TRUE(view->renderHints().testFlag(QPainter::Antialiasing));
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(view->transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    EXPECT_EQ(view->resizeAnchor(), QGraphicsView::AnchorUnderMouse);
    EXPECT_EQ(view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_TRUE(view->isInteractive());
    EXPECT_EQ(view->bg_color, QColor("#FFFFFF"));
    EXPECT_EQ(view->backgroundBrush().color(), QColor("#FFFFFF"));
    EXPECT_EQ(view->node_bg, QColor("#F5F5F5"));
    EXPECT_EQ(view->node_border, QColor("#CCCCCC"));
    EXPECT_EQ(view->text_color, QColor("#333333"));
    EXPECT_EQ(view->line_color, QColor("#DDDDDD"));
    EXPECT_EQ(view->grid_color, QColor("#000000"));
}

TEST_F(DiagramView, OneMemberDrawsTwoBoxesAndAnArrow) {
    view->visualize_json(J(R"({"a": 1})"));
    ASSERT_TRUE(view->last_data.has_value());
    EXPECT_EQ(morvane::test::show(*view->last_data), R"({"a":1})");
    // W = 600, H = 100: the start, and the only row, is at (-200, -50).
    EXPECT_EQ(view->sceneRect(), QRectF(-1800, -1800, 3600, 3600));
    const auto boxes = items_of<BoxItem>();
    const auto texts = items_of<QGraphicsSimpleTextItem>();
    const auto lines = items_of<ConnectorItem>();
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(view->scene->items().size(), 5);
    EXPECT_EQ(boxes[0]->mapRectToScene(boxes[0]->path().boundingRect()), QRectF(-200, -50, 180, 50));
    EXPECT_EQ(boxes[1]->mapRectToScene(boxes[1]->path().boundingRect()), QRectF(100, -50, 180, 50));
    EXPECT_EQ(boxes[0]->brush().color(), QColor("#F5F5F5"));
    EXPECT_EQ(boxes[0]->pen().color(), QColor("#CCCCCC"));
    EXPECT_EQ(boxes[0]->pen().widthF(), 2.0);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("a"));
    EXPECT_TRUE(texts[0]->font().bold());
    EXPECT_EQ(texts[1]->text(), QStringLiteral("1"));
    EXPECT_FALSE(texts[1]->font().bold());
    EXPECT_EQ(texts[0]->brush().color(), QColor("#333333"));
    // Each text is centred in its box.
    for (int i = 0; i < 2; ++i) {
        const QPointF centre = texts[i]->sceneBoundingRect().center();
        EXPECT_NEAR(centre.x(), boxes[i]->sceneBoundingRect().center().x(), 1e-9);
        EXPECT_NEAR(centre.y(), boxes[i]->sceneBoundingRect().center().y(), 1e-9);
    }
    // The connector: from the key box's right edge to the value box's left edge, 120 long, with
    // a V of two 10-unit strokes at the end.
    const QPainterPath line = lines[0]->mapToScene(lines[0]->path());
    EXPECT_EQ(line.elementAt(0).x, -20.0);
    EXPECT_EQ(line.elementAt(0).y, -25.0);
    EXPECT_EQ(line.currentPosition(), QPointF(100, -25));
    const QRectF bounds = line.boundingRect();
    EXPECT_NEAR(bounds.left(), -20, 1e-9);
    EXPECT_NEAR(bounds.right(), 100, 1e-9);
    EXPECT_NEAR(bounds.height(), 10, 1e-9);  // the arrowhead's two strokes, 5 up and 5 down
    EXPECT_EQ(lines[0]->pen().color(), QColor("#DDDDDD"));
    // The drawing is fitted: its rectangle enlarged by 300 lies in the viewport.
    const QRectF area = view->drawing_rect().adjusted(-300, -300, 300, 300);
    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
    EXPECT_TRUE(visible.adjusted(-2, -2, 2, 2).contains(area));
    EXPECT_EQ(view->zoom_factor, view->transform().m11());
}

TEST_F(DiagramView, ArrayConnectorsHaveNoArrowhead) {
    view->visualize_json(J(R"(["x", "y"])"));
    const auto lines = items_of<ConnectorItem>();
    ASSERT_EQ(lines.size(), 2u);
    for (ConnectorItem* line : lines) {
        EXPECT_NEAR(line->path().boundingRect().height(), 0, 1e-9);
        EXPECT_NEAR(line->path().boundingRect().width(), 120, 1e-9);
    }
    const auto texts = items_of<QGraphicsSimpleTextItem>();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("[0]"));
    EXPECT_EQ(texts[2]->text(), QStringLiteral("[1]"));
    EXPECT_NEAR(texts[2]->sceneBoundingRect().center().y() - texts[0]->sceneBoundingRect().center().y(), 100,
                1e-9);
}

TEST_F(DiagramView, EmptyDocumentsDrawNothingAndFitAroundTheOrigin) {
    for (const char* text : {"{}", "[]", "3", "null"}) {
        view->visualize_json(J(R"({"old": [1, 2, 3]})"));
        view->visualize_json(J(text));
        EXPECT_TRUE(view->scene->items().isEmpty()) << text;
        EXPECT_TRUE(view->drawing_rect().isNull()) << text;
        const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
        EXPECT_TRUE(visible.adjusted(-2, -2, 2, 2).contains(QRectF(-300, -300, 600, 600))) << text;
        EXPECT_NEAR(visible.center().x(), 0, 2) << text;
        EXPECT_NEAR(visible.center().y(), 0, 2) << text;
    }
}

TEST_F(DiagramView, WheelZoomStaysWithinItsLimits) {
    settings->setValue(QStringLiteral("zoom_animation"), false);  // each step scales at once
    view->visualize_json(J(R"({"a": 1})"));
    const double fitted = view->zoom_factor;
    wheel(120);
    EXPECT_NEAR(view->zoom_factor, fitted * 1.1, 1e-12);
    EXPECT_NEAR(view->transform().m11(), fitted * 1.1, 1e-12);
    wheel(-120);
    EXPECT_NEAR(view->zoom_factor, fitted * 1.1 * 0.9, 1e-12);
    wheel(0, 120);  // a horizontal wheel zooms out too
    EXPECT_NEAR(view->zoom_factor, fitted * 1.1 * 0.9 * 0.9, 1e-12);

    for (int i = 0; i < 200; ++i) {
        wheel(120);
    }
    EXPECT_LE(view->zoom_factor, 5.0);
    EXPECT_GT(view->zoom_factor * 1.1, 5.0);
    EXPECT_NEAR(view->transform().m11(), view->zoom_factor, 1e-9);
    for (int i = 0; i < 400; ++i) {
        wheel(-120);
    }
    EXPECT_GE(view->zoom_factor, 0.01);
    EXPECT_LT(view->zoom_factor * 0.9, 0.01);
    EXPECT_NEAR(view->transform().m11(), view->zoom_factor, 1e-9);

    // A drawing fitted below the lowest scale cannot be zoomed out further, but zooms in.
    set_scale(0.005, QPointF(0, 0));
    const QTransform before = view->transform();
    wheel(-120);
    EXPECT_EQ(view->zoom_factor, 0.005);
    EXPECT_EQ(view->transform(), before);
    wheel(120);
    EXPECT_NEAR(view->zoom_factor, 0.0055, 1e-12);
    EXPECT_NEAR(view->transform().m11(), 0.0055, 1e-12);
}

TEST_F(DiagramView, SmoothZoomEasesEachWheelStepWhenTheSettingIsOn) {
    // On by default: the step's scale is reached over about 150 ms, through scales in between.
    view->visualize_json(J(R"({"a": 1})"));
    const double fitted = view->zoom_factor;
    wheel(120);
    EXPECT_NEAR(view->zoom_factor, fitted * 1.1, 1e-12);  // the target is known at once
    QVariantAnimation* animation = view->zoom_animation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 150);
    std::vector<double> seen;
    QObject::connect(animation, &QVariantAnimation::valueChanged,
                     [&](const QVariant&) { seen.push_back(view->transform().m11()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->zoom_animation() == nullptr; }, 5000));
    EXPECT_NEAR(view->transform().m11(), fitted * 1.1, 1e-9);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [&](double s) { return s > fitted * 1.0001 && s < fitted * 1.0999; }));

    // A second step while one eases goes on from the first step's target.
    wheel(120);
    wheel(120);
    EXPECT_NEAR(view->zoom_factor, fitted * 1.1 * 1.1 * 1.1, 1e-9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->zoom_animation() == nullptr; }, 5000));
    EXPECT_NEAR(view->transform().m11(), view->zoom_factor, 1e-9);

    // Off: no animation, the scale changes with the event.
    settings->setValue(QStringLiteral("zoom_animation"), false);
    wheel(-120);
    EXPECT_EQ(view->zoom_animation(), nullptr);
    EXPECT_NEAR(view->transform().m11(), view->zoom_factor, 1e-9);
}

TEST_F(DiagramView, DraggingPansAndLeavesTheArrowCursorAfterwards) {
    view->visualize_json(J(R"({"a": 1})"));
    set_scale(1, QPointF(0, 0));
    const int before = view->horizontalScrollBar()->value();
    const QPoint start(300, 200);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_FALSE(view->isInteractive());
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(-80, 0)),
                     view->viewport()->mapToGlobal(QPointF(start + QPoint(-80, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(-80, 0));
    EXPECT_EQ(view->horizontalScrollBar()->value(), before + 80);
    EXPECT_EQ(view->dragMode(), QGraphicsView::NoDrag);
    EXPECT_TRUE(view->isInteractive());
}

int non_background_pixels(const QImage& image, const QColor& background) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y).rgb() != background.rgb();
        }
    }
    return count;
}

TEST_F(DiagramView, GridSettingIsReadOnEveryPaint) {
    view->visualize_json(J("{}"));
    set_scale(1, QPointF(0, 0));
    // Absent key: no grid.
    EXPECT_EQ(non_background_pixels(view->viewport()->grab().toImage(), view->bg_color), 0);
    settings->setValue(QStringLiteral("diagram_grid_enabled"), true);
    const QImage with_grid = view->viewport()->grab().toImage();
    EXPECT_GT(non_background_pixels(with_grid, view->bg_color), 0);
    // Major lines (every 150) are darker than minor ones (every 30).
    const int major_x = view->mapFromScene(QPointF(0, 0)).x();
    const int minor_x = view->mapFromScene(QPointF(30, 0)).x();
    const int y = 5;
    const int major_dark =
        std::min(with_grid.pixelColor(major_x, y).red(), with_grid.pixelColor(major_x - 1, y).red());
    const int minor_dark =
        std::min(with_grid.pixelColor(minor_x, y).red(), with_grid.pixelColor(minor_x - 1, y).red());
    EXPECT_LT(major_dark, minor_dark);
    EXPECT_LT(minor_dark, 255);
    settings->setValue(QStringLiteral("diagram_grid_enabled"), false);
    EXPECT_EQ(non_background_pixels(view->viewport()->grab().toImage(), view->bg_color), 0);
}

TEST_F(DiagramView, ThemeChangeRecoloursAndRefits) {
    view->visualize_json(J(R"({"a": "b"})"));
    const double fitted = view->zoom_factor;
    wheel(120);
    ASSERT_NE(view->zoom_factor, fitted);

    QApplication::setPalette(palette_with_window(QColor(128, 128, 128)));  // lightness 128 is dark
    EXPECT_EQ(view->bg_color, QColor("#1E1E1E"));
    EXPECT_EQ(view->backgroundBrush().color(), QColor("#1E1E1E"));
    EXPECT_EQ(view->node_bg, QColor("#2D2D2D"));
    EXPECT_EQ(view->node_border, QColor("#404040"));
    EXPECT_EQ(view->text_color, QColor("#CCCCCC"));
    EXPECT_EQ(view->line_color, QColor("#404040"));
    EXPECT_EQ(view->grid_color, QColor("#FFFFFF"));
    const auto boxes = items_of<BoxItem>();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->brush().color(), QColor("#2D2D2D"));
    EXPECT_EQ(items_of<QGraphicsSimpleTextItem>()[0]->brush().color(), QColor("#CCCCCC"));
    EXPECT_EQ(items_of<ConnectorItem>()[0]->pen().color(), QColor("#404040"));
    EXPECT_DOUBLE_EQ(view->zoom_factor, fitted);

    QApplication::setPalette(palette_with_window(QColor(129, 129, 129)));
    EXPECT_EQ(view->node_bg, QColor("#F5F5F5"));
    EXPECT_EQ(items_of<BoxItem>()[0]->brush().color(), QColor("#F5F5F5"));
}

// The largest difference of any channel between two images of the same size.
int max_difference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                              std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    }
    return worst;
}

QImage render_scene(QGraphicsScene& scene, double scale, const QPointF& shift) {
    QImage image(360, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(shift);
    painter.scale(scale, scale);
    scene.render(&painter, QRectF(-40, -40, 360 / scale, 200 / scale),
                 QRectF(-40, -40, 360 / scale, 200 / scale));
    return image;
}

TEST(DiagramShadow, SameAsADropShadowEffect) {
    // One box with its shared shadow image, and one plain path item carrying Qt's effect.
    QGraphicsScene ours;
    ours.addItem(new BoxItem(QPointF(0, 0), QColor("#F5F5F5"), QColor("#CCCCCC")));
    QGraphicsScene effect;
    auto* plain = new QGraphicsPathItem(morvane::diagram::box_path(QPointF(0, 0)));
    plain->setBrush(QColor("#F5F5F5"));
    plain->setPen(QPen(QColor("#CCCCCC"), 2));
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 30));
    plain->setGraphicsEffect(shadow);
    effect.addItem(plain);
    QGraphicsScene bare;
    auto* no_shadow = new QGraphicsPathItem(morvane::diagram::box_path(QPointF(0, 0)));
    no_shadow->setBrush(QColor("#F5F5F5"));
    no_shadow->setPen(QPen(QColor("#CCCCCC"), 2));
    bare.addItem(no_shadow);

    // Whole-pixel positions: the effect snaps its item to whole pixels, the box item draws its
    // outline where it is.
    for (double scale : {1.0, 0.5, 1.7, 0.1}) {
        for (QPointF shift : {QPointF(0, 0), QPointF(3, 7)}) {
            const QImage a = render_scene(ours, scale, shift);
            const QImage b = render_scene(effect, scale, shift);
            EXPECT_LE(max_difference(a, b), 3) << scale << " " << shift.x();
            // And the shadow is really there: without it the pictures differ clearly.
            if (scale >= 0.5) {
                EXPECT_GE(max_difference(a, render_scene(bare, scale, shift)), 8) << scale;
            }
        }
    }
}

TEST_F(DiagramView, SmallScalesPaintEveryBoxFromTheLayout) {
    // 300 rows: fitted far below the detail scale.
    std::string text = "[";
    for (int i = 0; i < 300; ++i) {
        text += (i ? ",\"v" : "\"v") + std::to_string(i) + "\"";
    }
    text += "]";
    view->visualize_json(J(text));
    view->fit_to_window();
    ASSERT_LT(view->zoom_factor, JsonDiagramView::kDetailScale);
    const QImage overview = view->viewport()->grab().toImage();
    // The first and last key boxes and a value box are painted where the scene puts them.
    const auto boxes = items_of<BoxItem>();
    ASSERT_EQ(boxes.size(), 600u);
    for (BoxItem* box : {boxes.front(), boxes[1], boxes.back()}) {
        const QPoint at = view->mapFromScene(box->sceneBoundingRect().center());
        const QColor seen = overview.pixelColor(at);
        EXPECT_TRUE(seen == view->node_bg || seen == view->node_border) << seen.name().toStdString();
    }
    // Far from the drawing only the background shows.
    const QPoint outside = view->mapFromScene(view->drawing_rect().topLeft() - QPointF(200, 0));
    EXPECT_EQ(overview.pixelColor(outside), view->bg_color);

    // Zoomed in past the detail scale, the items paint themselves, texts included.
    set_scale(1.0, boxes[1]->sceneBoundingRect().center());
    const QImage detail = view->viewport()->grab().toImage();
    const QRect box_on_screen = view->mapFromScene(boxes[1]->sceneBoundingRect()).boundingRect();
    int text_pixels = 0;
    for (int y = box_on_screen.top() + 5; y < box_on_screen.bottom() - 5; ++y) {
        for (int x = box_on_screen.left() + 5; x < box_on_screen.right() - 5; ++x) {
            text_pixels += detail.pixelColor(x, y).lightness() < 160;
        }
    }
    EXPECT_GT(text_pixels, 10);
}

TEST_F(DiagramView, TallDrawingOpensReadableOnItsFirstRowsAndFitsOnRequest) {
    // 2000 rows: fitted, the drawing would be a sliver a few pixels wide.
    std::string text = "{";
    for (int i = 0; i < 2000; ++i) {
        text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\": " + std::to_string(i);
    }
    text += "}";
    view->visualize_json(J(text));
    // Opened at the scene's own size, the first key box near the viewport's top-left corner.
    EXPECT_EQ(view->zoom_factor, 1.0);
    EXPECT_EQ(view->transform().m11(), 1.0);
    const auto boxes = items_of<BoxItem>();
    ASSERT_EQ(boxes.size(), 4000u);
    const QRect first = view->mapFromScene(boxes.front()->sceneBoundingRect()).boundingRect();
    EXPECT_TRUE(view->viewport()->rect().contains(first));
    EXPECT_LT(first.left(), 60);
    EXPECT_LT(first.top(), 60);
    // Its text is painted, at full size.
    const QImage shown = view->viewport()->grab().toImage();
    int text_pixels = 0;
    for (int y = first.top() + 5; y < first.bottom() - 5; ++y) {
        for (int x = first.left() + 5; x < first.right() - 5; ++x) {
            text_pixels += shown.pixelColor(x, y).lightness() < 160;
        }
    }
    EXPECT_GT(text_pixels, 20);

    // "F" fits the whole drawing (below the wheel's lowest scale here) and the wheel zooms in
    // from there; "1" goes back to the first rows; both are in the view's menu.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_F);
    const double fitted = view->zoom_factor;
    EXPECT_LT(fitted, JsonDiagramView::kReadingScale);
    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
    EXPECT_TRUE(visible.adjusted(-2, -2, 2, 2).contains(view->drawing_rect()));
    wheel(120);
    EXPECT_NEAR(view->zoom_factor, fitted * 1.1, 1e-12);
    QTest::keyClick(view.get(), Qt::Key_1);
    EXPECT_EQ(view->zoom_factor, 1.0);
    EXPECT_EQ(view->mapFromScene(boxes.front()->sceneBoundingRect()).boundingRect(), first);
    QStringList menu;
    for (QAction* action : view->actions()) {
        menu << action->text();
    }
    EXPECT_EQ(menu,
              QStringList({QStringLiteral("Fit to Window"), QStringLiteral("Actual Size, First Rows")}));
    EXPECT_EQ(view->contextMenuPolicy(), Qt::ActionsContextMenu);

    // A drawing small enough to read when fitted is fitted, as before.
    view->visualize_json(J(R"({"a": {"b": 1, "c": 2}, "d": 3})"));
    EXPECT_GE(view->zoom_factor, JsonDiagramView::kReadingScale);
    const QRectF area = view->drawing_rect().adjusted(-300, -300, 300, 300);
    EXPECT_TRUE(
        view->mapToScene(view->viewport()->rect()).boundingRect().adjusted(-2, -2, 2, 2).contains(area));
}

TEST_F(DiagramView, LargeDrawingLetsTheEventLoopRunAndYieldsToANewerOne) {
    std::string big = "[";
    for (int i = 0; i < 20000; ++i) {
        big += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(i) + R"(, "name": "n"})";
    }
    big += "]";
    const auto value = J(big);
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    view->visualize_json(value);
    ticker.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(view->drawing_in_progress());
    // 20000 elements: index box, connector, and per member a key box, value box and connector.
    EXPECT_EQ(items_of<BoxItem>().size(), 20000u * 5);
    EXPECT_EQ(items_of<QGraphicsSimpleTextItem>().size(), 20000u * 5);
    EXPECT_EQ(items_of<ConnectorItem>().size(), 20000u * 3);
    // The drawing is bounded by its boxes: the first element's index box at the top, on the
    // first of 40000 rows (two members each), which start at -2000000.
    EXPECT_NEAR(view->drawing_rect().top(), -2000000 - 1, 0.5);
    EXPECT_NEAR(view->drawing_rect().bottom(), 2000000 - 100 + 50 + 1, 0.5);

    // A drawing asked for while a large one is being built replaces it.
    bool replaced = false;
    QTimer::singleShot(0, view.get(), [&] {
        replaced = true;
        view->visualize_json(J(R"({"small": true})"));
    });
    view->visualize_json(value);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(morvane::test::show(*view->last_data), R"({"small":true})");
    EXPECT_EQ(items_of<BoxItem>().size(), 2u);
    EXPECT_EQ(view->scene->items().size(), 5);
}

TEST_F(DiagramView, LargeDrawingShowsEveryPartAndLeavesWithItsScene) {
    // Texts wider than their boxes, in enough elements for the drawing to be held in groups.
    const auto wide = [](int i) {
        return QStringLiteral("WWWWWWWWWWWWWWWWWWWW%1").arg(i, 4, 10, QLatin1Char('0'));
    };
    std::string big = "[";
    for (int i = 0; i < 3000; ++i) {
        big += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(i) + R"(, "name": ")" +
               wide(i).toStdString() + R"("})";
    }
    big += "]";
    view->visualize_json(J(big));
    ASSERT_FALSE(view->drawing_in_progress());
    ASSERT_EQ(items_of<BoxItem>().size(), 3000u * 5);

    // Every top-level item that holds others covers all of them, texts sticking out included: a
    // paint skips such an item, children and all, when its area is out of sight.
    int holders = 0;
    for (QGraphicsItem* item : view->scene->items()) {
        if (item->parentItem() == nullptr && !item->childItems().isEmpty()) {
            ++holders;
            EXPECT_TRUE(item->boundingRect().contains(item->childrenBoundingRect()));
        }
    }
    EXPECT_GT(holders, 1);

    // Anywhere in the drawing, at a reading scale, the index finds the text under a point and the
    // frame shows it where it sticks out of its box.
    for (const int element : {0, 1500, 2999}) {
        SCOPED_TRACE(element);
        QGraphicsSimpleTextItem* text = nullptr;
        for (auto* label : items_of<QGraphicsSimpleTextItem>()) {
            if (label->text() == wide(element)) {
                text = label;
            }
        }
        ASSERT_NE(text, nullptr);
        const QRectF at = text->sceneBoundingRect();
        EXPECT_TRUE(view->scene->items(QPointF(at.left() + 2, at.center().y())).contains(text));
        set_scale(1, at.center());
        QImage frame(view->viewport()->size(), QImage::Format_ARGB32);
        view->viewport()->render(&frame);
        const QPoint left = view->mapFromScene(at.topLeft());
        const int box_left = view->mapFromScene(QPointF(at.center().x() - view->node_width / 2.0, 0)).x();
        ASSERT_LT(left.x(), box_left - 5);
        int dark = 0;
        for (int x = std::max(0, left.x()); x < box_left; ++x) {
            for (int y = left.y(); y < left.y() + int(at.height()) && y < frame.height(); ++y) {
                dark += qGray(frame.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        EXPECT_GT(dark, 10);
    }

    // A new drawing takes a fresh scene at once; the old one goes over the next turns.
    QPointer<QGraphicsScene> old = view->scene;
    view->visualize_json(J(R"({"small": true})"));
    EXPECT_NE(view->scene, old.data());
    EXPECT_EQ(view->scene->items().size(), 5);
    EXPECT_EQ(items_of<BoxItem>().size(), 2u);
    QElapsedTimer clock;
    clock.start();
    while (old && !clock.hasExpired(10000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_TRUE(old.isNull());
}

TEST_F(DiagramView, DrawingOnDemandShowsAndExportsTheSamePicture) {
    // The same drawing held whole and drawn on demand (a low threshold makes a small document
    // large enough), compared frame by frame and picture by picture.
    std::string doc = "[";
    for (int i = 0; i < 40; ++i) {
        doc += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(i) +
               R"(, "WWWWWWWWWWWWWWWWWWWWWWWW": [true, null, {"deep": "x"}], "n": )" + std::to_string(i * 7) +
               "}";
    }
    doc += "]";
    const auto value = J(doc);
    view->visualize_json(value);
    ASSERT_FALSE(view->drawing_on_demand());
    const int whole_items = view->scene->items().size();

    JsonDiagramView on_demand(settings.get());
    on_demand.on_demand_above = 100;
    on_demand.resize(view->size());
    on_demand.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&on_demand));
    on_demand.visualize_json(value);
    ASSERT_TRUE(on_demand.drawing_on_demand());
    EXPECT_EQ(on_demand.drawing_rect(), view->drawing_rect());

    const auto frame_of = [](JsonDiagramView& v, double s, const QPointF& centre) {
        v.resetTransform();
        v.scale(s, s);
        v.centerOn(centre);
        QImage frame(v.viewport()->size(), QImage::Format_ARGB32);
        v.viewport()->render(&frame);
        return frame;
    };
    const QRectF drawing = view->drawing_rect();
    // At a reading scale, only the part around the view is in the scene.
    frame_of(on_demand, 1, drawing.center());
    EXPECT_GT(on_demand.scene->items().size(), 0);
    EXPECT_LT(on_demand.scene->items().size(), whole_items / 2);
    for (const QPointF& centre : {drawing.topLeft() + QPointF(400, 300), drawing.center(),
                                  QPointF(drawing.center().x(), drawing.bottom() - 200)}) {
        for (const double s : {1.0, 0.3, 0.05}) {
            SCOPED_TRACE(testing::Message() << "scale " << s << " at " << centre.x() << ", " << centre.y());
            EXPECT_EQ(frame_of(on_demand, s, centre), frame_of(*view, s, centre));
        }
    }

    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("a.png"), QStringLiteral("a.svg")}) {
        SCOPED_TRACE(name.toStdString());
        const QString whole_path = dir.filePath(QStringLiteral("whole-") + name);
        const QString parts_path = dir.filePath(QStringLiteral("parts-") + name);
        ASSERT_EQ(morvane::diagram::write_diagram_picture(*view, whole_path), QString());
        ASSERT_EQ(morvane::diagram::write_diagram_picture(on_demand, parts_path), QString());
        const QImage whole(whole_path);
        const QImage parts(parts_path);
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(parts, whole);
    }
}

TEST_F(DiagramView, TextsWiderThanTheirBoxesAreFoundAndPainted) {
    // Bold capitals wider than a box stick out on both sides of it, beyond the boxes' extent.
    view->visualize_json(J(R"({"WWWWWWWWWWWWWWWWWWWWWWWW": "WWWWWWWWWWWWWWWWWWWWWWWW"})"));
    const auto labels = items_of<QGraphicsSimpleTextItem>();
    ASSERT_EQ(labels.size(), 2u);
    const QRectF key = labels.front()->sceneBoundingRect();
    const QRectF box = items_of<BoxItem>().front()->sceneBoundingRect();
    ASSERT_LT(key.left(), box.left() - 5);
    EXPECT_TRUE(view->drawing_rect().contains(key));
    // The scene's index finds the text where it sticks out, for a query and for a paint.
    const QPointF outside(key.left() + 2, key.center().y());
    EXPECT_TRUE(view->scene->items(outside, Qt::IntersectsItemBoundingRect).contains(labels.front()));
    set_scale(1, key.center());
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32);
    view->viewport()->render(&frame);
    const QPoint at = view->mapFromScene(QPointF(key.left(), box.top()));
    int dark = 0;
    for (int x = std::max(0, at.x()); x < view->mapFromScene(QPointF(box.left(), 0)).x(); ++x) {
        for (int y = at.y(); y < at.y() + 50 && y < frame.height(); ++y) {
            dark += qGray(frame.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 10);
}

TEST_F(DiagramView, DrawNodeAndCreateNodeAddToTheScene) {
    QGraphicsPathItem* box =
        view->_create_node(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QPointF(10, 20), true);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->mapRectToScene(box->path().boundingRect()), QRectF(10, 20, 180, 50));
    const auto texts = items_of<QGraphicsSimpleTextItem>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("abcdefghijklmnopqrstuv..."));
    view->_draw_node(J("[1, 2, 3]"), QPointF(0, 0));
    EXPECT_EQ(items_of<BoxItem>().size(), 1u + 6);
    view->_draw_node(J("7"), QPointF(0, 0));
    EXPECT_EQ(items_of<BoxItem>().size(), 1u + 6);
    EXPECT_EQ(view->_calculate_tree_height(J("[1, 2, 3]")), 3u);
    EXPECT_EQ(view->_calculate_tree_width(J("[[1], 2]")), 3u);
}

}  // namespace

}  // namespace morvane
