// Views, the window title, the modified flag and the home page.
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QSignalBlocker>
#include <stdexcept>

#include "app/morvane.h"
#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "files/document_guard.h"
#include "split/split_view_sync.h"
#include "split/tree_overlay.h"
#include "split/undo_history.h"
#include "ui/busy_cursor.h"
#include "ui/discard_items.h"
#include "ui/icon_tint.h"
#include "ui/long_work.h"
#include "ui/resources.h"

namespace morvane {

namespace {

// What the status bar says while a view is filled.
QString filling_message(ViewKind view) {
    switch (view) {
        case ViewKind::Split:
            return QStringLiteral("Filling the split view...");
        case ViewKind::Tree:
            return QStringLiteral("Filling the tree view...");
        case ViewKind::Text:
            return QStringLiteral("Filling the code view...");
        case ViewKind::Diagram:
            return QStringLiteral("Drawing the diagram...");
    }
    return QString();
}

struct HomeButton {
    QString text;
    QString icon;
};
const HomeButton kHomeButtons[] = {
    {QStringLiteral("New File"), QStringLiteral("resources/icons/home/new.png")},
    {QStringLiteral("Open File"), QStringLiteral("resources/icons/home/folder.png")},
    {QStringLiteral("Recent Files"), QStringLiteral("resources/icons/home/history.png")},
    {QStringLiteral("Update Application"), QStringLiteral("resources/icons/home/update.png")},
};

}  // namespace

void Morvane::switch_view(ViewKind view) {
    if (view == current_view) {
        return;
    }
    const morvane::ui::LongWork busy(filling_message(view));
    bool left_released = false;
    try {
        // The edits of the view being left come along, whatever the target: a code text that does
        // not read keeps the user in that view.
        QString error;
        if (!views.read(current_view, data, &error)) {
            throw std::runtime_error(error.toStdString());
        }
        // Code edits kept as text would not apply to the text the view shows next time.
        undo_history->seal_code_edits();
        // The view left gives up its content before the new one is made, so that a large document
        // is not held by both views at once.
        views.release(current_view);
        left_released = true;
        switch (view) {
            case ViewKind::Diagram:
                // Shown, and made the current view, before the drawing starts: a large drawing is
                // made in slices with the event loop running in between, and neither the view just
                // left nor a command meant for it may take an edit meanwhile.
                views.show(ViewKind::Diagram);
                current_view = ViewKind::Diagram;
                view_switched(ViewKind::Diagram);
                // The view left has been read and emptied: the event loop gets a turn here, so that
                // reading and emptying it and laying out the drawing are two waits, not one.
                QCoreApplication::processEvents();
                if (current_view != ViewKind::Diagram) {
                    return;  // another switch happened meanwhile
                }
                views.load(ViewKind::Diagram, data);
                if (current_view != ViewKind::Diagram) {
                    return;  // another switch happened while the drawing was made
                }
                break;
            case ViewKind::Split: {
                // The split tree takes the tree view's column widths.
                const int key_width = tree->columnWidth(0);
                const int value_width = tree->columnWidth(1);
                views.load(ViewKind::Split, data);
                split_tree->setColumnWidth(0, key_width);
                split_tree->setColumnWidth(1, value_width);
                break;
            }
            case ViewKind::Tree:
            case ViewKind::Text:
                views.load(view, data);
                break;
        }
    } catch (const std::exception& e) {
        if (left_released) {
            // The view that stays shows the document again.
            show_document_in_current_view();
        }
        show_error(QStringLiteral("Failed to switch view: %1").arg(QString::fromStdString(e.what())));
        // The triggered action checked itself: the view that stays is checked again.
        view_switched(current_view);
        return;
    }
    // Only a switch that happened changes the actions: a text that does not read keeps its view,
    // and Save with it.
    current_view = view;
    view_switched(view);
}

void Morvane::set_save_actions_enabled(bool enabled) {
    save_action->setEnabled(enabled);
    save_as_action->setEnabled(enabled);
}

void Morvane::set_modified(bool modified) {
    current_document.set_modified(modified);
}

void Morvane::update_window_title() {
    if (!current_filename) {
        setWindowTitle(QStringLiteral("Morvane"));
        return;
    }
    const QString name = current_filename->mid(current_filename->lastIndexOf(QLatin1Char('/')) + 1);
    setWindowTitle(QStringLiteral("Morvane - ") + name +
                   (has_unsaved_changes ? QStringLiteral("*") : QString()));
}

void Morvane::build_home_page() {
    home_widget = new QWidget();
    home_widget->setObjectName(QStringLiteral("home_widget"));
    auto* layout = new QVBoxLayout(home_widget);
    layout->setAlignment(Qt::AlignCenter);

    logo_label = new QLabel();
    logo_label->setPixmap(QPixmap(resource_path(QStringLiteral("resources/home.png")))
                              .scaled(190, 190, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    logo_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo_label);

    buttons_widget = new QWidget();
    buttons_widget->setObjectName(QStringLiteral("buttons_widget"));
    auto* buttons_layout = new QVBoxLayout(buttons_widget);
    buttons_layout->setSpacing(20);

    auto* row1 = new QHBoxLayout();
    row1->setSpacing(0);
    new_file_button = new QPushButton(kHomeButtons[0].text);
    open_file_button = new QPushButton(kHomeButtons[1].text);
    recent_files_button = new QPushButton(kHomeButtons[2].text);
    row1->addStretch();
    row1->addWidget(new_file_button);
    row1->addSpacing(10);
    row1->addWidget(open_file_button);
    row1->addSpacing(10);
    row1->addWidget(recent_files_button);
    row1->addStretch();
    for (QPushButton* b : {new_file_button, open_file_button, recent_files_button}) {
        b->setFixedSize(150, 40);
    }
    connect(new_file_button, &QPushButton::clicked, this, &Morvane::new_file);
    connect(open_file_button, &QPushButton::clicked, this, &Morvane::open_file);
    connect(recent_files_button, &QPushButton::clicked, this, &Morvane::show_recent_files);

    auto* row2 = new QHBoxLayout();
    update_button = new QPushButton(kHomeButtons[3].text);
    update_button->setFixedSize(470, 40);
    update_button->setProperty("default", true);
    update_button->setVisible(has_update);
    row2->addStretch();
    row2->addWidget(update_button);
    row2->addStretch();

    buttons_layout->addLayout(row1);
    buttons_layout->addLayout(row2);
    for (QPushButton* b : {new_file_button, open_file_button, recent_files_button, update_button}) {
        b->setIconSize(QSize(24, 24));
    }
    layout->addWidget(buttons_widget);
}

void Morvane::update_home_icons() {
    const QColor color(is_light_theme ? QStringLiteral("#000000") : QStringLiteral("#FFFFFF"));
    for (QPushButton* button : buttons_widget->findChildren<QPushButton*>()) {
        QString file;
        for (const HomeButton& b : kHomeButtons) {
            if (b.text == button->text()) {
                file = b.icon;
            }
        }
        if (file.isEmpty()) {
            continue;
        }
        QColor button_color = color;
        if (button == recent_files_button) {
            const bool has_recent = !recent_files.isEmpty();
            button->setEnabled(has_recent);
            if (!has_recent) {
                button_color = QColor(is_light_theme ? QStringLiteral("#666666") : QStringLiteral("#BBBBBB"));
                button->setStyleSheet(QStringLiteral("QPushButton:disabled { color: %1; }")
                                          .arg(button_color.name(QColor::HexRgb)));
            } else {
                button->setStyleSheet(QString());
            }
        }
        const QPixmap pixmap = tinted_pixmap(QIcon(resource_path(file)), QSize(24, 24), button_color);
        button->setIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
    }
}

}  // namespace morvane
