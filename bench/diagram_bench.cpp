// Diagram speed, each figure beside a reference measured in the same run (offscreen, 1000 x 600
// viewport):
//  - twitter.json: drawing the diagram and painting its first fitted frame, beside a bare
//    QGraphicsScene that adds the same number of plain rectangle items (one per box and per
//    connector) and simple text items (one per box, texts ready-made) and paints its first
//    fitted frame in a bare QGraphicsView. Target: within 3x of the bare scene.
//  - pictures of twitter.json and citm_catalog.json: the SVG's size and time beside the PNG's (a
//    raster picture of a whole document is refused when too large, which is timed too), and for a
//    part of each document small enough for a PNG, the SVG rasterised beside the PNG (mean colour
//    difference). Reference: before, twitter.json's SVG was 104 MB and citm_catalog.json's 235 MB.
//  - a generated 10 MB document: the longest time the event loop waits while the diagram is
//    drawn (target: under 1 s), and the repaint after a pan and after a wheel step at the fitted
//    scale and at a reading scale (target: under 100 ms), beside the bare scene of the same items
//    repainted after the same pan.
// Each timing is the best of a few repetitions unless said otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "diagram/diagram_export.h"
#include "diagram/diagram_layout.h"
#include "diagram/json_diagram_view.h"
#include "generate.h"
#include "json/reader.h"
#include "ui_bench_env.h"

using namespace morvane;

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
    // Fitted, or (as the diagram opens a drawing too large to read when fitted) at scale 1 on the
    // first rows.
    void fill(const BareItems& items, bool first_rows = false) {
        for (const QRectF& r : items.rects) {
            scene->addRect(r, QPen(Qt::gray, 2), QBrush(Qt::lightGray));
        }
        for (const auto& [at, text] : items.texts) {
            scene->addSimpleText(text)->setPos(at);
        }
        if (first_rows) {
            view->resetTransform();
            const QRectF drawing = items.area.adjusted(300, 300, -300, -300);
            view->centerOn(drawing.topLeft() + QPointF(kViewport.width() / 2.0, kViewport.height() / 2.0));
        } else {
            view->fitInView(items.area, Qt::KeepAspectRatio);
        }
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
    double opening_scale = 0;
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
            opening_scale = view->zoom_factor;
        }
        {
            Bare reference;
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            reference.fill(items, opening_scale == 1.0);
            reference.view->viewport()->repaint();
            bare = std::min(bare, ms_since(clock));
        }
    }
    std::printf("twitter.json: %zu rectangle and %zu text items\n", items.rects.size(), items.texts.size());
    std::printf("  opens at scale %.4f%s\n", opening_scale,
                opening_scale == 1.0 ? " on its first rows (too small to read when fitted)" : " (fitted)");
    std::printf("  draw + first frame          %8.1f ms (drawing %.1f ms)\n", ours, ours_add);
    std::printf("  bare scene add + paint      %8.1f ms   ratio %.2fx (target <= 3x)\n", bare, ours / bare);

    // At the fitted scale, and zoomed to a reading scale, where a repaint paints items with their
    // shadows.
    auto view = shown_view();
    view->visualize_json(value);
    view->fit_to_window();
    const double fitted = view->zoom_factor;
    // At the fitted scale the whole drawing is in view and the scroll bars may have nowhere to go,
    // so the view is changed by a wheel step's factor there (below the wheel's lowest zoom, it
    // only zooms in).
    const double wheel_fitted = best_repaint(view.get(), 5, [&](int i) {
        const double factor = i % 2 ? 1.1 : 0.9;
        view->scale(factor, factor);
    });
    std::printf("  fitted scale %.4f: repaint after a wheel step %6.1f ms (target < 100 ms)\n", fitted,
                wheel_fitted);
    view->resetTransform();
    view->centerOn(view->drawing_rect().center());
    const double detail = best_repaint(view.get(), 5, [&](int i) { pan(view.get(), i); });
    std::printf("  scale 1: repaint after a pan      %6.1f ms (target < 100 ms)\n", detail);
}

// Writes the picture of `value` to `path`, returning the time in ms; `error` gets the refusal.
double picture_ms(const Value& value, const QString& path, QString& error) {
    QElapsedTimer clock;
    clock.start();
    // As morvane-cli does: a raster picture too large is refused before drawing.
    error = morvane::diagram::picture_error_before_drawing(value, path);
    if (!error.isEmpty()) {
        return ms_since(clock);
    }
    JsonDiagramView view(nullptr);
    view.visualize_json(value);
    error = morvane::diagram::write_diagram_picture(view, path);
    return ms_since(clock);
}

QString megabytes(const QString& path) {
    return QString::number(static_cast<double>(QFileInfo(path).size()) / 1e6, 'f', 2) + " MB";
}

// Mean colour difference (0..255) between the PNG and the SVG rasterised at the PNG's size.
double svg_against_png(const QString& svg, const QString& png) {
    const QImage raster = QImage(png).convertToFormat(QImage::Format_ARGB32);
    if (raster.isNull()) {
        return -1;
    }
    QImage drawn(raster.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(svg).render(&painter);
    }
    double total = 0;
    for (int y = 0; y < raster.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(raster.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < raster.width(); ++x) {
            total += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) +
                     std::abs(qBlue(a[x]) - qBlue(b[x]));
        }
    }
    return total / (3.0 * raster.width() * raster.height());
}

void pictures() {
    QTemporaryDir dir;
    for (const char* name : {"twitter.json", "citm_catalog.json"}) {
        QFile file(QStringLiteral(MORVANE_SHARED_DIR "/bench-data/") + QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("%s not found under %s\n", name, MORVANE_SHARED_DIR);
            continue;
        }
        const Value value = read_value(file.readAll().toStdString());
        std::printf("%s pictures (draw + write, one run each):\n", name);
        QString error;
        const QString svg = dir.filePath(QStringLiteral("whole.svg"));
        const double svg_ms = picture_ms(value, svg, error);
        std::printf("  SVG  %8.0f ms  %s%s\n", svg_ms, qPrintable(megabytes(svg)),
                    error.isEmpty() ? "" : qPrintable(" failed: " + error));
        const QString png = dir.filePath(QStringLiteral("whole.png"));
        const double png_ms = picture_ms(value, png, error);
        if (error.isEmpty()) {
            std::printf("  PNG  %8.0f ms  %s\n", png_ms, qPrintable(megabytes(png)));
        } else {
            std::printf("  PNG  %8.0f ms  refused before drawing: %s\n", png_ms, qPrintable(error));
        }
        // A part small enough for a PNG (and for reading it back): the first entries of the top
        // level, some 60 rows.
        constexpr std::size_t kPartRows = 60;
        Value part = value.is_object() ? Value(morvane::json::Object{}) : Value(morvane::json::Array{});
        std::size_t rows = 0;
        const std::size_t n = value.is_object() ? value.as_object().size() : value.as_array().size();
        for (std::size_t i = 0; i < n && rows < kPartRows; ++i) {
            const Value& entry = value.is_object() ? value.as_object()[i].value : value.as_array()[i];
            std::size_t entry_rows = morvane::diagram::tree_height(entry);
            if (entry_rows > kPartRows) {
                // Too tall on its own: its first entries instead.
                Value inner =
                    entry.is_object() ? Value(morvane::json::Object{}) : Value(morvane::json::Array{});
                const std::size_t m = entry.is_object() ? entry.as_object().size() : entry.as_array().size();
                entry_rows = 0;
                for (std::size_t j = 0; j < m && entry_rows < kPartRows; ++j) {
                    const Value& e = entry.is_object() ? entry.as_object()[j].value : entry.as_array()[j];
                    entry_rows += morvane::diagram::tree_height(e);
                    if (entry.is_object()) {
                        inner.as_object().set(entry.as_object()[j].key, e);
                    } else {
                        inner.as_array().push_back(e);
                    }
                }
                if (value.is_object()) {
                    part.as_object().set(value.as_object()[i].key, std::move(inner));
                } else {
                    part.as_array().push_back(std::move(inner));
                }
            } else if (value.is_object()) {
                part.as_object().set(value.as_object()[i].key, entry);
            } else {
                part.as_array().push_back(entry);
            }
            rows += entry_rows;
        }
        const QString part_svg = dir.filePath(QStringLiteral("part.svg"));
        const QString part_png = dir.filePath(QStringLiteral("part.png"));
        const double part_svg_ms = picture_ms(part, part_svg, error);
        const double part_png_ms = picture_ms(part, part_png, error);
        const QSize size = QImage(part_png).size();
        std::printf(
            "  part of %zu rows (%d x %d): SVG %.0f ms %s, PNG %.0f ms %s, rasterised SVG vs PNG: "
            "mean difference %.2f of 255\n",
            morvane::diagram::tree_height(part), size.width(), size.height(), part_svg_ms,
            qPrintable(megabytes(part_svg)), part_png_ms, qPrintable(megabytes(part_png)),
            svg_against_png(part_svg, part_png));
    }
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

    std::printf("  opens at scale %.4f\n", view->zoom_factor);
    view->fit_to_window();
    const double fitted = view->zoom_factor;
    // The fitted scale of a drawing this large is below the wheel's lowest zoom, where the wheel
    // only zooms in; the view is scaled by a wheel step's factor directly instead.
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
    {
        // Reference: before, this SVG took 9 min 43 s and 1.57 GB (382,395 embedded images).
        QTemporaryDir dir;
        const QString svg = dir.filePath(QStringLiteral("ten.svg"));
        QElapsedTimer clock;
        clock.start();
        const QString error = morvane::diagram::write_diagram_picture(*view, svg);
        std::printf("  SVG of the drawing: %.0f ms, %s%s\n", ms_since(clock), qPrintable(megabytes(svg)),
                    error.isEmpty() ? "" : qPrintable(" failed: " + error));
    }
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
    pictures();
    if (!(argc > 1 && std::string(argv[1]) == "--small")) {
        ten_megabytes();
    }
    return 0;
}
