// The Export dialog: a document converted to JSON, YAML, XML, CSV, CSON or TOML with a live
// preview, written to a file of the user's choice exactly as previewed; or handed to the diagram's
// picture export.
#pragma once

#include "formats/export_text.h"
#include "json/value.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace morvane {

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    // value: the document, taken once when the command starts. export_diagram runs when the dialog
    // is closed with "Diagram" chosen (may be empty when there is no diagram to export).
    ExportDialog(morvane::json::Value value, std::function<void()> export_diagram, QWidget* parent = nullptr);

    // The whole Export command: "No data to export" for an empty value, otherwise the modal dialog
    // and, when it is closed with "Export", the export itself. Message boxes and the file dialog
    // are parented to `parent`.
    // `document_path`, when given, names the document: the save dialog proposes its name with the
    // chosen format's extension, in its folder.
    static void run_command(morvane::json::Value value, std::function<void()> export_diagram, QWidget* parent,
                            const QString& document_path = QString());

    // Whether the value counts as no data: an empty object or array, null, false, zero, "".
    static bool is_empty_value(const morvane::json::Value& value);

    // Whether a format's text depends on "Sort keys" (XML, CSON and TOML keep the document's order).
    static bool format_reads_sort_keys(morvane::formats::ExportFormat format);
    // The path the save dialog proposes: the document's name with the chosen format's extension,
    // "untitled" when the document has no file.
    QString proposed_file_name() const;

    // The filter of the save dialog for a format, e.g. "YAML files (*.yaml *.yml)".
    static QString file_filter(morvane::formats::ExportFormat format);

    // Writes the bytes through a QSaveFile (the old file stays whole until the new one is complete).
    // `progress`, when given, is told how far the write has got (0 to 1) after each piece; when it
    // returns false the write stops, the old file stays as it was and `*cancelled` is set.
    static bool write_export_file(const QString& path, const std::string& bytes, QString* error,
                                  const std::function<bool(double)>& progress = {},
                                  bool* cancelled = nullptr);

    // Regenerates the preview from the chosen format and options.
    void update_preview();
    // The export step after the dialog was closed with "Export".
    void export_data();

    // The chosen text format, or nothing when "Diagram" is chosen.
    std::optional<morvane::formats::ExportFormat> chosen_format() const;
    // The text of the last generation (what the file receives) and its failure, if any.
    const std::string& generated_text() const { return text_; }
    bool preview_failed() const { return failed_; }
    const QString& preview_error() const { return error_; }

    QGroupBox* format_group = nullptr;
    QRadioButton* json_radio = nullptr;
    QRadioButton* yaml_radio = nullptr;
    QRadioButton* xml_radio = nullptr;
    QRadioButton* csv_radio = nullptr;
    QRadioButton* cson_radio = nullptr;
    QRadioButton* toml_radio = nullptr;
    QRadioButton* diagram_radio = nullptr;
    QGroupBox* options_group = nullptr;
    QCheckBox* beautify_check = nullptr;
    QCheckBox* sort_keys_check = nullptr;
    QGroupBox* preview_group = nullptr;
    QPlainTextEdit* preview = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* cancel_button = nullptr;
    // A write taking longer than this shows its progress, with Cancel.
    int progress_after_ms = 1000;
    // The document's file, when it has one.
    QString document_path;

private:
    morvane::json::Value value_;
    std::function<void()> export_diagram_;
    std::string text_;
    QString error_;
    bool failed_ = false;
};

}  // namespace morvane
