/*
 * Packs PNG images into an icon file and unpacks them again. The file is a 6-byte header, one
 * 16-byte directory entry per image, then the PNG streams in the same order, with all numbers
 * little-endian. favicon_from_image() makes the scaled PNGs and passes them to write_ico();
 * read_ico() follows the directory back to the bytes. Failure is an empty result throughout, never
 * a partial file or list.
 */
#include "web/ico_file.h"

#include <QBuffer>
#include <QtEndian>

namespace morvane {

namespace {

void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Does no bounds check: the caller makes sure that the bytes from `at` on exist.
quint16 get16(const QByteArray& in, qsizetype at) {
    return qFromLittleEndian<quint16>(in.constData() + at);
}

quint32 get32(const QByteArray& in, qsizetype at) {
    return qFromLittleEndian<quint32>(in.constData() + at);
}

constexpr int kHeaderSize = 6;
constexpr int kEntrySize = 16;

}  // namespace

QByteArray write_ico(const QList<IcoEntry>& entries) {
    // The count field has 16 bits, so more than 65535 entries cannot be written.
    if (entries.isEmpty() || entries.size() > 0xffff) {
        return {};
    }
    QByteArray out;
    put16(out, 0);  // reserved
    put16(out, 1);  // type: icon
    put16(out, static_cast<quint16>(entries.size()));
    // The first image starts right after the directory: with two entries at 6 + 16 * 2 = 38. If
    // that image has 500 bytes, the second starts at 538.
    quint32 offset = static_cast<quint32>(kHeaderSize + kEntrySize * entries.size());
    for (const IcoEntry& e : entries) {
        if (e.width < 1 || e.width > 256 || e.height < 1 || e.height > 256 || e.png.isEmpty()) {
            return {};
        }
        out.append(static_cast<char>(e.width == 256 ? 0 : e.width));  // 0 stands for 256
        out.append(static_cast<char>(e.height == 256 ? 0 : e.height));
        out.append('\0');  // no palette
        out.append('\0');  // reserved
        put16(out, 1);     // colour planes
        put16(out, 32);    // bits per pixel
        put32(out, static_cast<quint32>(e.png.size()));
        put32(out, offset);
        offset += static_cast<quint32>(e.png.size());
    }
    for (const IcoEntry& e : entries) {
        out.append(e.png);
    }
    return out;
}

QList<IcoEntry> read_ico(const QByteArray& bytes) {
    if (bytes.size() < kHeaderSize || get16(bytes, 0) != 0 || get16(bytes, 2) != 1) {
        return {};
    }
    const int count = get16(bytes, 4);
    if (bytes.size() < kHeaderSize + kEntrySize * count) {
        return {};
    }
    QList<IcoEntry> entries;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = kHeaderSize + kEntrySize * i;
        IcoEntry e;
        // The cast keeps sizes from 128 up positive where char is signed: 200 would otherwise read
        // as -56.
        e.width = static_cast<unsigned char>(bytes[at]) == 0 ? 256 : static_cast<unsigned char>(bytes[at]);
        e.height =
            static_cast<unsigned char>(bytes[at + 1]) == 0 ? 256 : static_cast<unsigned char>(bytes[at + 1]);
        const quint32 size = get32(bytes, at + 8);
        const quint32 offset = get32(bytes, at + 12);
        // The sum is taken in 64 bits, because two large 32-bit fields could wrap around to a
        // small number and pass the check.
        if (static_cast<qint64>(offset) + size > bytes.size()) {
            return {};
        }
        e.png = bytes.mid(offset, size);
        entries.append(e);
    }
    return entries;
}

QByteArray favicon_from_image(const QImage& image, QString* error) {
    if (image.isNull()) {
        if (error) {
            *error = QStringLiteral("the image is empty");
        }
        return {};
    }
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QList<IcoEntry> entries;
    for (int side : {16, 32}) {
        const QImage scaled = source.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGBA8888);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!scaled.save(&buffer, "PNG")) {
            if (error) {
                *error = QStringLiteral("the %1x%1 image could not be encoded").arg(side);
            }
            return {};
        }
        entries.append(IcoEntry{side, side, png});
    }
    return write_ico(entries);
}

}  // namespace morvane
