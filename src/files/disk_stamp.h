// What a file looked like on disk: enough to notice that another program changed, replaced or
// removed it since the editor last read or wrote it.
#pragma once

#include <QString>
#include <QtGlobal>

namespace morvane {

struct DiskStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 mtime_ns = 0;
    quint64 inode = 0;

    static DiskStamp of(const QString& path);
    bool operator==(const DiskStamp&) const = default;
};

}  // namespace morvane
