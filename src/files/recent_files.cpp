/*
 * Keeps the recent files list in step with the settings and builds the menus that show it. Changes
 * through add, forget and ask_and_clear alter the list, store it and then emit changed; drop_all
 * leaves out the storing. load must come before those three, since store writes through the
 * pointer it sets. The free functions hold no state and work on the lists and callbacks passed to
 * them.
 */
#include "files/recent_files.h"

#include "ui/settings_keys.h"
#include "ui/user_file.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

namespace morvane {

namespace files {

// Removing before prepending keeps the path unique. With max 3, adding c to a, b, c gives c, a, b,
// and adding d to that gives d, c, a. Paths are compared as plain strings, so two spellings of one
// file are two entries; max must not be negative.
QStringList with_recent_file(QStringList list, const QString& path, int max) {
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > max) {
        list.removeLast();
    }
    return list;
}

void fill_recent_menu(QMenu* menu, const QStringList& paths, const std::function<void(const QString&)>& open,
                      const std::function<void()>& clear) {
    menu->clear();
    menu->setEnabled(!paths.isEmpty());
    if (paths.isEmpty()) {
        menu->addAction(QStringLiteral("No Recent Files"))->setEnabled(false);
        return;
    }
    for (const QString& path : paths) {
        // A missing file is only left out of the menu; it stays in the list and shows again once
        // it is back.
        if (!QFileInfo::exists(path)) {
            continue;
        }
        QAction* action = menu->addAction(morvane::ui::recent_file_label(path));
        action->setToolTip(path);
        action->setData(path);
        // The lambda copies the callback and the path, because the caller's references may be gone
        // when the entry is chosen.
        QObject::connect(action, &QAction::triggered, menu, [open, path] { open(path); });
    }
    menu->addSeparator();
    QAction* clear_action = menu->addAction(QStringLiteral("Clear History"));
    QObject::connect(clear_action, &QAction::triggered, menu, [clear] { clear(); });
}

void show_recent_popup(QWidget* button, const QStringList& paths,
                       const std::function<void(const QString&)>& open) {
    if (paths.isEmpty()) {
        QMessageBox::information(button->window(), QStringLiteral("Recent Files"),
                                 QStringLiteral("No recent files found"));
        return;
    }
    QMenu popup(button);
    popup.setObjectName(QStringLiteral("recent_files_popup"));
    for (const QString& path : paths) {
        if (QFileInfo::exists(path)) {
            popup.addAction(QFileInfo(path).fileName())->setData(path);
        }
    }
    // The entry runs after the popup has closed, so that an open that asks a question does not
    // stack its dialog on a menu.
    QAction* picked = popup.exec(button->mapToGlobal(button->rect().bottomLeft()));
    // Null means the popup was dismissed without a choice.
    if (picked != nullptr) {
        open(picked->data().toString());
    }
}

bool is_json_file_name(const QString& path) {
    return path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
}

std::optional<QString> dragged_json_file(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1) {
        return std::nullopt;
    }
    // Empty for a URL that is not a local file, which the next check refuses.
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty() || !is_json_file_name(path) || QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    return path;
}

void RecentFiles::load(QSettings* settings) {
    // The pointer is kept, not owned, so the settings must outlive their use here. A stored list
    // longer than max stays so until the next add.
    settings_ = settings;
    list = settings_->value(settings_keys::recent_files, QStringList{}).toStringList();
}

void RecentFiles::store() {
    settings_->setValue(settings_keys::recent_files, list);
}

void RecentFiles::add(const QString& path) {
    list = with_recent_file(list, path, max);
    // Stored before the signal, so a slot that reads the settings finds the new list.
    store();
    emit changed();
}

void RecentFiles::forget(const QString& path) {
    list.removeAll(path);
    store();
    emit changed();
}

void RecentFiles::ask_and_clear(QWidget* dialog_parent) {
    const auto answer =
        QMessageBox::question(dialog_parent, QStringLiteral("Clear Recent Files"),
                              QStringLiteral("Are you sure you want to clear the recent files list?"),
                              QMessageBox::Yes | QMessageBox::No);
    // Closing the box without answering also keeps the list.
    if (answer != QMessageBox::Yes) {
        return;
    }
    list.clear();
    store();
    emit changed();
}

void RecentFiles::drop_all() {
    list.clear();
    emit changed();
}

}  // namespace files

}  // namespace morvane
