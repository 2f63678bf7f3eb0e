/*
 * Keeps the folder that file dialogs start in, read by load and updated by remember_folder_of.
 */
#include "files/start_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "ui/settings_keys.h"

namespace morvane {

namespace files {

void StartFolder::load(QSettings* settings) {
    settings_ = settings;
    const QString fallback = QDir::home().filePath(settings_keys::default_last_directory_name);
    path = settings_ != nullptr ? settings_->value(settings_keys::last_directory, fallback).toString()
                                : fallback;
}

void StartFolder::remember_folder_of(const QString& file_path) {
    path = QFileInfo(file_path).absolutePath();
    // Before load, or after load with null, the new folder is kept in memory only.
    if (settings_ != nullptr) {
        settings_->setValue(settings_keys::last_directory, path);
    }
}

}  // namespace files

}  // namespace morvane
