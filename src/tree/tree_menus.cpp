/*
 * Builds the two context menus on the heap and shows them modally. Each show method takes
 * ownership of the menu its make method returns, blocks in exec until the menu closes and then
 * destroys it. Every connection names the menu as its context object, so it ends when the menu is
 * deleted. Item entries forward to the tree editing object or to the path copying functions, while
 * empty-area entries call the window's callbacks, any of which may be unset.
 */
#include "tree/tree_menus.h"

#include "tree/path_navigation.h"
#include "tree/tree_editing.h"
#include "ui/user_file.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <memory>

namespace morvane {

namespace {

// The shortcut is made visible explicitly because Qt hides shortcuts in context menus on some
// platforms. The menu owns the returned action.
QAction* add_entry(QMenu* menu, const QString& text, const QString& key) {
    QAction* action = menu->addAction(text);
    action->setShortcut(QKeySequence(key));
    action->setShortcutVisibleInContextMenu(true);
    return action;
}

}  // namespace

// A null `tree` means the main tree. `position` must be in viewport coordinates, because itemAt()
// reads it that way.
QMenu* TreeMenus::make_item_menu(const QPoint& position, QTreeWidget* tree) {
    if (tree == nullptr) {
        tree = editing_.main_tree();
    }
    auto* menu = new QMenu(tree);
    QPointer<QTreeWidget> guarded(tree);
    // The handlers capture this pointer instead of `this`, so they depend on the editing object
    // outliving the menu, not on this TreeMenus.
    TreeEditing* editing = &editing_;
    QTreeWidgetItem* item = tree->itemAt(position);
    // A click below the last row hits no item, so only "Add" is offered. The tree is passed along
    // with the null item because there is no item to find it from.
    if (item == nullptr) {
        QObject::connect(add_entry(menu, QStringLiteral("Add"), QString::fromLatin1(kAddKey)),
                         &QAction::triggered, menu, [editing, guarded] {
                             if (guarded) {
                                 editing->add_item_dialog(nullptr, guarded);
                             }
                         });
        return menu;
    }
    // The menu is modal: nothing can take the item away while it is open. Its tree may go with
    // the window, which the guard notices.
    const auto alive = [guarded] { return !guarded.isNull(); };
    QObject::connect(add_entry(menu, QStringLiteral("Add"), QString::fromLatin1(kAddKey)),
                     &QAction::triggered, menu, [editing, item, alive] {
                         if (alive()) {
                             editing->add_item_dialog(item);
                         }
                     });
    menu->addSeparator();
    QObject::connect(add_entry(menu, QStringLiteral("Edit"), QString::fromLatin1(kEditKey)),
                     &QAction::triggered, menu, [editing, item, alive] {
                         if (alive()) {
                             editing->edit_item_dialog(item);
                         }
                     });
    menu->addSeparator();
    QObject::connect(add_entry(menu, QStringLiteral("Delete"), QStringLiteral("Del")), &QAction::triggered,
                     menu, [editing, item, alive] {
                         if (alive()) {
                             editing->delete_item(item);
                         }
                     });
    // Unlike "Delete", this hands over the tree and not the clicked item, so the editing object
    // decides which items go.
    QObject::connect(add_entry(menu, QStringLiteral("Force Delete"), QStringLiteral("Shift+Del")),
                     &QAction::triggered, menu, [editing, guarded] {
                         if (guarded) {
                             editing->force_delete_items(guarded);
                         }
                     });
    menu->addSeparator();
    QMenu* copy_path = menu->addMenu(QStringLiteral("Copy Path"));
    QObject::connect(copy_path->addAction(QStringLiteral("JSONPath")), &QAction::triggered, menu,
                     [item, alive] {
                         if (alive()) {
                             morvane::tree::copy_json_path(item);
                         }
                     });
    QObject::connect(copy_path->addAction(QStringLiteral("JSON Pointer")), &QAction::triggered, menu,
                     [item, alive] {
                         if (alive()) {
                             morvane::tree::copy_json_pointer(item);
                         }
                     });
    return menu;
}

// The viewport does the mapping because `position` is relative to it; mapping from the tree itself
// would ignore the header and frame.
void TreeMenus::show_context_menu(const QPoint& position, QTreeWidget* tree) {
    if (tree == nullptr) {
        tree = editing_.main_tree();
    }
    std::unique_ptr<QMenu> menu(make_item_menu(position, tree));
    menu->exec(tree->viewport()->mapToGlobal(position));
}

// An unset file_open counts as no file being open. The menu has no parent, so the caller must
// delete it, and its handlers capture `this`, so this object must outlive it.
QMenu* TreeMenus::make_empty_area_menu() {
    if (commands_.file_open && commands_.file_open()) {
        return nullptr;
    }
    auto* menu = new QMenu();
    QObject::connect(menu->addAction(QStringLiteral("New File")), &QAction::triggered, menu, [this] {
        if (commands_.new_file) {
            commands_.new_file();
        }
    });
    QObject::connect(menu->addAction(QStringLiteral("Open File")), &QAction::triggered, menu, [this] {
        if (commands_.open_file) {
            commands_.open_file();
        }
    });
    // The list is read once, while the menu is being built; without the callback it is empty and
    // no submenu appears.
    const QStringList recent = commands_.recent_files ? commands_.recent_files() : QStringList();
    if (!recent.isEmpty()) {
        QMenu* sub = menu->addMenu(QStringLiteral("Recent Files"));
        for (const QString& path : recent) {
            // Files that no longer exist are left out.
            if (!QFileInfo::exists(path)) {
                continue;
            }
            QAction* action = sub->addAction(morvane::ui::recent_file_label(path));
            action->setToolTip(path);
            // The path is captured by value because the list it comes from is gone by the time an
            // entry is clicked.
            QObject::connect(action, &QAction::triggered, menu, [this, path] {
                if (commands_.open_recent_file) {
                    commands_.open_recent_file(path);
                }
            });
        }
    }
    return menu;
}

// Without an `area`, `position` is taken as global already. A null menu means a file is open, and
// nothing is shown.
void TreeMenus::show_empty_context_menu(const QPoint& position, QWidget* area) {
    std::unique_ptr<QMenu> menu(make_empty_area_menu());
    if (!menu) {
        return;
    }
    menu->exec(area != nullptr ? area->mapToGlobal(position) : position);
}

}  // namespace morvane
