// The window's reactions to events that come from outside its menus (a new application palette,
// closing), and three small commands: full screen, the list of commands and the about box.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/morvane.h"
#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "files/document_guard.h"
#include "ui/settings_keys.h"
#include "web/web_server_dialog.h"

namespace morvane {

namespace {

struct CommandEntry {
    const char* shortcut;
    const char* description;
};

struct CommandGroup {
    const char* title;
    std::initializer_list<CommandEntry> commands;
};

// The command list is a fixed text, written for people; it is not read off the menus.
const CommandGroup kCommandGroups[] = {
    {"File",
     {{"Ctrl+N", "New File"},
      {"Ctrl+O", "Open File"},
      {"Ctrl+Shift+O", "Open from URL"},
      {"Ctrl+Alt+O", "Open Example"},
      {"Ctrl+S", "Save"},
      {"Ctrl+Shift+S", "Save As"},
      {"Ctrl+W", "Close File"},
      {"Ctrl+,", "Settings"},
      {"Alt+F4", "Close Editor"}}},
    {"Edit",
     {{"Ctrl+Z", "Undo"},
      {"Ctrl+Y", "Redo"},
      {"Ctrl+X", "Cut"},
      {"Ctrl+C", "Copy"},
      {"Ctrl+V", "Paste"},
      {"Del", "Delete"},
      {"Ctrl+Shift+A", "Add Item"},
      {"Ctrl+Shift+E", "Edit Item"},
      {"Ctrl+F", "Find and Replace"},
      {"Ctrl+G", "Go to Path"}}},
    {"View",
     {{"Ctrl+1", "Split View"},
      {"Ctrl+2", "Tree View"},
      {"Ctrl+3", "Code View"},
      {"Ctrl+4", "Diagram View"},
      {"Ctrl+L", "Swap Split Layout"},
      {"F11", "Fullscreen"}}},
};

}  // namespace

bool Morvane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        retheme_in_place();
    }
    if (watched == this && event->type() == QEvent::WindowActivate) {
        // Another program may have changed the document's file while the window was in the back.
        QTimer::singleShot(0, this, [this] { document_guard->window_activated(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void Morvane::retheme_in_place() {
    // A new palette changes colours only. The document, its modified flag, the view shown and where
    // each pane is scrolled to all stay; nothing is read again from disk, so unsaved edits survive.
    QList<QScrollBar*> bars;
    for (QAbstractScrollArea* area : std::initializer_list<QAbstractScrollArea*>{
             text_editor, split_text, tree, split_tree, diagram_view}) {
        if (area != nullptr) {
            bars << area->verticalScrollBar() << area->horizontalScrollBar();
        }
    }
    QList<int> positions;
    for (QScrollBar* bar : bars) {
        positions << bar->value();
    }

    is_light_theme = get_system_theme();
    refresh_syntax_highlighting();
    update_home_icons();
    // The code editors' gutters and status rows read the palette when they paint; the colour
    // swatches of the trees show the value's own colour and need nothing.
    for (QWidget* w : std::initializer_list<QWidget*>{text_editor, split_text}) {
        if (w != nullptr) {
            w->update();
        }
    }
    if (diagram_view != nullptr) {
        diagram_view->viewport()->update();
    }

    for (int i = 0; i < bars.size(); ++i) {
        bars[i]->setValue(positions[i]);
    }
}

void Morvane::toggle_fullscreen() {
    // The flag decides, not the window's state: leaving full screen by other means keeps it set.
    if (is_fullscreen) {
        showNormal();
        is_fullscreen = false;
    } else {
        showFullScreen();
        is_fullscreen = true;
    }
}

void Morvane::show_all_commands() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("all_commands_dialog"));
    dialog.setWindowTitle(QStringLiteral("All Commands"));
    dialog.setMinimumWidth(400);
    auto* layout = new QVBoxLayout(&dialog);
    for (const CommandGroup& group : kCommandGroups) {
        auto* box = new QGroupBox(QString::fromLatin1(group.title), &dialog);
        auto* box_layout = new QVBoxLayout(box);
        for (const CommandEntry& command : group.commands) {
            auto* label = new QLabel(QStringLiteral("<b>%1</b> - %2")
                                         .arg(QString::fromLatin1(command.shortcut).toHtmlEscaped(),
                                              QString::fromLatin1(command.description).toHtmlEscaped()),
                                     box);
            label->setTextFormat(Qt::RichText);
            box_layout->addWidget(label);
        }
        layout->addWidget(box);
    }
    auto* close_button = new QPushButton(QStringLiteral("Close"), &dialog);
    close_button->setObjectName(QStringLiteral("close_button"));
    connect(close_button, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close_button);
    dialog.exec();
}

QString Morvane::about_text() const {
    const QString text_colour = is_light_theme ? QStringLiteral("#333") : QStringLiteral("#ccc");
    const QString footer_colour = is_light_theme ? QStringLiteral("#666") : QStringLiteral("#999");
    return QStringLiteral(
               "<h2 style='margin-bottom: 5px;'>Morvane</h2>"
               "<p style='margin: 0;'>Version %1</p>"
               "<p style='margin-top: 15px; color: %2;'>"
               "A powerful and user-friendly JSON editor with tree view support.</p>"
               "<h3 style='margin-top: 20px; margin-bottom: 5px;'>Features:</h3>"
               "<ul style='margin-top: 5px;'>"
               "<li>Tree and text view modes</li>"
               "<li>Split view with synchronized editing</li>"
               "<li>Syntax highlighting</li>"
               "<li>Drag and drop support</li>"
               "</ul>"
               "<p style='margin-top: 20px; font-size: 0.9em; color: %3;'>%4</p>")
        .arg(VERSION, text_colour, footer_colour, settings_keys::organisation);
}

void Morvane::show_about_dialog() {
    QMessageBox::about(this, QStringLiteral("About"), about_text());
}

void Morvane::stop_web_server() {
    WebServerDialog* dialog = web_dialog;
    if (dialog == nullptr || dialog->server == nullptr || !dialog->server->is_running) {
        return;
    }
    // The window closes whatever happens here.
    try {
        dialog->stop_server();
    } catch (const std::exception&) {
    }
}

}  // namespace morvane
