// Diagram speed, each figure beside a reference measured in the same run (offscreen, 1000 x 600
// viewport):
//  - twitter.json: drawing the diagram and painting its first fitted frame, beside a bare
//    QGraphicsScene that adds the same number of plain rectangle items (one per box and per
//    connector) and simple text items (one per box, texts ready-made) and paints its first
//    fitted frame in a bare QGraphicsView. Target: within 3x of the bare scene.
//  - a generated 10 MB document: the longest time the event loop waits while the diagram is
//    drawn (target: under 1 s), and the repaint after a pan and after a wheel step at the fitted
//    scale and at a reading scale (target: under 100 ms), beside the bare scene of the same items
//    repainted after the same pan.
// Each timing is the best of a few repetitions unless said otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "diagram/diagram_layout.h"
#include "diagram/json_diagram_view.h"
#include "generate.h"
#include "json/reader.h"
#include "ui_bench_env.h"

namespace {

using morvane::diagram::Piece;
using morvane::json::Value;

constexpr QSize kViewport(1000, 600);

double ms_since(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

Value read_value(const std::string& text) {
    morvane::json::ParseResult parsed = morvane::json::parse(text);
    if (!parsed.ok()) {
        std::fprintf(stderr, "document does not read: %s\n", parsed.error.message().c_str());
        std::exit(1);
    }
    return std::move(*parsed.value);
}

// The bare reference: plain items at the layout's places, texts made beforehand.
struct BareItems {
    std::vector<QRectF> rects;
    std::vector<std::pair<QPointF, QString>> texts;
    QRectF area;
};

BareItems bare_items(const Value& value) {
    BareItems out;
    const morvane::diagram::Layout layout = morvane::diagram::lay_out(value);
    for (const Piece& p : layout.pieces) {
        if (p.is_box()) {
            out.rects.emplace_back(p.x, p.y, 180, 50);
            out.texts.emplace_back(QPointF(p.x + 20, p.y + 15), QString::fromStdString(p.text));
        } else {
            out.rects.emplace_back(p.x + 180, p.y + 24, 120, 2);
        }
        out.area |= QRectF(p.x, p.y, 300, 50);
    }
    out.area.adjust(-300, -300, 300, 300);
    return out;
}

struct Bare {
    std::unique_ptr<QGraphicsScene> scene = std::make_unique<QGraphicsScene>();
    std::unique_ptr<QGraphicsView> view = std::make_unique<QGraphicsView>();
    Bare() {
        view->setScene(scene.get());
        view->setRenderHint(QPainter::Antialiasing);
        view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        view->setFixedSize(kViewport);
        view->show();
    }
    void fill(const BareItems& items) {
        for (const QRectF& r : items.rects) {
            scene->addRect(r, QPen(Qt::gray, 2), QBrush(Qt::lightGray));
        }
        for (const auto& [at, text] : items.texts) {
            scene->addSimpleText(text)->setPos(at);
        }
        view->fitInView(items.area, Qt::KeepAspectRatio);
    }
};

std::unique_ptr<JsonDiagramView> shown_view() {
    auto view = std::make_unique<JsonDiagramView>(nullptr);
    view->setFixedSize(kViewport);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

double repaint_ms(QWidget* viewport) {
    QElapsedTimer clock;
    clock.start();
    viewport->repaint();
    return ms_since(clock);
}

// Best of `n` repaints after `step` changed the view (panning or zooming back and forth).
// Draws `value` in `view`, returning the longest stretch without an event-loop turn.
double longest_wait_while_drawing(JsonDiagramView* view, const Value& value, double& total_ms, int& turns) {
    QElapsedTimer since_tick;
    double longest = 0;
    turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, ms_since(since_tick));
        since_tick.start();
        ++turns;
    });
    ticker.start();
    QCoreApplication::processEvents();
    since_tick.start();
    QElapsedTimer total;
    total.start();
    view->visualize_json(value);
    // The turns right after the drawing count too: the scene finishes its own work there.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    total_ms = ms_since(total);
    longest = std::max(longest, ms_since(since_tick));
    ticker.stop();
    return longest;
}

template <class Step>
double best_repaint(QGraphicsView* view, int n, Step step) {
    double best = 1e9;
    for (int i = 0; i < n; ++i) {
        step(i);
        best = std::min(best, repaint_ms(view->viewport()));
    }
    return best;
}

void pan(QGraphicsView* view, int i) {
    QScrollBar* bar = view->horizontalScrollBar();
    bar->setValue(bar->value() + (i % 2 ? -120 : 120));
}

void wheel(JsonDiagramView* view, int i) {
    const QPointF at(kViewport.width() / 2.0, kViewport.height() / 2.0);
    QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, i % 2 ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

void twitter() {
    QFile file(QStringLiteral(MORVANE_SHARED_DIR "/bench-data/twitter.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("twitter.json not found under %s\n", MORVANE_SHARED_DIR);
        return;
    }
    const Value value = read_value(file.readAll().toStdString());
    const BareItems items = bare_items(value);
    double ours = 1e9;
    double bare = 1e9;
    double ours_add = 0;
    for (int rep = 0; rep < 5; ++rep) {
        {
            auto view = shown_view();
            QElapsedTimer clock;
            clock.start();
            view->visualize_json(value);
            const double added = ms_since(clock);
            view->viewport()->repaint();
            const double total = ms_since(clock);
            if (total < ours) {
                ours = total;
                ours_add = added;
            }
        }
        {
            Bare reference;
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            reference.fill(items);
            reference.view->viewport()->repaint();
            bare = std::min(bare, ms_since(clock));
        }
    }
    std::printf("twitter.json: %zu rectangle and %zu text items\n", items.rects.size(), items.texts.size());
    std::printf("  draw + first fitted frame   %8.1f ms (drawing %.1f ms)\n", ours, ours_add);
    std::printf("  bare scene add + paint      %8.1f ms   ratio %.2fx (target <= 3x)\n", bare, ours / bare);

    // At the fitted scale, and zoomed to a reading scale, where a repaint paints items with their
    // shadows.
    auto view = shown_view();
    view->visualize_json(value);
    const double fitted = view->zoom_factor;
    // At the fitted scale the whole drawing is in view and the scroll bars may have nowhere to go,
    // so the view is changed by a wheel step there.
    const double wheel_fitted = best_repaint(view.get(), 5, [&](int i) { wheel(view.get(), i); });
    std::printf("  fitted scale %.4f: repaint after a wheel step %6.1f ms (target < 100 ms)\n", fitted,
                wheel_fitted);
    view->resetTransform();
    view->centerOn(view->drawing_rect().center());
    const double detail = best_repaint(view.get(), 5, [&](int i) { pan(view.get(), i); });
    std::printf("  scale 1: repaint after a pan      %6.1f ms (target < 100 ms)\n", detail);
}

void ten_megabytes() {
    const std::string text = morvane::bench::generate_document(std::size_t(10) << 20, 3);
    const Value value = read_value(text);
    auto view = shown_view();

    // The longest stretch without an event-loop turn while the diagram is drawn, and while it is
    // drawn again over the first drawing (as a theme change does).
    double drawn = 0;
    int ticks = 0;
    const double longest = longest_wait_while_drawing(view.get(), value, drawn, ticks);
    std::printf("10 MB document: %d scene items, drawn in %.0f ms over %d event-loop turns\n",
                static_cast<int>(view->scene->items().size()), drawn, ticks);
    std::printf("  longest wait of the event loop  %8.1f ms (target < 1000 ms)\n", longest);
    double redrawn = 0;
    const double longest_again = longest_wait_while_drawing(view.get(), value, redrawn, ticks);
    std::printf("  drawn again in %.0f ms, longest wait %8.1f ms (target < 1000 ms)\n", redrawn,
                longest_again);

    const double fitted = view->zoom_factor;
    // The fitted scale of a drawing this large is below the wheel's lowest zoom, where the wheel
    // does nothing; the view is scaled by a wheel step's factor directly instead.
    const double wheel_fitted = best_repaint(view.get(), 5, [&](int i) {
        const double factor = i % 2 ? 1.1 : 0.9;
        view->scale(factor, factor);
    });
    view->resetTransform();
    view->scale(0.05, 0.05);
    view->zoom_factor = 0.05;
    view->centerOn(view->drawing_rect().center());
    const double wheel_small = best_repaint(view.get(), 5, [&](int i) { wheel(view.get(), i); });
    view->resetTransform();
    view->zoom_factor = 1;
    view->centerOn(view->drawing_rect().center());
    const double pan_detail = best_repaint(view.get(), 5, [&](int i) { pan(view.get(), i); });
    const double wheel_detail = best_repaint(view.get(), 5, [&](int i) { wheel(view.get(), i); });
    std::printf("  fitted scale %.5f: repaint after a zoom step %8.1f ms (target < 100 ms)\n", fitted,
                wheel_fitted);
    std::printf("  scale 0.05: repaint after a wheel step   %8.1f ms (target < 100 ms)\n", wheel_small);
    std::printf("  scale 1: repaint after a pan             %8.1f ms (target < 100 ms)\n", pan_detail);
    std::printf("  scale 1: repaint after a wheel step      %8.1f ms (target < 100 ms)\n", wheel_detail);
    view.reset();

    // The same items in a bare scene, repainted after the same pans.
    const BareItems items = bare_items(value);
    Bare reference;
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    reference.fill(items);
    const double bare_fill = ms_since(clock);
    reference.view->viewport()->repaint();
    const double bare_fitted =
        best_repaint(reference.view.get(), 3, [&](int i) { pan(reference.view.get(), i); });
    reference.view->resetTransform();
    reference.view->centerOn(items.area.center());
    const double bare_detail =
        best_repaint(reference.view.get(), 3, [&](int i) { pan(reference.view.get(), i); });
    std::printf("  bare scene: adding %zu items in one go %8.1f ms\n",
                items.rects.size() + items.texts.size(), bare_fill);
    std::printf("  bare scene: repaint after a pan, fitted %8.1f ms, scale 1 %.1f ms\n", bare_fitted,
                bare_detail);
}

}  // namespace

int main(int argc, char** argv) {
    const morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they are measured
    twitter();
    if (!(argc > 1 && std::string(argv[1]) == "--small")) {
        ten_megabytes();
    }
    return 0;
}
