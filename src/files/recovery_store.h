// Recovery copies of unsaved documents, kept in the application's data folder so that edits survive
// a crash or a killed process. Each running editor writes one file (its session); a lock file held
// while the session runs tells a live editor's copy from one left behind.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "files/disk_stamp.h"

namespace morvane {

struct RecoveryEntry {
    QString file;           // the recovery file itself
    QString document_path;  // the document's own file; empty when it had none
    QString view;           // "tree", "text", "split" or "diagram"
    QString text;           // the document's text as typed, whether it reads or not
    DiskStamp base;         // the document file as it was when last opened or saved
    QDateTime written;      // when the copy was written
};

class RecoveryStore {
public:
    // `folder` empty: "Quillmarsh/Morvane/recovery" under the user's data folder.
    explicit RecoveryStore(QString folder = QString());
    ~RecoveryStore();

    static QString default_folder();
    const QString& folder() const { return folder_; }

    // Writes this session's copy atomically (a crash mid-write leaves the previous copy whole).
    bool write(const RecoveryEntry& entry, QString* error = nullptr);
    // Removes this session's copy (after a save, a revert, a clean close).
    void remove();
    bool has_copy() const;
    QString session_file() const;

    // Copies left behind by editors that are no longer running, newest first. The copies of a
    // running editor (its lock held) are never listed. Unreadable files are skipped.
    std::vector<RecoveryEntry> leftovers() const;
    static std::optional<RecoveryEntry> read(const QString& file);
    // Removes a copy left behind, with its lock file.
    static void discard(const QString& file);

    // A recovery file larger than this is not read back (budget for input from disk).
    static constexpr qint64 max_file_size = qint64(1) << 31;

private:
    bool ensure_session();

    QString folder_;
    QString session_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace morvane
