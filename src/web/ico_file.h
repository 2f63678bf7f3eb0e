// Windows icon (.ico) files: a small directory followed by the images, each stored as a PNG stream
// (the form that every icon reader since Windows Vista and every browser accepts).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace morvane {

struct IcoEntry {
    int width = 0;   // 1 to 256 pixels
    int height = 0;  // 1 to 256 pixels
    QByteArray png;  // the image as a complete PNG file
};

// One icon file holding the images in the given order. Empty when an entry is out of range.
QByteArray write_ico(const QList<IcoEntry>& entries);

// The icon file for a browser tab: the image scaled to exactly 16x16 and 32x32 (aspect ratio
// ignored), each as 8-bit RGBA, 16x16 first. Empty, with the reason in *error, when it fails.
QByteArray favicon_from_image(const QImage& image, QString* error);

// Reads the directory of an icon file: the entries with their PNG bytes. Empty when the bytes
// are not an icon file of that form.
QList<IcoEntry> read_ico(const QByteArray& bytes);

}  // namespace morvane
