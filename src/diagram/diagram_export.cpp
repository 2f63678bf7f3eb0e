#include "diagram/diagram_export.h"

#include "diagram/json_diagram_view.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cmath>

namespace morvane::diagram {

namespace {

// A raster picture larger than this many pixels (1 GiB of ARGB) is refused instead of
// exhausting memory; SVG has no such limit.
constexpr qint64 kMaxRasterPixels = qint64(1) << 28;

QString write_svg(JsonDiagramView& view, const QRectF& extent, const QSize& size, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    QSvgGenerator generator;
    generator.setOutputDevice(&file);
    generator.setSize(size);
    generator.setViewBox(QRect(-kPictureMargin, -kPictureMargin, size.width(), size.height()));
    QPainter painter;
    if (!painter.begin(&generator)) {
        file.cancelWriting();
        return QStringLiteral("Failed to initialize painter");
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (!extent.isEmpty()) {
        view.render_drawing(
            &painter, QRectF(0, 0, size.width() - 2 * kPictureMargin, size.height() - 2 * kPictureMargin),
            extent);
    }
    painter.end();
    if (!file.commit()) {
        return file.errorString();
    }
    return QString();
}

QString write_raster(JsonDiagramView& view, const QRectF& extent, const QSize& size, const QString& path) {
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        return QStringLiteral("Failed to save image");
    }
    if (qint64(size.width()) * size.height() > kMaxRasterPixels) {
        return QStringLiteral(
                   "the picture would be %1 x %2 pixels, too large for a raster image; export it as SVG")
            .arg(size.width())
            .arg(size.height());
    }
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
        view.render_drawing(
            &painter, QRectF(0, 0, size.width() - 2 * kPictureMargin, size.height() - 2 * kPictureMargin),
            extent);
    }
    painter.end();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format.constData()) || !file.commit()) {
        return QStringLiteral("Failed to save image");
    }
    return QString();
}

}  // namespace

QString write_diagram_picture(JsonDiagramView& view, const QString& path) {
    view.finish_drawing();
    const QRectF extent = view.drawing_rect();
    const QSize size(static_cast<int>(std::trunc(extent.width())) + 2 * kPictureMargin,
                     static_cast<int>(std::trunc(extent.height())) + 2 * kPictureMargin);
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        return write_svg(view, extent, size, path);
    }
    return write_raster(view, extent, size, path);
}

void export_diagram(JsonDiagramView& view, QWidget* parent) {
    const QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Export Diagram"), QString(),
        QStringLiteral("PNG Image (*.png);;JPEG Image (*.jpg *.jpeg);;SVG Image (*.svg)"));
    if (path.isEmpty()) {
        return;
    }
    const QString error = write_diagram_picture(view, path);
    if (error.isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("Success"),
                                 QStringLiteral("Diagram exported successfully!"));
    } else {
        QMessageBox::critical(parent, QStringLiteral("Error"),
                              QStringLiteral("Failed to export diagram: %1").arg(error));
    }
}

}  // namespace morvane::diagram
