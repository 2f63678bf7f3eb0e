// Reading and writing the user's files. Every write goes through QSaveFile, so a failed write leaves
// the old file whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace morvane {

namespace ui {

// The whole file, or nullopt with `error` set (the file's own error text).
std::optional<QByteArray> read_file_bytes(const QString& path, QString* error);

// Writes `bytes` as the whole new content of `path`. A file that is writable in a folder that is
// not (no room for the temporary copy) is written in place, as the only way to save it at all.
bool write_file_bytes(const QString& path, const char* bytes, qint64 size, QString* error);
inline bool write_file_bytes(const QString& path, const QByteArray& bytes, QString* error) {
    return write_file_bytes(path, bytes.constData(), bytes.size(), error);
}

// How a file's path reads in a menu of recent files: whole, or, when longer than 60 characters and
// made of more than three parts, its first part, "...", its folder and its file name.
QString recent_file_label(const QString& path);

}  // namespace ui

}  // namespace morvane
