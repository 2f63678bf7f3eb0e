// A JSON file dropped on the window: the drag is taken only when it carries exactly one JSON file,
// the home page lights up under it, and the drop opens the file like any other open, unsaved edits
// asked about first.
#pragma once

#include <QObject>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace morvane {

class FileCommands;
namespace views {
class DocumentViews;
}

namespace files {

class FileDrops : public QObject {
public:
    // `dragging` is set while a drag the window takes is over it.
    FileDrops(FileCommands& commands, const morvane::views::DocumentViews& views, bool& dragging,
              QObject* parent = nullptr);

    void enter(QDragEnterEvent* event);
    void move(QDragMoveEvent* event);
    void leave();
    void drop(QDropEvent* event);

private:
    // The home page's look while a file is dragged over it (`lit`) or not.
    void light_home(bool lit);

    FileCommands& commands_;
    const morvane::views::DocumentViews& views_;
    bool& is_dragging_;
};

}  // namespace files

}  // namespace morvane
