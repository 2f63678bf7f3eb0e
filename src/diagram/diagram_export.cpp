#include "diagram/diagram_export.h"

#include "diagram/diagram_items.h"
#include "diagram/diagram_layout.h"
#include "diagram/json_diagram_view.h"
#include "ui/work_progress.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QStyleOptionGraphicsItem>

#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace morvane {

namespace diagram {

namespace {

// A raster picture larger than this many pixels (1 GiB of ARGB) is refused instead of
// exhausting memory; SVG has no such limit.
constexpr qint64 kMaxRasterPixels = qint64(1) << 28;

// How the scene's coordinates map onto the picture's drawing area (the picture less its margins),
// as the scene's own render with Qt::KeepAspectRatio maps them: scaled by the smaller of the two
// ratios, the source's top-left corner on the area's top-left corner.
QTransform scene_to_picture(const QRectF& source, const QSize& area) {
    const double s = std::min(area.width() / source.width(), area.height() / source.height());
    return QTransform(s, 0, 0, s, -source.left() * s, -source.top() * s);
}

// Numbers as the picture needs them: two decimals at most, no trailing zeros, never exponents
// (a tall drawing's rows run into the millions).
QByteArray num(double v) {
    QByteArray text = QByteArray::number(v, 'f', 2);
    if (text.contains('.')) {
        while (text.endsWith('0')) {
            text.chop(1);
        }
        if (text.endsWith('.')) {
            text.chop(1);
        }
    }
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray colour(const QColor& c) {
    return c.name(QColor::HexRgb).toLatin1();
}

// Text content for XML: the markup characters escaped, characters XML cannot hold left out.
QByteArray xml_text(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= 0x20 || c == u'\t') {
            clean += c;
        }
    }
    return clean.toHtmlEscaped().toUtf8();
}

// Writes a drawing's items as SVG elements. A piece that looks like one written before (the same
// shadow image, box or connector, only elsewhere) is written as a <use> of the first one moved by
// the difference of their positions: shadows, boxes and connectors are each a handful of shapes
// drawn thousands of times.
class SvgPicture {
public:
    SvgPicture(QIODevice* out, const QSize& size, const QTransform& to_picture, int dpi)
        : out_(out), to_picture_(to_picture), dpi_(dpi) {
        const QFont font(QStringLiteral("Segoe UI"), 10);
        default_family_ = QFontInfo(font).family();
        default_size_ = pixel_size(font);
        write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<svg width=\"" +
            num(size.width()) + "\" height=\"" + num(size.height()) + "\" viewBox=\"" + num(-kPictureMargin) +
            ' ' + num(-kPictureMargin) + ' ' + num(size.width()) + ' ' + num(size.height()) +
            "\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "version=\"1.2\" baseProfile=\"tiny\">\n<title>Diagram</title>\n");
        // The drawing in scene coordinates; texts take the family and size of the boxes' font.
        write("<g transform=\"matrix(" + QByteArray::number(to_picture.m11(), 'g', 15) + ",0,0," +
              QByteArray::number(to_picture.m22(), 'g', 15) + ',' + num(to_picture.dx()) + ',' +
              num(to_picture.dy()) + ")\" font-family=\"" + xml_text(default_family_) + "\" font-size=\"" +
              num(default_size_) + "\">\n");
    }

    bool finish() {
        write("</g>\n</svg>\n");
        return ok_;
    }

    void add(QGraphicsItem& item) {
        if (auto* box = dynamic_cast<BoxItem*>(&item)) {
            add_box(*box);
        } else if (auto* line = dynamic_cast<ConnectorItem*>(&item)) {
            add_path(*line);
        } else if (auto* path = dynamic_cast<QGraphicsPathItem*>(&item)) {
            add_path(*path);
        } else if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(&item)) {
            add_text(*text);
        }
    }

private:
    double pixel_size(const QFont& font) const {
        return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi_ / 72.0;
    }

    void write(const QByteArray& bytes) {
        if (ok_ && out_->write(bytes) != bytes.size()) {
            ok_ = false;
        }
    }

    // Writes the element `first(id)` standing at (x, y) the first time `key` is met, and a <use>
    // of it moved to (x, y) every later time.
    void shared(const QByteArray& key, double x, double y,
                const std::function<QByteArray(const QByteArray&)>& first) {
        const auto found = written_.constFind(key);
        if (found == written_.constEnd()) {
            const QByteArray id = "p" + QByteArray::number(written_.size() + 1);
            written_.insert(key, Written{id, x, y});
            write(first(id));
            return;
        }
        write("<use xlink:href=\"#" + found->id + "\" x=\"" + num(x - found->x) + "\" y=\"" +
              num(y - found->y) + "\"/>\n");
    }

    static QByteArray stroke(const QPen& pen) {
        if (pen.style() == Qt::NoPen) {
            return "stroke=\"none\"";
        }
        QByteArray out = "stroke=\"" + colour(pen.color()) + "\" stroke-width=\"" + num(pen.widthF()) + "\"";
        if (pen.color().alpha() != 255) {
            out += " stroke-opacity=\"" + num(pen.color().alphaF()) + "\"";
        }
        out += pen.capStyle() == Qt::FlatCap    ? " stroke-linecap=\"butt\""
               : pen.capStyle() == Qt::RoundCap ? " stroke-linecap=\"round\""
                                                : " stroke-linecap=\"square\"";
        out += pen.joinStyle() == Qt::RoundJoin   ? " stroke-linejoin=\"round\""
               : pen.joinStyle() == Qt::BevelJoin ? " stroke-linejoin=\"bevel\""
                                                  : " stroke-linejoin=\"miter\"";
        return out;
    }

    static QByteArray fill(const QBrush& brush) {
        if (brush.style() == Qt::NoBrush) {
            return "fill=\"none\"";
        }
        QByteArray out = "fill=\"" + colour(brush.color()) + "\"";
        if (brush.color().alpha() != 255) {
            out += " fill-opacity=\"" + num(brush.color().alphaF()) + "\"";
        }
        return out;
    }

    // The path's outline relative to (dx, dy).
    static QByteArray path_data(const QPainterPath& path, double dx, double dy) {
        QByteArray d;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            const QByteArray at = num(e.x + dx) + ',' + num(e.y + dy);
            switch (e.type) {
                case QPainterPath::MoveToElement:
                    d += "M" + at;
                    break;
                case QPainterPath::LineToElement:
                    d += "L" + at;
                    break;
                case QPainterPath::CurveToElement:
                    d += "C" + at;
                    break;
                case QPainterPath::CurveToDataElement:
                    d += ' ' + at;
                    break;
            }
        }
        return d;
    }

    void add_box(BoxItem& box) {
        // The shadow, as the box paints it on a device with the picture's coordinates.
        const QTransform device = box.sceneTransform() * to_picture_;
        const BoxItem::Shadow shadow = BoxItem::shadow_for(device);
        if (!shadow.image.isNull()) {
            const QTransform back = to_picture_.inverted();
            const QPointF at = back.map(QPointF(shadow.at));
            const QSizeF size = QSizeF(shadow.image.size()) / to_picture_.m11();
            shared("shadow " + QByteArray::number(shadow.image.cacheKey()), at.x(), at.y(),
                   [&](const QByteArray& id) {
                       QByteArray png;
                       QBuffer buffer(&png);
                       buffer.open(QIODevice::WriteOnly);
                       shadow.image.save(&buffer, "PNG");
                       return "<image id=\"" + id + "\" x=\"" + num(at.x()) + "\" y=\"" + num(at.y()) +
                              "\" width=\"" + QByteArray::number(size.width(), 'g', 12) + "\" height=\"" +
                              QByteArray::number(size.height(), 'g', 12) +
                              "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64," +
                              png.toBase64() + "\"/>\n";
                   });
        }
        add_path(box);
    }

    void add_path(QGraphicsPathItem& item) {
        const QPointF at = item.scenePos();
        const QByteArray style = fill(item.brush()) + ' ' + stroke(item.pen());
        shared("path " + style + ' ' + path_data(item.path(), 0, 0), at.x(), at.y(),
               [&](const QByteArray& id) {
                   return "<path id=\"" + id + "\" d=\"" + path_data(item.path(), at.x(), at.y()) + "\" " +
                          style + "/>\n";
               });
    }

    void add_text(QGraphicsSimpleTextItem& item) {
        // As the item lays its text out: one line per line break, each line's top the previous
        // line's bottom, the baseline an ascent below the top.
        const QFont font = item.font();
        const QFontMetricsF metrics(font);
        QByteArray attributes = fill(item.brush());
        if (font.bold()) {
            attributes += " font-weight=\"bold\"";
        }
        if (font.italic()) {
            attributes += " font-style=\"italic\"";
        }
        const QString family = QFontInfo(font).family();
        if (family != default_family_) {
            attributes += " font-family=\"" + xml_text(family) + "\"";
        }
        const double size = pixel_size(font);
        if (std::abs(size - default_size_) > 1e-9) {
            attributes += " font-size=\"" + num(size) + "\"";
        }
        const QPointF at = item.scenePos();
        QString text = item.text();
        text.replace(u'\n', QChar::LineSeparator);
        const QStringList lines = text.split(QChar::LineSeparator);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            write("<text x=\"" + num(at.x()) + "\" y=\"" +
                  num(at.y() + metrics.ascent() + static_cast<double>(i) * metrics.height()) + "\" " +
                  attributes + " xml:space=\"preserve\">" + xml_text(lines[i]) + "</text>\n");
        }
    }

    struct Written {
        QByteArray id;
        double x;
        double y;
    };

    QIODevice* out_;
    QTransform to_picture_;
    int dpi_;
    QString default_family_;
    double default_size_ = 0;
    QHash<QByteArray, Written> written_;
    bool ok_ = true;
};

// The resolution of the raster pictures, at which the scene measured and placed its texts too.
int picture_dpi() {
    return QImage(1, 1, QImage::Format_ARGB32).logicalDpiX();
}

// Reports progress at the first item, then every few hundred items at most every 30 ms; false
// once it asks to stop.
class ProgressSteps {
public:
    explicit ProgressSteps(const Progress& progress) : progress_(progress) { clock_.start(); }
    bool step(double done) {
        if (!progress_ || (count_++ % 512 != 0) || (count_ > 1 && clock_.elapsed() < 30)) {
            return true;
        }
        clock_.restart();
        return progress_(done);
    }

private:
    const Progress& progress_;
    QElapsedTimer clock_;
    std::uint64_t count_ = 0;
};

QString write_svg(JsonDiagramView& view, const QRectF& extent, const QSize& size, const QString& path,
                  const Progress& progress, bool& cancelled) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // Written through a buffer: the picture is made of many small elements.
    QByteArray buffer;
    struct Flushing : QIODevice {
        QSaveFile& file;
        QByteArray& buffer;
        Flushing(QSaveFile& f, QByteArray& b) : file(f), buffer(b) { open(QIODevice::WriteOnly); }
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char* data, qint64 len) override {
            buffer.append(data, len);
            if (buffer.size() >= (1 << 20)) {
                return flush_buffer() ? len : -1;
            }
            return len;
        }
        bool flush_buffer() {
            const bool ok = file.write(buffer) == buffer.size();
            buffer.clear();
            return ok;
        }
    } out(file, buffer);
    const QSize area(size.width() - 2 * kPictureMargin, size.height() - 2 * kPictureMargin);
    const QTransform to_picture = extent.isEmpty() ? QTransform() : scene_to_picture(extent, area);
    SvgPicture picture(&out, size, to_picture, picture_dpi());
    ProgressSteps steps(progress);
    if (!extent.isEmpty()) {
        const bool complete = view.visit_drawing([&](QGraphicsItem& item, double done) {
            picture.add(item);
            return steps.step(done);
        });
        if (!complete) {
            file.cancelWriting();
            cancelled = true;
            return QStringLiteral("cancelled");
        }
    }
    if (!picture.finish() || !out.flush_buffer()) {
        file.cancelWriting();
        return file.errorString();
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return QString();
}

QString write_raster(JsonDiagramView& view, const QRectF& extent, const QSize& size, const QString& path,
                     const Progress& progress, bool& cancelled) {
    QString unfit = raster_size_error(size, path);
    if (!unfit.isEmpty()) {
        return unfit;
    }
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull()) {
        return QStringLiteral("Failed to initialize painter");
    }
    image.fill(Qt::white);
    QPainter painter;
    if (!painter.begin(&image)) {
        return QStringLiteral("Failed to initialize painter");
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kPictureMargin, kPictureMargin);
    if (!extent.isEmpty()) {
        // Each item painted as the scene's render paints it: under its scene transform mapped onto
        // the picture, within the drawing area.
        const QSize area(size.width() - 2 * kPictureMargin, size.height() - 2 * kPictureMargin);
        painter.setClipRect(QRect(QPoint(0, 0), area), Qt::IntersectClip);
        const QTransform base = scene_to_picture(extent, area) * painter.worldTransform();
        const QStyleOptionGraphicsItem option;
        ProgressSteps steps(progress);
        const bool complete = view.visit_drawing([&](QGraphicsItem& item, double done) {
            painter.setWorldTransform(item.sceneTransform() * base);
            item.paint(&painter, &option, nullptr);
            return steps.step(done);
        });
        if (!complete) {
            painter.end();
            cancelled = true;
            return QStringLiteral("cancelled");
        }
    }
    painter.end();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format.constData()) || !file.commit()) {
        return QStringLiteral("Failed to save image");
    }
    return QString();
}

QSize picture_size(const QRectF& extent) {
    return QSize(static_cast<int>(std::trunc(extent.width())) + 2 * kPictureMargin,
                 static_cast<int>(std::trunc(extent.height())) + 2 * kPictureMargin);
}

}  // namespace

QString raster_size_error(const QSize& size, const QString& path) {
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        return QString();
    }
    const QString suffix = QFileInfo(path).suffix();
    const QByteArray format = suffix.toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        const QString offered = QStringLiteral("use .png, .jpg, .jpeg or .svg");
        return suffix.isEmpty()
                   ? QStringLiteral("Failed to save image: the file name has no picture type; ") + offered
                   : QStringLiteral("Failed to save image: \".%1\" is not a picture type it can write; %2")
                         .arg(suffix, offered);
    }
    if (qint64(size.width()) * size.height() > kMaxRasterPixels) {
        return QStringLiteral(
                   "the picture would be %1 x %2 pixels, too large for a raster image; export it as SVG")
            .arg(size.width())
            .arg(size.height());
    }
    return QString();
}

QString picture_error_before_drawing(const json::Value& value, const QString& path) {
    // The boxes alone: the first column's left edge to the last column's right edge, the first
    // row's top to the last row's bottom. Texts and strokes only make the picture larger.
    const std::size_t columns = tree_width(value);
    const std::size_t rows = tree_height(value);
    if (columns < 2) {
        return raster_size_error(QSize(2 * kPictureMargin, 2 * kPictureMargin), path);
    }
    const double width = static_cast<double>(columns - 1) * kHorizontalSpacing + kNodeWidth;
    const double height = static_cast<double>(rows - 1) * kVerticalSpacing + kNodeHeight;
    const double most = std::numeric_limits<int>::max() / 2.0;
    return raster_size_error(picture_size(QRectF(0, 0, std::min(width, most), std::min(height, most))), path);
}

QString write_diagram_picture(JsonDiagramView& view, const QString& path, const Progress& progress,
                              bool* cancelled) {
    bool stopped = false;
    view.finish_drawing();
    const QRectF extent = view.drawing_rect();
    const QSize size = picture_size(extent);
    QString error = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)
                        ? write_svg(view, extent, size, path, progress, stopped)
                        : write_raster(view, extent, size, path, progress, stopped);
    if (cancelled) {
        *cancelled = stopped;
    }
    return error;
}

void export_diagram(JsonDiagramView& view, QWidget* parent, int progress_after_ms) {
    const QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Export Diagram"), QString(),
        QStringLiteral("PNG Image (*.png);;JPEG Image (*.jpg *.jpeg);;SVG Image (*.svg)"));
    if (path.isEmpty()) {
        return;
    }
    // A picture of a large drawing takes a while: after a moment the progress shows, with Cancel,
    // which leaves the file as it was.
    morvane::ui::WorkProgress progress(QStringLiteral("Export Diagram"),
                                       QStringLiteral("Exporting the diagram..."),
                                       QStringLiteral("diagram_export_progress"), parent, progress_after_ms);
    bool cancelled = false;
    const QString error = write_diagram_picture(
        view, path, [&](double done) { return progress.step(done); }, &cancelled);
    progress.finish();
    if (cancelled) {
        return;
    }
    if (error.isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("Success"),
                                 QStringLiteral("Diagram exported successfully!"));
    } else {
        QMessageBox::critical(parent, QStringLiteral("Error"),
                              QStringLiteral("Failed to export diagram: %1").arg(error));
    }
}

}  // namespace diagram

}  // namespace morvane
