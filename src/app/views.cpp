// Views, the window title, the modified flag and the home page.
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <stdexcept>

#include "app/morvane.h"
#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"

namespace {

// Parses the text of a code editor; throws the reader's message when it does not read.
morvane::json::Value parse_editor_text(const CodeEditor* editor) {
    auto result = read_json_text(editor->document_text());
    if (!result.ok()) {
        throw std::runtime_error(result.error.message());
    }
    return std::move(*result.value);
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

// The icon's shape and alpha with every visible pixel in `color`.
QIcon tinted_icon(const QString& file, const QColor& color) {
    QPixmap pixmap = QIcon(resource_path(file)).pixmap(24, 24);
    if (pixmap.isNull()) {
        return {};
    }
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

void Morvane::switch_view(const QString& view) {
    if (view == current_view) {
        return;
    }
    swap_layout_action->setEnabled(view == QLatin1String("split"));
    set_save_actions_enabled(view != QLatin1String("diagram"));

    try {
        if (view == QLatin1String("diagram")) {
            stack->setCurrentWidget(diagram_view);
        } else if (view == QLatin1String("split")) {
            const int key_width = tree->columnWidth(0);
            const int value_width = tree->columnWidth(1);
            // Setting the code pane runs the text-to-tree refresh, which refills the split tree.
            split_text->setPlainText(json_text_for_editor(data));
            split_tree->setColumnWidth(0, key_width);
            split_tree->setColumnWidth(1, value_width);
            split_tree->expandAll();
            stack->setCurrentWidget(split_widget);
        } else if (view == QLatin1String("tree")) {
            if (current_view == QLatin1String("text")) {
                data = parse_editor_text(text_editor);
            } else if (current_view == QLatin1String("split")) {
                data = parse_editor_text(split_text);
            }
            populate_tree(data);
            tree->expandAll();
            stack->setCurrentWidget(tree);
        } else if (view == QLatin1String("text")) {
            if (current_view == QLatin1String("tree")) {
                data = tree_to_dict();
            } else if (current_view == QLatin1String("split")) {
                data = parse_editor_text(split_text);
            }
            text_editor->setPlainText(json_text_for_editor(data));
            stack->setCurrentWidget(text_editor);
        } else {
            return;
        }
    } catch (const std::exception& e) {
        show_error(QStringLiteral("Failed to switch view: %1").arg(QString::fromStdString(e.what())));
        return;
    }
    current_view = view;
}

void Morvane::set_save_actions_enabled(bool enabled) {
    for (QAction* menu_action : menuBar()->actions()) {
        if (menu_action->menu() == nullptr || menu_action->text() != QLatin1String("File")) {
            continue;
        }
        for (QAction* action : menu_action->menu()->actions()) {
            if (action->text() == QLatin1String("Save") || action->text() == QLatin1String("Save As")) {
                action->setEnabled(enabled);
            }
        }
        break;
    }
}

void Morvane::set_modified(bool modified) {
    has_unsaved_changes = modified;
    update_window_title();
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
        button->setIcon(tinted_icon(file, button_color));
    }
}
