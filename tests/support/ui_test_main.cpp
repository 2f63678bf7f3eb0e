// Entry point of every widget test executable: a QApplication on the offscreen platform (unless the
// caller chose another) and a settings store in a private temporary folder, so tests never touch
// the user's own preferences.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir settings_dir;
    qputenv("XDG_CONFIG_HOME", settings_dir.path().toUtf8());
    // Recovery copies of the documents the tests edit stay in the same private folder.
    qputenv("XDG_DATA_HOME", (settings_dir.path() + QStringLiteral("/data")).toUtf8());
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
