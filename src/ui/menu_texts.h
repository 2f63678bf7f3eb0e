// Finishing touches of a menu bar that the code building it need not repeat for every item: a
// keyboard mnemonic (Alt+letter) for each menu and item that has none, and the theme's icons for the
// common commands.
#pragma once

#include <QString>
#include <QStyle>

class QAction;
class QMenuBar;

namespace morvane {

namespace ui {

// The text of a menu entry as read aloud: without its mnemonic marker ("&&" stays one "&") and
// without a closing ellipsis.
QString plain_menu_text(const QString& text);

// Gives every menu of `bar` and every item of those menus that has no mnemonic yet one that is
// unique among its siblings: the first free initial of its capitalised words, else of its other
// words, else its first free letter.
// Entries with a mnemonic of their own keep it; the items of submenus are left as they are.
void assign_mnemonics(QMenuBar* bar);

// Sets the desktop theme's icon `theme_name` on `action`, or the style's `fallback` when the theme
// has none (QStyle::SP_CustomBase: no fallback).
void set_theme_icon(QAction* action, const QString& theme_name,
                    QStyle::StandardPixmap fallback = QStyle::SP_CustomBase);

}  // namespace ui

}  // namespace morvane
