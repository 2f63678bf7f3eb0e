/*
 * Writes and reads back the recovery copies of unsaved text. The first write creates a session
 * name and takes its lock, and later writes replace the same file. The lock is held as long as the
 * store exists, which is how leftovers, run in another editor, knows to pass over that copy. write
 * and read must agree on the layout: one JSON header line, then the raw text.
 */
#include "files/recovery_store.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <utility>

#include "ui/settings_keys.h"

namespace morvane {

namespace {

// A recovery file is one line of JSON (what the text belongs to) followed by the text itself in
// UTF-16 as the editor holds it: no conversion on the GUI thread, which for a large document costs
// more than writing the bytes.
constexpr int kFormat = 2;
// Both the search in leftovers and the lock name depend on this ending.
const QString kSuffix = QStringLiteral(".recovery");
// The header line is small; a longer first line is not one of ours.
constexpr qint64 kMaxHeader = 64 * 1024;

// Swaps the nine-character suffix: session-42-1000.recovery gives session-42-1000.lock. The name
// passed in must end in kSuffix, as the cut is made by length alone.
QString lock_path_for(const QString& file) {
    return file.left(file.size() - kSuffix.size()) + QStringLiteral(".lock");
}

}  // namespace

// An empty path or a failed stat gives the default stamp. The time is joined into one number, so 2
// seconds and 5 nanoseconds become 2000000005. The inode helps to tell a file replaced by another
// of the same size and time.
DiskStamp DiskStamp::of(const QString& path) {
    DiskStamp stamp;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return stamp;
    }
    stamp.exists = true;
    stamp.size = static_cast<qint64>(st.st_size);
    stamp.mtime_ns = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.inode = static_cast<quint64>(st.st_ino);
    return stamp;
}

RecoveryStore::RecoveryStore(QString folder)
    : folder_(folder.isEmpty() ? default_folder() : std::move(folder)) {}

// Destroying lock_ releases the session's lock but leaves the copy in place, so a copy not taken
// away by remove() first turns up in a later leftovers().
RecoveryStore::~RecoveryStore() = default;

QString RecoveryStore::default_folder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(settings_keys::organisation + QLatin1Char('/') + settings_keys::application +
                               QStringLiteral("/recovery"));
}

QString RecoveryStore::session_file() const {
    return session_.isEmpty() ? QString() : QDir(folder_).filePath(session_ + kSuffix);
}

// session_ is set only after the lock is held, so a non-empty name means this store owns the lock.
// After a failure it stays empty and the next write tries again with a fresh name.
bool RecoveryStore::ensure_session() {
    if (!session_.isEmpty()) {
        return true;
    }
    if (!QDir().mkpath(folder_)) {
        return false;
    }
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString name = QStringLiteral("session-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentMSecsSinceEpoch());
    auto lock = std::make_unique<QLockFile>(QDir(folder_).filePath(name + QStringLiteral(".lock")));
    lock->setStaleLockTime(0);  // only a dead owner makes a lock stale, never its age
    if (!lock->tryLock(0)) {
        return false;
    }
    lock_ = std::move(lock);
    session_ = name;
    return true;
}

bool RecoveryStore::write(const RecoveryEntry& entry, QString* error) {
    if (!ensure_session()) {
        if (error) {
            *error = QStringLiteral("cannot use the folder %1").arg(folder_);
        }
        return false;
    }
    // Sizes, times and inodes are stored as strings because JSON numbers are read as doubles,
    // exact only up to 2^53, about 9.0e15. A present-day time in nanoseconds is about 1.7e18 and
    // would lose its last digits.
    QJsonObject header{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("path"), entry.document_path},
        {QStringLiteral("view"), entry.view},
        {QStringLiteral("written"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("base_exists"), entry.base.exists},
        {QStringLiteral("base_size"), QString::number(entry.base.size)},
        {QStringLiteral("base_mtime_ns"), QString::number(entry.base.mtime_ns)},
        {QStringLiteral("base_inode"), QString::number(entry.base.inode)},
    };
    QSaveFile out(session_file());
    if (!out.open(QIODevice::WriteOnly)) {
        if (error) {
            *error = out.errorString();
        }
        return false;
    }
    // Set before any text is written, so the content is not readable by other users in the
    // meantime.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(QJsonDocument(header).toJson(QJsonDocument::Compact));
    out.write("\n", 1);
    // The length is in bytes: three UTF-16 units make six. The units keep this machine's byte
    // order, with no mark to tell it.
    out.write(reinterpret_cast<const char*>(entry.text.utf16()),
              entry.text.size() * qint64(sizeof(char16_t)));
    // Failed writes above are caught here, since QSaveFile remembers them and refuses to commit.
    if (!out.commit()) {
        if (error) {
            *error = out.errorString();
        }
        return false;
    }
    return true;
}

// Only the copy goes; the session and its lock remain, so the next write uses the same name.
void RecoveryStore::remove() {
    if (!session_.isEmpty()) {
        QFile::remove(session_file());
    }
}

bool RecoveryStore::has_copy() const {
    return !session_.isEmpty() && QFileInfo::exists(session_file());
}

std::optional<RecoveryEntry> RecoveryStore::read(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > max_file_size) {
        return std::nullopt;
    }
    const QByteArray header_line = in.readLine(kMaxHeader);
    // No newline means the file is cut short or the first line exceeds kMaxHeader.
    if (!header_line.endsWith('\n')) {
        return std::nullopt;
    }
    QJsonParseError parse_error;
    const QJsonDocument header = QJsonDocument::fromJson(header_line, &parse_error);
    // A header without a format reads as 0 and is refused like any other mismatch.
    if (parse_error.error != QJsonParseError::NoError || !header.isObject() ||
        header.object().value(QStringLiteral("format")).toInt() != kFormat) {
        return std::nullopt;
    }
    const QJsonObject h = header.object();
    RecoveryEntry entry;
    entry.file = file;
    entry.document_path = h.value(QStringLiteral("path")).toString();
    entry.view = h.value(QStringLiteral("view")).toString();
    entry.written = QDateTime::fromString(h.value(QStringLiteral("written")).toString(), Qt::ISODateWithMs);
    entry.base.exists = h.value(QStringLiteral("base_exists")).toBool();
    entry.base.size = h.value(QStringLiteral("base_size")).toString().toLongLong();
    entry.base.mtime_ns = h.value(QStringLiteral("base_mtime_ns")).toString().toLongLong();
    entry.base.inode = h.value(QStringLiteral("base_inode")).toString().toULongLong();
    // readLine stopped just after the newline, so what remains is the text. An odd byte count
    // cannot be whole UTF-16 units.
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    entry.text.resize(bytes.size() / 2);
    std::memcpy(entry.text.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return entry;
}

std::vector<RecoveryEntry> RecoveryStore::leftovers() const {
    std::vector<RecoveryEntry> found;
    const QDir dir(folder_);
    const QStringList names = dir.entryList({QStringLiteral("*") + kSuffix}, QDir::Files);
    for (const QString& name : names) {
        const QString file = dir.filePath(name);
        // Before the first write session_file() is empty and matches nothing.
        if (file == session_file()) {
            continue;
        }
        // A lock that cannot be taken belongs to an editor still running.
        QLockFile lock(lock_path_for(file));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0)) {
            continue;
        }
        // The lock was taken only to learn whether the owner is gone, so it is given back at once.
        lock.unlock();
        if (auto entry = read(file)) {
            found.push_back(std::move(*entry));
        }
    }
    std::sort(found.begin(), found.end(),
              [](const RecoveryEntry& a, const RecoveryEntry& b) { return a.written > b.written; });
    return found;
}

// Meant for files returned by leftovers(). Files already gone are no problem, as the results of
// both removals are ignored.
void RecoveryStore::discard(const QString& file) {
    QFile::remove(file);
    QFile::remove(lock_path_for(file));
}

}  // namespace morvane
