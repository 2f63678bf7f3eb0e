// Start-up shared by the benchmarks that drive widgets: Qt's offscreen platform (unless the caller
// chose another) and a settings store in a private temporary folder, so a run never reads or
// writes the user's own preferences.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

namespace morvane::bench {

// Call before the QApplication is created; keep it alive for the whole run.
class UiBenchEnvironment {
public:
    UiBenchEnvironment() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        qputenv("XDG_CONFIG_HOME", settings_dir_.path().toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    }

private:
    QTemporaryDir settings_dir_;
};

}  // namespace morvane::bench
