/*
 * Moves whole files between disk and memory and shortens long paths for display. Reading and
 * writing share one contract: the return value tells whether it worked, and `error` is written
 * only on failure, so it must not be null and keeps its old text on success.
 */
#include "ui/user_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace morvane {

namespace ui {

std::optional<QByteArray> read_file_bytes(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    // readAll() has no failure result of its own, so a read that broke off shows only in error();
    // without the check a partial file would pass as whole.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

bool write_file_bytes(const QString& path, const char* bytes, qint64 size, QString* error) {
    QSaveFile file(path);
    const QFileInfo target(path);
    // Must be settled before open(), which is where the temporary copy is created or the fallback
    // is taken.
    if (target.exists() && target.isWritable() && !QFileInfo(target.absolutePath()).isWritable()) {
        file.setDirectWriteFallback(true);
    }
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(bytes, size) != size) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // The target is replaced only here, so a full disk can still turn a complete write into a
    // failure.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QString recent_file_label(const QString& path) {
    const QChar separator = QDir::separator();
    const QStringList parts = path.split(separator);
    // With '/' as separator, a long enough "/a/b/c/d.json" splits into "", "a", "b", "c", "d.json"
    // and becomes "/.../c/d.json".
    if (path.size() > 60 && parts.size() > 3) {
        return QStringList{parts.first(), QStringLiteral("..."), parts.at(parts.size() - 2), parts.last()}
            .join(separator);
    }
    return path;
}

}  // namespace ui

}  // namespace morvane
