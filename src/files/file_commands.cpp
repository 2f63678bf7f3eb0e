/*
 * Carries one JSON document between files on disk and the view that shows it. Opening parses a
 * file into document_.value and shows it in the split view; the URL, example and conversion
 * commands first write a JSON file and then hand its path to open_path, so the document they show
 * has been read back from disk. Saving goes the other way: the current view is read into
 * document_.value, the value is written, and the modified flag is cleared and file_synced emitted
 * once the write has succeeded. Commands such as new_file, open_file and open_from_url call
 * ask_to_save_changes before anything else, because open_path itself replaces the document without
 * asking.
 */
#include "files/file_commands.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include "editor/code_editor.h"
#include "files/examples.h"
#include "files/examples_dialog.h"
#include "files/open_url_dialog.h"
#include "files/recent_files.h"
#include "files/start_folder.h"
#include "formats/convert.h"
#include "json/reader.h"
#include "json/writer.h"
#include "ui/document.h"
#include "ui/document_host.h"
#include "ui/json_text.h"
#include "ui/long_work.h"
#include "ui/user_file.h"
#include "views/document_views.h"

namespace morvane {

namespace {

const QString kJsonFilters = QStringLiteral("JSON files (*.json);;All files (*.*)");

// "{what} {file name}...", for the status bar while a file is worked on.
QString file_work(const QString& what, const QString& path) {
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%1" is shown as it is. "Saving" with "/a/b.json" gives "Saving b.json...".
    return QStringLiteral("%1 %2...").arg(what, QFileInfo(path).fileName());
}

// Reads a whole file as UTF-8 JSON. Returns the reader's result; `io_error` is set instead when the
// file cannot be read or is not UTF-8.
morvane::json::ParseResult read_json_file(const QString& path, QString* io_error,
                                          QByteArray* text = nullptr) {
    const auto bytes = morvane::ui::read_file_bytes(path, io_error);
    if (!bytes) {
        return {};
    }
    // Copied before the text is checked or parsed, so that open_path still has the bytes to hand
    // to open_broken_file when the parse fails.
    if (text) {
        *text = *bytes;
    }
    const std::string_view view(bytes->constData(), static_cast<std::size_t>(bytes->size()));
    // An encoding failure goes into io_error and not into the parse result. Callers therefore
    // report it in a plain error box, and open_path does not offer the file as broken JSON.
    if (!morvane::json::is_valid_utf8(view)) {
        *io_error = QStringLiteral("'%1' is not valid UTF-8 text").arg(QFileInfo(path).fileName());
        return {};
    }
    return morvane::json::parse(view);
}

// Builds the whole text in memory before the file is written. False means that the write failed,
// with the reason in `error`.
bool write_value(const QString& path, const morvane::json::Value& value, bool compact, QString* error) {
    const std::string text = morvane::json::write(
        value, {compact ? morvane::json::Layout::Compact : morvane::json::Layout::Beautified});
    return morvane::ui::write_file_bytes(path, text.data(), static_cast<qint64>(text.size()), error);
}

}  // namespace

// The five collaborators are kept as references, so they must outlive this object.
FileCommands::FileCommands(DocumentHost& host, morvane::ui::Document& document,
                           morvane::views::DocumentViews& views, morvane::files::RecentFiles& recent,
                           morvane::files::StartFolder& start_folder, QObject* parent)
    : QObject(parent),
      host_(host),
      document_(document),
      views_(views),
      recent_(recent),
      start_folder_(start_folder) {}

// Writes document_.value as it stands, without looking at the view: call
// take_document_from_current_view first when the user's latest edits must be in the file. The
// document's path and modified flag are left for the caller to update.
bool FileCommands::write_document_file(const QString& path, bool compact, QString* error) {
    return write_value(path, document_.value, compact, error);
}

bool FileCommands::take_document_from_current_view(QString* error) {
    return views_.read(views_.current, document_.value, error);
}

bool FileCommands::ask_to_save_changes() {
    return ask_to_save_changes(QStringLiteral("Do you want to save your changes?"));
}

bool FileCommands::ask_to_save_changes(const QString& question) {
    // With nothing to lose, the caller goes on without a question.
    if (!document_.modified) {
        return true;
    }
    const auto answer =
        QMessageBox::question(host_.dialog_parent(), QStringLiteral("Unsaved Changes"), question,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) {
        return false;
    }
    if (answer == QMessageBox::Yes) {
        // save_file returns nothing, so the modified flag carries the outcome. It is still set
        // when the write failed, when confirm_overwrite refused or when Save As was cancelled.
        save_file();
        // A failed save, or a cancelled Save As, keeps the document and its edits open.
        return !document_.modified;
    }
    // The answer was No. The edits are still in place and still marked as modified, so they
    // survive if the user then cancels the command's own file dialog.
    return true;
}

void FileCommands::new_file() {
    if (!ask_to_save_changes()) {
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        host_.dialog_parent(), QStringLiteral("Create New File"),
        QDir(start_folder_.path).filePath(QStringLiteral("untitled.json")), kJsonFilters);
    if (path.isEmpty()) {
        return;
    }
    start_folder_.remember_folder_of(path);
    try {
        // The new document replaces the old one only once its file is written.
        morvane::json::Value empty(morvane::json::Object{});
        QString error;
        if (!write_value(path, empty, true, &error)) {
            host_.show_error(QStringLiteral("Failed to create new file: %1").arg(error));
            return;
        }
        // `empty` is moved from here, so the view below is filled from document_.value.
        document_.open(std::move(empty), path);
        views_.show_document(ViewKind::Split, document_.value);
        recent_.add(path);
        emit file_synced();
    } catch (const std::exception& e) {
        host_.show_error(
            QStringLiteral("Failed to create new file: %1").arg(QString::fromStdString(e.what())));
    }
}

void FileCommands::open_file() {
    if (!ask_to_save_changes()) {
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        host_.dialog_parent(), QStringLiteral("Select file"), start_folder_.path,
        QStringLiteral(
            "JSON files (*.json);;Convert to JSON file (*.xml *.yml *.yaml *.csv);;All files (*.*)"));
    if (path.isEmpty()) {
        return;
    }
    start_folder_.remember_folder_of(path);
    open_given_path(path);
}

// Asks nothing about unsaved edits; open_file and open_given_files do that before they call it,
// and any other caller must do the same. A convertible file is either converted or, on No, not
// opened at all: it never falls through to open_path.
void FileCommands::open_given_path(const QString& path) {
    const QString extension = morvane::formats::conversion_extension(path);
    if (morvane::formats::is_convertible_extension(extension)) {
        // Drops the leading dot for the question: ".yml" becomes "YML".
        const QString ext = extension.mid(1).toUpper();
        const auto answer = QMessageBox::question(
            host_.dialog_parent(), QStringLiteral("Convert File"),
            QStringLiteral("This is a %1 file. Would you like to convert it to JSON?").arg(ext),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            convert_and_open(path, extension);
        }
        return;
    }
    open_path(path);
}

void FileCommands::convert_and_open(const QString& path, const QString& extension) {
    const auto fail = [this](const QString& error) {
        host_.show_error(QStringLiteral("Failed to convert file: %1").arg(error));
    };
    // Declared outside the block so that the busy notice ends with the block, before an error box
    // or the file dialog appears, while the result lives on.
    morvane::formats::Converted converted;
    {
        const morvane::ui::LongWork busy(file_work(QStringLiteral("Converting"), path));
        converted = morvane::formats::convert_to_json(path, extension);
    }
    if (!converted.ok()) {
        fail(QString::fromStdString(converted.error));
        return;
    }
    const QString target = QFileDialog::getSaveFileName(
        host_.dialog_parent(), QStringLiteral("Save JSON file"), morvane::formats::json_path_for(path),
        QStringLiteral("JSON files (*.json)"));
    if (target.isEmpty()) {
        return;
    }
    std::optional<std::string> written;
    {
        const morvane::ui::LongWork busy(file_work(QStringLiteral("Saving"), target));
        written = morvane::formats::write_json_file(target, *converted.value);
    }
    // The optional holds an error text, so having a value means that the write failed and being
    // empty means success.
    if (const auto& error = written) {
        fail(QString::fromStdString(*error));
        return;
    }
    open_path(target);
}

// Replaces the document without asking about unsaved edits, which is the caller's duty. The
// document, the view and the recent list change only after the file has been read and parsed, so a
// failure leaves the open document as it was.
void FileCommands::open_path(const QString& path) {
    morvane::ui::LongWork busy(file_work(QStringLiteral("Opening"), path));
    QString io_error;
    QByteArray text;
    auto result = read_json_file(path, &io_error, &text);
    // Tested before result.ok(), because read_json_file returns a default result when it sets
    // io_error, and that result says nothing about the text.
    if (!io_error.isEmpty()) {
        busy.end();
        host_.show_error(QStringLiteral("Error opening file: %1").arg(io_error));
        return;
    }
    if (!result.ok()) {
        // LongWork is ended by hand before a dialog opens; otherwise it would last until the
        // function returns, after the user has answered.
        busy.end();
        open_broken_file(path, text, QString::fromStdString(result.error.message()));
        return;
    }
    document_.open(std::move(*result.value), path);
    views_.show_document(ViewKind::Split, document_.value);
    recent_.add(path);
    emit file_synced();
}

void FileCommands::open_recent_file(const QString& path) {
    // Checked before the unsaved-changes question, so the user is not asked to save for a file
    // that cannot be opened.
    if (!QFileInfo::exists(path)) {
        QMessageBox::warning(host_.dialog_parent(), QStringLiteral("File Not Found"),
                             QStringLiteral("The file %1 no longer exists.").arg(path));
        recent_.forget(path);
        return;
    }
    if (!ask_to_save_changes(
            QStringLiteral("Do you want to save your changes before opening another file?"))) {
        return;
    }
    open_path(path);
}

void FileCommands::open_from_url(bool is_light_theme) {
    if (!ask_to_save_changes()) {
        return;
    }
    OpenUrlDialog dialog(is_light_theme, host_.dialog_parent());
    // A fetched document that is just null counts as nothing loaded, and no file is asked for.
    if (dialog.exec() != QDialog::Accepted || !dialog.loaded_value() || dialog.loaded_value()->is_null()) {
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        host_.dialog_parent(), QStringLiteral("Save URL Content As"),
        QDir(start_folder_.path).filePath(QStringLiteral("untitled.json")), kJsonFilters);
    if (path.isEmpty()) {
        return;
    }
    QString error;
    bool written = false;
    {
        const morvane::ui::LongWork busy(file_work(QStringLiteral("Saving"), path));
        // The value still belongs to the dialog, which therefore has to stay alive until the write
        // is done. False selects the beautified layout.
        written = write_value(path, *dialog.loaded_value(), false, &error);
    }
    if (!written) {
        host_.show_error(QStringLiteral("Failed to save file: %1").arg(error));
        return;
    }
    // The folder is remembered only after the write has succeeded; new_file and save_file_as
    // remember it as soon as it is picked.
    start_folder_.remember_folder_of(path);
    open_path(path);
}

void FileCommands::show_examples_dialog(bool is_light_theme) {
    if (!ask_to_save_changes()) {
        return;
    }
    ExamplesDialog dialog(is_light_theme, host_.dialog_parent());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const auto& examples = morvane::files::builtin_examples();
    const int index = dialog.tabs->currentIndex();
    // The tab index doubles as the index into the examples, so the dialog's tabs must keep the
    // order of builtin_examples. currentIndex() is -1 when there is no tab, which the first test
    // catches.
    if (index < 0 || index >= static_cast<int>(examples.size())) {
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        host_.dialog_parent(), QStringLiteral("Save Example As"),
        QDir(start_folder_.path).filePath(QStringLiteral("untitled.json")), kJsonFilters);
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!write_value(path, examples[static_cast<std::size_t>(index)].document, false, &error)) {
        host_.show_error(QStringLiteral("Failed to create file: %1").arg(error));
        return;
    }
    start_folder_.remember_folder_of(path);
    open_path(path);
}

void FileCommands::save_file() {
    const std::optional<QString> file = document_.path;
    if (!file) {
        save_file_as();
        return;
    }
    if (!views_.document_shown()) {
        return;
    }
    // The hook is optional: when none is set, Save overwrites without asking. save_quietly does
    // not consult it, so the question belongs to this command alone.
    if (confirm_overwrite && !confirm_overwrite()) {
        return;
    }
    morvane::ui::LongWork busy(file_work(QStringLiteral("Saving"), *file));
    QString error;
    if (!save_quietly(&error)) {
        busy.end();
        host_.show_error(QStringLiteral("Saving failed: %1").arg(error));
    }
}

bool FileCommands::save_quietly(QString* error) {
    const std::optional<QString> file = document_.path;
    if (!file || !views_.document_shown()) {
        *error = QStringLiteral("no file to save to");
        return false;
    }
    // The view is read before the file is touched, so text that does not parse leaves the file on
    // disk unchanged.
    if (!take_document_from_current_view(error)) {
        return false;
    }
    // The file follows the code editor's format mode: Minify writes compact text, any other mode
    // beautified text. A view without a code editor keeps the default, compact.
    bool compact = true;
    if (const CodeEditor* editor = views_.code_editor_of(views_.current)) {
        compact = editor->format_mode() == morvane::editor::FormatMode::Minify;
    }
    if (!write_document_file(*file, compact, error)) {
        return false;
    }
    // Cleared before the signal, so that listeners of file_synced already see an unmodified
    // document.
    document_.set_modified(false);
    emit file_synced();
    return true;
}

void FileCommands::save_file_as() {
    if (!views_.document_shown()) {
        return;
    }
    const std::optional<QString> file = document_.path;
    const QString proposed =
        file ? file->mid(file->lastIndexOf(QLatin1Char('/')) + 1) : QStringLiteral("untitled.json");
    const QString path =
        QFileDialog::getSaveFileName(host_.dialog_parent(), QStringLiteral("Save as"),
                                     QDir(start_folder_.path).filePath(proposed), kJsonFilters);
    if (path.isEmpty()) {
        return;
    }
    start_folder_.remember_folder_of(path);
    morvane::ui::LongWork busy(file_work(QStringLiteral("Saving"), path));
    QString error;
    // The order matters: the || stops at a view that does not read, so nothing is written. Save As
    // writes beautified text whatever the editor's format mode is.
    if (!take_document_from_current_view(&error) || !write_document_file(path, false, &error)) {
        busy.end();
        host_.show_error(QStringLiteral("Saving failed: %1").arg(error));
        return;
    }
    // The document takes its new path only after the write, so a failed Save As leaves it tied to
    // its former file.
    document_.path = path;
    document_.set_modified(false);
    emit file_synced();
}

void FileCommands::close_file() {
    if (!ask_to_save_changes()) {
        return;
    }
    const morvane::ui::LongWork busy(QStringLiteral("Closing the document..."));
    document_.close();
}

void FileCommands::revert_file() {
    const std::optional<QString> file = document_.path;
    if (!file) {
        return;
    }
    // Without unsaved edits there is nothing to confirm, and the file is simply read again.
    if (document_.modified) {
        const auto answer = QMessageBox::question(
            host_.dialog_parent(), QStringLiteral("Revert File"),
            QStringLiteral("Are you sure you want to revert the file to its last saved state?\n"
                           "All unsaved changes will be lost."),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return;
        }
    }
    read_file_again(QStringLiteral("Failed to revert file: %1"));
}

bool FileCommands::reload_file() {
    // The path is tested first because read_file_again dereferences it. Without a file the result
    // is false and no error is shown.
    return document_.path && read_file_again(QStringLiteral("Failed to reload file: %1"));
}

// Needs document_.path to be set, and `failure` to contain %1, which receives the reason. On
// failure the document and its edits stay as they were.
bool FileCommands::read_file_again(const QString& failure) {
    const std::optional<QString> file = document_.path;
    morvane::ui::LongWork busy(file_work(QStringLiteral("Reading"), *file));
    QString io_error;
    auto result = read_json_file(*file, &io_error);
    if (!io_error.isEmpty()) {
        busy.end();
        host_.show_error(failure.arg(io_error));
        return false;
    }
    if (!result.ok()) {
        busy.end();
        host_.show_error(failure.arg(QString::fromStdString(result.error.message())));
        return false;
    }
    document_.replace(std::move(*result.value));
    // Loads the new value into the view the user is in, where open_path would switch to the split
    // view. The modified flag is cleared after both the replacement and the load, so it is false
    // when file_synced goes out.
    views_.load(views_.current, document_.value);
    document_.set_modified(false);
    emit file_synced();
    return true;
}

void FileCommands::open_given_files(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    // While a modal dialog is open, the call repeats itself every 250 ms. The list is captured by
    // value because the caller's may be gone by then, and passing `this` as context drops the
    // pending call if this object is destroyed.
    if (QApplication::activeModalWidget() != nullptr) {
        // Not under an open dialog: the files wait until it is answered.
        QTimer::singleShot(250, this, [this, paths] { open_given_files(paths); });
        return;
    }
    if (!ask_to_save_changes(
            QStringLiteral("Do you want to save your changes before opening another file?"))) {
        return;
    }
    open_given_path(paths.first());
    // Given a, b and c, a is opened and mid(1) lists b and c, one to a line. The notice also
    // appears when the first file failed to open, but not when the user cancelled the question
    // above.
    if (paths.size() > 1) {
        QMessageBox::information(
            host_.dialog_parent(), QStringLiteral("Open Files"),
            QStringLiteral("Morvane holds one document at a time. These files were not opened:\n%1")
                .arg(paths.mid(1).join(QLatin1Char('\n'))));
    }
}

}  // namespace morvane
