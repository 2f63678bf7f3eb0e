/*
 * Turns a JSON value into the text of a chosen format, previews it and writes it to a file. Each
 * change of format or option regenerates the text in update_preview, which keeps either the result
 * or an error. After the dialog is accepted, export_data writes that kept text, so file and
 * preview come from the same run. Diagram is the exception: it has no text and is handed to a
 * callback. run_command keeps the order: it refuses an empty value, shows the dialog, then
 * exports.
 */
#include "files/export_dialog.h"

#include "ui/long_work.h"
#include "ui/preview_text.h"
#include "ui/work_progress.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>

namespace morvane {

using morvane::formats::ExportFormat;

// export_diagram may be empty; choosing Diagram and accepting then does nothing.
ExportDialog::ExportDialog(morvane::json::Value value, std::function<void()> export_diagram, QWidget* parent)
    : QDialog(parent), value_(std::move(value)), export_diagram_(std::move(export_diagram)) {
    setWindowTitle(QStringLiteral("Export"));
    setMinimumWidth(600);
    setMinimumHeight(400);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* left = new QVBoxLayout();

    // Radio buttons with the same parent exclude each other, so having format_group as the parent
    // of each is what makes them one choice.
    format_group = new QGroupBox(QStringLiteral("Export Format"), this);
    auto* formats = new QVBoxLayout(format_group);
    json_radio = new QRadioButton(QStringLiteral("JSON"), format_group);
    yaml_radio = new QRadioButton(QStringLiteral("YAML"), format_group);
    xml_radio = new QRadioButton(QStringLiteral("XML"), format_group);
    csv_radio = new QRadioButton(QStringLiteral("CSV"), format_group);
    cson_radio = new QRadioButton(QStringLiteral("CSON"), format_group);
    toml_radio = new QRadioButton(QStringLiteral("TOML"), format_group);
    diagram_radio = new QRadioButton(QStringLiteral("Diagram"), format_group);
    // The defaults are set before the signals are connected, so they do not start a preview; the
    // call at the end of the constructor makes the first one.
    json_radio->setChecked(true);
    for (QRadioButton* radio :
         {json_radio, yaml_radio, xml_radio, csv_radio, cson_radio, toml_radio, diagram_radio}) {
        formats->addWidget(radio);
    }
    left->addWidget(format_group);

    options_group = new QGroupBox(QStringLiteral("Options"), this);
    auto* options = new QVBoxLayout(options_group);
    beautify_check = new QCheckBox(QStringLiteral("Beautify"), options_group);
    beautify_check->setChecked(true);
    sort_keys_check = new QCheckBox(QStringLiteral("Sort keys"), options_group);
    sort_keys_check->setChecked(false);
    options->addWidget(beautify_check);
    options->addWidget(sort_keys_check);
    left->addWidget(options_group);
    left->addStretch();
    top->addLayout(left);

    preview_group = new QGroupBox(QStringLiteral("Preview"), this);
    auto* preview_layout = new QVBoxLayout(preview_group);
    preview = new QPlainTextEdit(preview_group);
    preview->setReadOnly(true);
    preview->setFont(QFont(QStringLiteral("Consolas"), 10));
    // No wrapping, as in the code editors: Qt lays out a long run without break opportunities (a
    // long string of digits) in time that grows with the square of its length. Overlong lines are
    // cut in the preview too (the file receives the whole generated text).
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview_layout->addWidget(preview);
    top->addWidget(preview_group, 2);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    export_button = new QPushButton(QStringLiteral("Export"), this);
    export_button->setDefault(true);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(export_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);

    // toggled comes from the button switched off as well as from the one switched on.
    // update_preview therefore reads the state of the buttons and ignores which one sent the
    // signal.
    for (QRadioButton* radio :
         {json_radio, yaml_radio, xml_radio, csv_radio, cson_radio, toml_radio, diagram_radio}) {
        connect(radio, &QRadioButton::toggled, this, &ExportDialog::update_preview);
    }
    connect(beautify_check, &QCheckBox::toggled, this, &ExportDialog::update_preview);
    connect(sort_keys_check, &QCheckBox::toggled, this, &ExportDialog::update_preview);
    connect(export_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);

    update_preview();
}

// No value stands for Diagram, which is not an ExportFormat, so callers must test the result
// before using it. JSON is also the answer when no button is checked.
std::optional<ExportFormat> ExportDialog::chosen_format() const {
    if (yaml_radio->isChecked()) {
        return ExportFormat::Yaml;
    }
    if (xml_radio->isChecked()) {
        return ExportFormat::Xml;
    }
    if (csv_radio->isChecked()) {
        return ExportFormat::Csv;
    }
    if (cson_radio->isChecked()) {
        return ExportFormat::Cson;
    }
    if (toml_radio->isChecked()) {
        return ExportFormat::Toml;
    }
    if (diagram_radio->isChecked()) {
        return std::nullopt;
    }
    return ExportFormat::Json;
}

// Keeps text_, error_ and failed_ in step. After a success text_ holds the whole output, after a
// failure error_ and failed_ are set, and for Diagram all three stay cleared.
void ExportDialog::update_preview() {
    const std::optional<ExportFormat> format = chosen_format();
    text_.clear();
    error_.clear();
    failed_ = false;
    // An option the chosen format does not read is shown off, not offered.
    sort_keys_check->setEnabled(format && format_reads_sort_keys(*format));
    // CSV leaves Sort keys enabled and Beautify disabled, TOML the reverse, and Diagram disables
    // both. A disabled box keeps its check mark, so going back to JSON brings the earlier choice
    // back.
    beautify_check->setEnabled(format && *format != ExportFormat::Csv);
    // An earlier failure may have disabled the button, so it is enabled again before the new
    // attempt.
    export_button->setEnabled(true);
    if (!format) {
        preview->setPlainText(QStringLiteral(
            "Diagram preview is not available.\nThe diagram will be exported as an image file."));
        return;
    }
    // The object lives until the method returns, so it spans both generating the text and filling
    // the preview.
    const morvane::ui::LongWork busy(QStringLiteral("Preparing the export..."));
    morvane::formats::ExportOptions options;
    options.beautify = beautify_check->isChecked();
    options.sort_keys = sort_keys_check->isChecked();
    morvane::formats::ExportResult result = morvane::formats::export_text(value_, *format, options);
    if (!result.ok()) {
        failed_ = true;
        error_ = QString::fromStdString(result.error);
        preview->setPlainText(QStringLiteral("Error generating preview: ") + error_);
        // Nothing to write: the error in the preview says why.
        export_button->setEnabled(false);
        return;
    }
    // text_ keeps the full UTF-8 bytes for export_data; the conversion to QString and the
    // shortening concern the preview alone.
    text_ = std::move(result.text);
    preview->setPlainText(
        morvane::ui::preview_text(QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()))));
}

// XML, CSON and TOML are left out, which greys Sort keys for them. A format that starts to read
// sort_keys must be added here, or the option stays out of reach.
bool ExportDialog::format_reads_sort_keys(ExportFormat format) {
    return format == ExportFormat::Json || format == ExportFormat::Yaml || format == ExportFormat::Csv;
}

// Diagram gives an empty name and a document without a path gives "untitled" plus the extension.
// Otherwise the proposal lies in the document's folder.
QString ExportDialog::proposed_file_name() const {
    const std::optional<ExportFormat> format = chosen_format();
    if (!format) {
        return {};
    }
    const std::string_view name = morvane::formats::export_format_name(*format);
    const QString extension = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    if (document_path.isEmpty()) {
        return QStringLiteral("untitled.") + extension;
    }
    const QFileInfo info(document_path);
    // completeBaseName cuts only the last suffix: report.v2.json gives report.v2, to which the new
    // extension is added. A file named just .json has an empty base and becomes "untitled".
    const QString base =
        info.completeBaseName().isEmpty() ? QStringLiteral("untitled") : info.completeBaseName();
    return info.dir().filePath(base + QLatin1Char('.') + extension);
}

// There is no default case, so a compiler can warn when a new format has no filter yet.
QString ExportDialog::file_filter(ExportFormat format) {
    switch (format) {
        case ExportFormat::Json:
            return QStringLiteral("JSON files (*.json)");
        case ExportFormat::Yaml:
            return QStringLiteral("YAML files (*.yaml *.yml)");
        case ExportFormat::Xml:
            return QStringLiteral("XML files (*.xml)");
        case ExportFormat::Csv:
            return QStringLiteral("CSV files (*.csv)");
        case ExportFormat::Cson:
            return QStringLiteral("CSON files (*.cson)");
        case ExportFormat::Toml:
            return QStringLiteral("TOML files (*.toml)");
    }
    return {};
}

// QSaveFile collects the bytes in a temporary file and replaces the target only on commit, so an
// error or a cancel before that leaves an existing file as it was. error must not be null;
// cancelled may be null and progress may be empty.
bool ExportDialog::write_export_file(const QString& path, const std::string& bytes, QString* error,
                                     const std::function<bool(double)>& progress, bool* cancelled) {
    if (cancelled != nullptr) {
        *cancelled = false;
    }
    QSaveFile file(path);
    // Opened without QIODevice::Text, which would turn line feeds into CRLF on Windows.
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // In pieces, so that a long write can show how far it has got and be stopped.
    constexpr std::size_t kPiece = std::size_t(1) << 18;
    // A piece is 262144 bytes. For 600000 bytes the loop writes 262144, 262144 and 75712, and
    // progress receives about 0.44, 0.87 and 1.0. An empty text skips the loop, and commit still
    // creates an empty file.
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const qint64 size = static_cast<qint64>(std::min(kPiece, bytes.size() - at));
        // write returns -1 on an error and may also take fewer bytes than asked; both count as a
        // failure.
        if (file.write(bytes.data() + at, size) != size) {
            *error = file.errorString();
            file.cancelWriting();
            return false;
        }
        // Asked after the last piece too: a cancel at 1.0 still drops the file, because commit has
        // not run yet.
        if (progress && !progress(static_cast<double>(at + static_cast<std::size_t>(size)) /
                                  static_cast<double>(bytes.size()))) {
            file.cancelWriting();
            if (cancelled != nullptr) {
                *cancelled = true;
            }
            *error = QStringLiteral("cancelled");
            return false;
        }
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void ExportDialog::export_data() {
    // The dialog is already closed when run_command gets here, so the boxes and the file dialog
    // belong to its parent window.
    QWidget* owner = parentWidget();
    const std::optional<ExportFormat> format = chosen_format();
    if (!format) {
        if (export_diagram_) {
            export_diagram_();
        }
        return;
    }
    // update_preview disables the Export button after a failure; this check covers a call that
    // does not come through the button.
    if (failed_) {
        QMessageBox::critical(owner, QStringLiteral("Error"),
                              QStringLiteral("Failed to export data: ") + error_);
        return;
    }
    const QString path = QFileDialog::getSaveFileName(owner, QStringLiteral("Export As"),
                                                      proposed_file_name(), file_filter(*format));
    // An empty path means the file dialog was cancelled, so nothing is reported.
    if (path.isEmpty()) {
        return;
    }
    // The file receives the generated text itself, line feeds and every character as they are. A
    // long write shows its progress; Cancel leaves the file as it was and reports nothing.
    QString error;
    bool cancelled = false;
    morvane::ui::WorkProgress progress(QStringLiteral("Export"), QStringLiteral("Exporting the data..."),
                                       QStringLiteral("export_progress"), owner, progress_after_ms);
    // The lambda passes on the answer of step: a false makes write_export_file stop and set
    // cancelled.
    const bool written = write_export_file(
        path, text_, &error, [&](double done) { return progress.step(done); }, &cancelled);
    progress.finish();
    // Tested before written, because a cancel also returns false and would otherwise be shown as
    // an error.
    if (cancelled) {
        return;
    }
    if (!written) {
        QMessageBox::critical(owner, QStringLiteral("Error"),
                              QStringLiteral("Failed to export data: ") + error);
        return;
    }
    QMessageBox::information(owner, QStringLiteral("Success"), QStringLiteral("Data exported successfully!"));
}

// Only the top value is looked at: null, false, 0, "", [] and {} count as no data, while [0] or an
// object with one null member can be exported.
bool ExportDialog::is_empty_value(const morvane::json::Value& value) {
    using Kind = morvane::json::Value::Kind;
    switch (value.kind()) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return !value.as_bool();
        case Kind::Integer:
            // An integer outside the int64 range cannot be zero; testing the range first keeps
            // as_int64 to numbers it can represent.
            return value.integer_fits_int64() && value.as_int64() == 0;
        case Kind::Double:
            return value.as_double() == 0.0;
        case Kind::String:
            return value.as_string().empty();
        case Kind::Array:
            return value.as_array().empty();
        case Kind::Object:
            return value.as_object().empty();
    }
    return false;
}

void ExportDialog::run_command(morvane::json::Value value, std::function<void()> export_diagram,
                               QWidget* parent, const QString& document_path) {
    if (is_empty_value(value)) {
        QMessageBox::warning(parent, QStringLiteral("Warning"), QStringLiteral("No data to export"));
        return;
    }
    ExportDialog dialog(std::move(value), std::move(export_diagram), parent);
    // Setting the path after construction is early enough: the constructor does not read it, and
    // proposed_file_name does so only when export_data asks for a file.
    dialog.document_path = document_path;
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // exec has returned, but the dialog object is still alive, so the text from the last preview
    // and the chosen format are at hand.
    dialog.export_data();
}

}  // namespace morvane
