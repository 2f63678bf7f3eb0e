#include "files/file_drops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "files/file_commands.h"
#include "files/recent_files.h"
#include "views/document_views.h"

namespace morvane {

namespace files {

FileDrops::FileDrops(FileCommands& commands, const morvane::views::DocumentViews& views, bool& dragging,
                     QObject* parent)
    : QObject(parent), commands_(commands), views_(views), is_dragging_(dragging) {}

void FileDrops::light_home(bool lit) {
    if (views_.document_shown()) {
        return;
    }
    views_.pages().home->setStyleSheet(
        lit ? QStringLiteral("QWidget#home_widget { background-color: rgba(255, 255, 255, 0.1); }")
            : QString());
}

void FileDrops::enter(QDragEnterEvent* event) {
    if (!dragged_json_file(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    is_dragging_ = true;
    light_home(true);
}

void FileDrops::move(QDragMoveEvent* event) {
    if (is_dragging_) {
        event->acceptProposedAction();
    }
}

void FileDrops::leave() {
    is_dragging_ = false;
    light_home(false);
}

void FileDrops::drop(QDropEvent* event) {
    is_dragging_ = false;
    light_home(false);
    const auto path = dragged_json_file(event->mimeData());
    if (!path) {
        return;
    }
    event->acceptProposedAction();
    // A drop replaces the document like any other open: unsaved edits are asked about first. The
    // question waits until the drop has finished, so the source is not held by a modal dialog.
    // It is posted to the window that took the drop, with the window's other queued calls.
    const QString& file = *path;
    QMetaObject::invokeMethod(
        parent() != nullptr ? parent() : this,
        [this, file] {
            if (commands_.ask_to_save_changes()) {
                commands_.open_path(file);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace files

}  // namespace morvane
