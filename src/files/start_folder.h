// The folder the file dialogs start in: the folder of the file last opened, created or saved,
// kept in the settings.
#pragma once

#include <QString>

class QSettings;

namespace morvane {

namespace files {

class StartFolder {
public:
    QString path;

    // Reads the stored folder (the home folder's Desktop when none is stored); later changes are
    // stored in `settings`.
    void load(QSettings* settings);
    // The folder of `file_path` becomes the start folder.
    void remember_folder_of(const QString& file_path);

private:
    QSettings* settings_ = nullptr;
};

}  // namespace files

}  // namespace morvane
