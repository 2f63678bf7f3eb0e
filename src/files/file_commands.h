// New, open, save, save as, close and revert of the one document, and the unsaved-changes question
// that guards every command that would replace or drop it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QSettings;

namespace morvane {

class DocumentHost;
namespace files {
class RecentFiles;
class StartFolder;
}  // namespace files
namespace ui {
class Document;
}
namespace views {
class DocumentViews;
}

class FileCommands : public QObject {
    Q_OBJECT
public:
    FileCommands(DocumentHost& host, morvane::ui::Document& document, morvane::views::DocumentViews& views,
                 morvane::files::RecentFiles& recent, morvane::files::StartFolder& start_folder,
                 QObject* parent = nullptr);

    void new_file();
    void open_file();
    void open_path(const QString& path);
    // Opens a file named outside the file dialog (the command line, a second launch): as Open File
    // does with the file it picks, conversion question included.
    void open_given_path(const QString& path);
    // Opens the first of `paths` after the unsaved-changes question and reports the others, which
    // are not opened (one document at a time). Waits while a dialog of ours is open.
    void open_given_files(const QStringList& paths);
    // A file that does not read as JSON: asks whether to open its text to fix by hand, to repair it
    // (showing the repairs first) or to leave it. The file itself is never changed here.
    void open_broken_file(const QString& path, const QByteArray& bytes, const QString& error);
    // Repairs the text of the code view the user works in (its code pane in the split view), once
    // the user has seen and accepted the repairs; an undoable edit. Nothing outside a code view.
    void repair_code_text();
    // Converts an XML, YAML or CSV file, asks where to write the JSON file, writes it and opens it.
    void convert_and_open(const QString& path, const QString& extension);
    void save_file();
    void save_file_as();
    void close_file();
    void revert_file();
    // Reads the document's file again without asking (the file changed on disk). False, with the
    // error shown, when it does not read.
    bool reload_file();
    // Save without any message box: false (and `error`) when the text does not read or the file
    // cannot be written.
    bool save_quietly(QString* error);

    // Asked by Save before it overwrites the document's file; false keeps the file as it is.
    std::function<bool()> confirm_overwrite;

signals:
    // The editor has just read or written the document's file (open, save, revert, reload).
    void file_synced();

public:
    // Opens a file picked from the recent files: a file that has gone is reported and taken off the
    // list; unsaved changes are asked about first.
    void open_recent_file(const QString& path);
    // Fetches a document in the "Open from URL" dialog, saves it to a file the user picks and opens
    // that file.
    void open_from_url(bool is_light_theme);
    // Saves a built-in example picked in the "Create from Example" dialog and opens it.
    void show_examples_dialog(bool is_light_theme);

    // Asks "Do you want to save your changes?" when there are unsaved changes. False when the user
    // cancels, or answers Yes and the save fails or its Save As dialog is cancelled: the caller must
    // then keep the document as it is.
    bool ask_to_save_changes();
    bool ask_to_save_changes(const QString& question);
    // Reads the document from the view the user works in into the document value; false (and
    // `error`) when it does not read, leaving the value as it was.
    bool take_document_from_current_view(QString* error);
    // Writes the document value to `path`, compact or beautified.
    bool write_document_file(const QString& path, bool compact, QString* error);

private:
    bool read_file_again(const QString& failure);

    DocumentHost& host_;
    morvane::ui::Document& document_;
    morvane::views::DocumentViews& views_;
    morvane::files::RecentFiles& recent_;
    morvane::files::StartFolder& start_folder_;
};

}  // namespace morvane
