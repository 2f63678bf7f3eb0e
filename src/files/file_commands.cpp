// New, open, save, save as, close and revert.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

#include "app/morvane.h"
#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "json/reader.h"
#include "json/writer.h"
#include "settings/settings_keys.h"

namespace {

const QString kJsonFilters = QStringLiteral("JSON files (*.json);;All files (*.*)");

// Reads a whole file as UTF-8 JSON. Returns the reader's result; `io_error` is set instead when the
// file cannot be read or is not UTF-8.
morvane::json::ParseResult read_json_file(const QString& path, QString* io_error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *io_error = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *io_error = file.errorString();
        return {};
    }
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!morvane::json::is_valid_utf8(view)) {
        *io_error = QStringLiteral("'%1' is not valid UTF-8 text").arg(QFileInfo(path).fileName());
        return {};
    }
    return morvane::json::parse(view);
}

}  // namespace

bool Morvane::write_document_file(const QString& path, bool compact, QString* error) {
    const std::string text = morvane::json::write(
        data, {compact ? morvane::json::Layout::Compact : morvane::json::Layout::Beautified});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool Morvane::take_document_from_current_view(QString* error) {
    if (current_view == QLatin1String("tree")) {
        data = tree_to_dict();
        return true;
    }
    const CodeEditor* editor = current_view == QLatin1String("split") ? split_text : text_editor;
    auto result = read_json_text(editor->document_text());
    if (!result.ok()) {
        *error = QString::fromStdString(result.error.message());
        return false;
    }
    data = std::move(*result.value);
    return true;
}

void Morvane::remember_directory_of(const QString& file_path) {
    last_directory = QFileInfo(file_path).absolutePath();
    settings->setValue(settings_keys::last_directory, last_directory);
}

bool Morvane::ask_to_save_changes() {
    if (!has_unsaved_changes) {
        return true;
    }
    const auto answer = QMessageBox::question(this, QStringLiteral("Unsaved Changes"),
                                              QStringLiteral("Do you want to save your changes?"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) {
        return false;
    }
    if (answer == QMessageBox::Yes) {
        save_file();
    }
    return true;
}

void Morvane::show_document_in_split_view() {
    split_view_action->setChecked(true);
    // Setting the code pane runs the text-to-tree refresh, which fills the split tree from the text.
    split_text->setPlainText(json_text_for_editor(data));
    split_tree->expandAll();
    stack->setCurrentWidget(split_widget);
}

void Morvane::enable_document(bool open) {
    set_document_actions_enabled(open);
    if (open) {
        // The diagram view disables saving; a document shown in the split view can be saved again.
        set_save_actions_enabled(true);
    }
}

void Morvane::new_file() {
    if (!ask_to_save_changes()) {
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Create New File"),
        QDir(last_directory).filePath(QStringLiteral("untitled.json")), kJsonFilters);
    if (path.isEmpty()) {
        return;
    }
    remember_directory_of(path);
    try {
        data = morvane::json::Value(morvane::json::Object{});
        QString error;
        if (!write_document_file(path, true, &error)) {
            show_error(QStringLiteral("Failed to create new file: %1").arg(error));
            return;
        }
        current_filename = path;
        switch_view(QStringLiteral("split"));
        show_document_in_split_view();
        set_modified(false);
        current_view = QStringLiteral("split");
        enable_document(true);
    } catch (const std::exception& e) {
        show_error(QStringLiteral("Failed to create new file: %1").arg(QString::fromStdString(e.what())));
    }
}

void Morvane::open_file() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select file"), last_directory,
        QStringLiteral(
            "JSON files (*.json);;Convert to JSON file (*.xml *.yml *.yaml *.csv);;All files (*.*)"));
    if (path.isEmpty()) {
        return;
    }
    remember_directory_of(path);
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot).toLower() : QString();
    static const QStringList convertible = {QStringLiteral(".xml"), QStringLiteral(".yml"),
                                            QStringLiteral(".yaml"), QStringLiteral(".csv")};
    if (convertible.contains(extension)) {
        const QString ext = extension.mid(1).toUpper();
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Convert File"),
            QStringLiteral("This is a %1 file. Would you like to convert it to JSON?").arg(ext),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return;
        }
        show_error(
            QStringLiteral("Failed to convert file: %1 import is not available in this version").arg(ext));
        return;
    }
    _open_file(path);
}

void Morvane::_open_file(const QString& path) {
    QString io_error;
    auto result = read_json_file(path, &io_error);
    if (!io_error.isEmpty()) {
        show_error(QStringLiteral("Error opening file: %1").arg(io_error));
        return;
    }
    if (!result.ok()) {
        show_error(QStringLiteral("Invalid JSON format."));
        return;
    }
    data = std::move(*result.value);
    show_document_in_split_view();
    current_view = QStringLiteral("split");
    current_filename = path;
    set_modified(false);
    enable_document(true);
}

void Morvane::save_file() {
    if (!current_filename) {
        save_file_as();
        return;
    }
    if (!document_open()) {
        return;
    }
    QString error;
    if (!take_document_from_current_view(&error)) {
        show_error(QStringLiteral("Saving failed: %1").arg(error));
        return;
    }
    QString mode = QStringLiteral("minify");
    if (current_view == QLatin1String("text")) {
        mode = text_editor->current_mode;
    } else if (current_view == QLatin1String("split")) {
        mode = split_text->current_mode;
    }
    if (!write_document_file(*current_filename, mode == QLatin1String("minify"), &error)) {
        show_error(QStringLiteral("Saving failed: %1").arg(error));
        return;
    }
    set_modified(false);
}

void Morvane::save_file_as() {
    if (!document_open()) {
        return;
    }
    const QString proposed = current_filename
                                 ? current_filename->mid(current_filename->lastIndexOf(QLatin1Char('/')) + 1)
                                 : QStringLiteral("untitled.json");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as"),
                                                      QDir(last_directory).filePath(proposed), kJsonFilters);
    if (path.isEmpty()) {
        return;
    }
    remember_directory_of(path);
    QString error;
    if (!take_document_from_current_view(&error) || !write_document_file(path, false, &error)) {
        show_error(QStringLiteral("Saving failed: %1").arg(error));
        return;
    }
    current_filename = path;
    set_modified(false);
}

void Morvane::close_file() {
    if (!ask_to_save_changes()) {
        return;
    }
    current_filename.reset();
    data = morvane::json::Value(morvane::json::Object{});
    tree->clear();
    text_editor->clear();
    set_modified(false);

    // From the first close on, the home page offers only the update button.
    for (QPushButton* button : {new_file_button, open_file_button, recent_files_button}) {
        button->hide();
    }
    update_button->setVisible(has_update);
    buttons_widget->setVisible(true);

    stack->setCurrentWidget(home_widget);
    update_window_title();
    enable_document(false);
}

void Morvane::revert_file() {
    if (!current_filename) {
        return;
    }
    if (has_unsaved_changes) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Revert File"),
            QStringLiteral("Are you sure you want to revert the file to its last saved state?\n"
                           "All unsaved changes will be lost."),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return;
        }
    }
    QString io_error;
    auto result = read_json_file(*current_filename, &io_error);
    if (!io_error.isEmpty()) {
        show_error(QStringLiteral("Failed to revert file: %1").arg(io_error));
        return;
    }
    if (!result.ok()) {
        show_error(
            QStringLiteral("Failed to revert file: %1").arg(QString::fromStdString(result.error.message())));
        return;
    }
    data = std::move(*result.value);
    if (current_view == QLatin1String("tree")) {
        populate_tree(data);
        expand_all_items();
        stack->setCurrentWidget(tree);
    } else if (current_view == QLatin1String("text")) {
        text_editor->setPlainText(json_text_for_editor(data));
        stack->setCurrentWidget(text_editor);
    } else if (current_view == QLatin1String("diagram")) {
        // The diagram stays the current page; entering another view takes the reverted `data`.
        stack->setCurrentWidget(diagram_view);
    } else {
        split_text->setPlainText(json_text_for_editor(data));
        split_tree->expandAll();
        stack->setCurrentWidget(split_widget);
    }
    set_modified(false);
}

bool Morvane::document_open() const {
    return stack->currentWidget() != home_widget;
}
