#include "ui/resources.h"

#include <QDir>
#include <QFile>

// Outside any namespace: the resource initialiser is declared where it is used.
static void init_compiled_resources() {
    Q_INIT_RESOURCE(resources);
}

namespace morvane {

QString resource_path(const QString& relative_path) {
    static const bool initialised = (init_compiled_resources(), true);
    (void)initialised;
    QString compiled = QStringLiteral(":/") + relative_path;
    if (QFile::exists(compiled)) {
        return compiled;
    }
    return QDir::current().absoluteFilePath(relative_path);
}

}  // namespace morvane
