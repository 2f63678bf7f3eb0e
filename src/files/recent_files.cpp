#include "files/recent_files.h"

#include "ui/user_file.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

namespace morvane::files {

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
        if (!QFileInfo::exists(path)) {
            continue;
        }
        QAction* action = menu->addAction(morvane::ui::recent_file_label(path));
        action->setToolTip(path);
        action->setData(path);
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
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty() || !is_json_file_name(path) || QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace morvane::files
