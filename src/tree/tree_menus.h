// The context menus: the item menu of both trees (add, edit, delete, force delete) and the
// window's empty-area menu (new file, open file, recent files) while no file is open.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QTreeWidget;
class QWidget;

namespace morvane {

class TreeEditing;

// The file commands the empty-area menu offers, handed over by the window.
struct EmptyAreaCommands {
    std::function<bool()> file_open;  // whether a file is open (the menu then does not show)
    std::function<void()> new_file;
    std::function<void()> open_file;
    std::function<QStringList()> recent_files;
    std::function<void(const QString&)> open_recent_file;
};

class TreeMenus {
public:
    // The keys of "Add" and "Edit", shown in the item menu. They carry Ctrl+Shift: a plain letter
    // typed in a tree jumps to a key that starts with it.
    static constexpr const char* kAddKey = "Ctrl+Shift+A";
    static constexpr const char* kEditKey = "Ctrl+Shift+E";

    TreeMenus(TreeEditing& editing, EmptyAreaCommands commands)
        : editing_(editing), commands_(std::move(commands)) {}

    // Shows the item menu of `tree` (absent: the main tree) at `position` in its viewport.
    void show_context_menu(const QPoint& position, QTreeWidget* tree = nullptr);
    // Shows the empty-area menu at `position` in `area` (the central widget).
    void show_empty_context_menu(const QPoint& position, QWidget* area);

    // The menus themselves, for showing and for tests; the caller owns them. The empty-area menu
    // is nullptr when a file is open.
    QMenu* make_item_menu(const QPoint& position, QTreeWidget* tree);
    QMenu* make_empty_area_menu();

private:
    TreeEditing& editing_;
    EmptyAreaCommands commands_;
};

}  // namespace morvane
