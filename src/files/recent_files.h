// The list of recently opened files (most recent first, no duplicates, capped), the menus that show
// it, and the check that a drag carries exactly one JSON file.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMenu;
class QMimeData;
class QSettings;
class QWidget;

namespace morvane {

namespace files {

// `list` with `path` moved (or added) to the front and cut to `max` entries.
QStringList with_recent_file(QStringList list, const QString& path, int max);

// Fills `menu` with one entry per listed file that exists now (text from recent_display_text, the
// full path as tool tip and data, triggering `open`), then a separator and "Clear History"
// (`clear`); an empty list gets the one disabled entry "No Recent Files". The menu is enabled only
// when the list is not empty.
void fill_recent_menu(QMenu* menu, const QStringList& paths, const std::function<void(const QString&)>& open,
                      const std::function<void()>& clear);

// The home page's popup under `button`: an information box when the list is empty, otherwise one
// entry per existing file (its name alone). Returns once the popup has closed.
void show_recent_popup(QWidget* button, const QStringList& paths,
                       const std::function<void(const QString&)>& open);

// True when `path` names a JSON file by its extension, in any letter case.
bool is_json_file_name(const QString& path);
// The local path of the one JSON file a drag carries, or nullopt when it carries anything else
// (no URLs, several, a folder or another kind of file).
std::optional<QString> dragged_json_file(const QMimeData* mime);

// The recent files as the settings keep them, most recent first. Every change is stored at once
// and said through changed(), which the menus and the home page follow.
class RecentFiles : public QObject {
    Q_OBJECT
public:
    explicit RecentFiles(QObject* parent = nullptr) : QObject(parent) {}

    QStringList list;
    int max = 10;

    // Reads the stored list; later changes are stored in `settings`.
    void load(QSettings* settings);
    // Moves (or adds) `path` to the front.
    void add(const QString& path);
    // Takes a path off the list (a file that has gone).
    void forget(const QString& path);
    // Asks whether to clear the list and clears it when the user agrees.
    void ask_and_clear(QWidget* dialog_parent);
    // Empties the list without storing it (the settings were reset).
    void drop_all();

signals:
    void changed();

private:
    void store();

    QSettings* settings_ = nullptr;
};

}  // namespace files

}  // namespace morvane
