// The Export dialog on real widgets: layout, live preview against the conversions, the empty
// document warning, the whole command answered through the dialog's named widgets, files written
// and read back by other programs' readers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <filesystem>

#include "files/export_dialog.h"
#include "formats/export_text.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/external_readers.h"
#include "support/modal_answerer.h"

namespace morvane {

namespace {

using morvane::formats::ExportFormat;
using morvane::json::Value;

// A text that does not parse is reported with its content and yields a default Value, so the
// caller goes on with something printable and the failure names the bad literal. EXPECT is used
// because ASSERT cannot return from a function with a result.
Value J(std::string_view text) {
    auto r = morvane::json::parse(text);
    EXPECT_TRUE(r.ok()) << text;
    return r.ok() ? *r.value : Value();
}

// Puts a value on one compact line so two values compare as strings and a mismatch prints both.
// With sorted left false the text keeps the order the value holds; pass true on both sides where
// key order is not under test.
std::string show(const Value& value, bool sorted = false) {
    return morvane::json::write(value, {morvane::json::Layout::Compact, false, sorted});
}

// What the preview shows of a text: Qt's plain-text form turns a no-break space into a space.
std::string as_shown(const std::string& text) {
    return QString::fromStdString(text).replace(QChar(0xA0), QChar(' ')).toStdString();
}

// The callers click the result without a check, so a new ExportFormat needs its case here before
// it joins kFormats. The switch has no default, which lets a compiler warn about a missing case;
// nullptr is left for values outside the enumerators. Diagram has no ExportFormat, so the tests
// use diagram_radio directly.
QRadioButton* radio_for(ExportDialog& dialog, ExportFormat format) {
    switch (format) {
        case ExportFormat::Json:
            return dialog.json_radio;
        case ExportFormat::Yaml:
            return dialog.yaml_radio;
        case ExportFormat::Xml:
            return dialog.xml_radio;
        case ExportFormat::Csv:
            return dialog.csv_radio;
        case ExportFormat::Cson:
            return dialog.cson_radio;
        case ExportFormat::Toml:
            return dialog.toml_radio;
    }
    return nullptr;
}

const char* const kDocument =
    R"({"name": "Zo\u00eb", "on": "yes", "nbsp": "a\u00a0b", "list": [1, 2.5, true, "x"],
    "nested": {"deep": {"x": "y<z & w>"}, "when": "1:30", "empty": {}}, "count": 3, "note": "line1\nline2"})";

// Diagram is left out because it produces no text to compare; the tests that need it click its
// button separately.
const ExportFormat kFormats[] = {ExportFormat::Json, ExportFormat::Yaml, ExportFormat::Xml,
                                 ExportFormat::Csv,  ExportFormat::Cson, ExportFormat::Toml};

TEST(ExportDialogTest, LayoutAndStartingState) {
    ExportDialog dialog(J(kDocument), {});
    EXPECT_EQ(dialog.windowTitle(), "Export");
    EXPECT_EQ(dialog.minimumWidth(), 600);
    EXPECT_EQ(dialog.minimumHeight(), 400);
    EXPECT_EQ(dialog.format_group->title(), "Export Format");
    QStringList radios;
    // The list is compared in order, so this pins the order of the buttons among the group's
    // children as well as their labels.
    for (QRadioButton* radio : dialog.format_group->findChildren<QRadioButton*>()) {
        radios << radio->text();
    }
    EXPECT_EQ(radios, QStringList({"JSON", "YAML", "XML", "CSV", "CSON", "TOML", "Diagram"}));
    EXPECT_TRUE(dialog.json_radio->isChecked());
    EXPECT_EQ(dialog.options_group->title(), "Options");
    EXPECT_EQ(dialog.beautify_check->text(), "Beautify");
    EXPECT_TRUE(dialog.beautify_check->isChecked());
    EXPECT_EQ(dialog.sort_keys_check->text(), "Sort keys");
    EXPECT_FALSE(dialog.sort_keys_check->isChecked());
    EXPECT_EQ(dialog.preview_group->title(), "Preview");
    EXPECT_TRUE(dialog.preview->isReadOnly());
    // QFont::family() gives the family that was asked for, not the one the system substitutes, so
    // this also holds on a machine without Consolas.
    EXPECT_EQ(dialog.preview->font().family(), "Consolas");
    EXPECT_EQ(dialog.preview->font().pointSize(), 10);
    EXPECT_EQ(dialog.export_button->text(), "Export");
    EXPECT_TRUE(dialog.export_button->isDefault());
    EXPECT_EQ(dialog.cancel_button->text(), "Cancel");
    // The expected text uses the writer's default options, so the starting state (JSON, Beautify
    // on, Sort keys off) has to give that same layout. The preview is compared through as_shown(),
    // while generated_text() must match exactly, no-break space included.
    EXPECT_EQ(dialog.preview->toPlainText().toStdString(), as_shown(morvane::json::write(J(kDocument))));
    EXPECT_EQ(dialog.generated_text(), morvane::json::write(J(kDocument)));
}

// Runs 6 formats by 2 by 2 options, 24 combinations on one dialog. No events are processed between
// setting a box and reading the text, so the dialog has to regenerate inside the signal itself; a
// delayed update would fail here.
TEST(ExportDialogTest, PreviewFollowsEveryChoice) {
    const Value value = J(kDocument);
    ExportDialog dialog(value, {});
    for (ExportFormat format : kFormats) {
        // The boxes still hold the last pair of the previous format, Beautify off and Sort keys
        // on, so both are set again before anything is compared.
        radio_for(dialog, format)->click();
        for (bool beautify : {true, false}) {
            for (bool sort : {false, true}) {
                dialog.beautify_check->setChecked(beautify);
                dialog.sort_keys_check->setChecked(sort);
                // The sort choice is passed on for XML, CSON and TOML too. They ignore it, so the
                // expected text is the same for both values and a disabled box that changes state
                // must not disturb the preview.
                const auto expected = morvane::formats::export_text(value, format, {beautify, sort});
                ASSERT_TRUE(expected.ok());
                EXPECT_EQ(dialog.generated_text(), expected.text);
                EXPECT_EQ(dialog.preview->toPlainText().toStdString(), as_shown(expected.text));
                EXPECT_FALSE(dialog.preview_failed());
            }
        }
    }
    // Both boxes flip between the two rounds, (on, off) and then (off, on), and the notice has to
    // stay as it is. chosen_format() is empty here, which is how a caller tells Diagram from the
    // text formats.
    dialog.diagram_radio->click();
    for (bool beautify : {true, false}) {
        dialog.beautify_check->setChecked(beautify);
        dialog.sort_keys_check->setChecked(!beautify);
        EXPECT_EQ(dialog.preview->toPlainText().toStdString(),
                  "Diagram preview is not available.\nThe diagram will be exported as an image file.");
        EXPECT_FALSE(dialog.chosen_format().has_value());
    }
}

TEST(ExportDialogTest, ConversionFailuresShowInThePreview) {
    // An array at the top with a null inside suits JSON, YAML and CSON, but not XML, CSV or TOML.
    // One document therefore takes the same dialog through successes and failures in turn.
    ExportDialog dialog(J(R"([{"a": 1}, null])"), {});
    for (ExportFormat format : {ExportFormat::Json, ExportFormat::Yaml, ExportFormat::Cson}) {
        radio_for(dialog, format)->click();
        EXPECT_FALSE(dialog.preview_failed());
    }
    dialog.xml_radio->click();
    EXPECT_TRUE(dialog.preview_failed());
    EXPECT_EQ(dialog.preview->toPlainText().toStdString(),
              "Error generating preview: XML export needs an object at the top of the document");
    dialog.csv_radio->click();
    EXPECT_TRUE(dialog.preview_failed());
    dialog.toml_radio->click();
    // preview_error() holds the bare reason; the preview puts "Error generating preview: " in
    // front of it.
    EXPECT_EQ(dialog.preview_error(), "TOML export needs an object at the top of the document");
    // Going back to a format that can hold the document has to clear the failed state, or Export
    // would stay blocked after one bad choice.
    dialog.json_radio->click();
    EXPECT_FALSE(dialog.preview_failed());
}

// run_command() blocks in modal dialogs, so the answers must be queued on the answerer beforehand,
// in the order in which the dialogs will open. Afterwards pending() at 0 shows that they were used
// up, and seen lists the dialogs that appeared. A new fixture is built for each test, so seen and
// the folder start empty.
class ExportCommandTest : public testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
    morvane::test::ModalAnswerer answerer;
};

TEST_F(ExportCommandTest, EmptyDocumentsAreNotExported) {
    // Zero counts as empty in its integer and its floating spellings, -0.0 included, as do false,
    // null and the empty string.
    for (const char* empty : {"{}", "[]", "null", "false", "0", "0.0", "-0.0", "\"\""}) {
        // No answer for the Export dialog is queued, so the warning has to come in its place and
        // not after it.
        answerer.answer_message(QMessageBox::Ok);
        ExportDialog::run_command(J(empty), {}, nullptr);
        EXPECT_EQ(answerer.pending(), 0) << empty;
    }
    // Eight values and eight messages: one warning for each, with no further dialog behind it.
    ASSERT_EQ(answerer.seen.size(), 8);
    for (const auto& seen : answerer.seen) {
        EXPECT_EQ(seen.kind, "message");
        EXPECT_EQ(seen.title, "Warning");
        EXPECT_EQ(seen.text, "No data to export");
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
    // These are the nearest neighbours of the empty values. A container with one member is full
    // even if that member is null or 0, and a string holding a single space is not empty.
    for (const char* full : {"{\"a\": null}", "[0]", "true", "1", "0.5", "\" \""}) {
        EXPECT_FALSE(ExportDialog::is_empty_value(J(full))) << full;
    }
}

// Each format chosen in the dialog, written through the save dialog, and read back by a reader of
// that format that is not ours.
TEST_F(ExportCommandTest, WritesThePreviewedTextAndItReadsBack) {
    const Value value = J(kDocument);
    const auto cson = morvane::test::cson_reader_folder();
    // A missing reader fails the test instead of skipping it, and the assertion also guards the
    // *cson further down.
    ASSERT_TRUE(cson) << "scripts/setup installs the CSON reader";
    ASSERT_TRUE(morvane::test::python_has("yaml, tomllib, xml.etree.ElementTree"))
        << "scripts/setup installs python3 with PyYAML";
    for (ExportFormat format : kFormats) {
        const std::string name = std::string(morvane::formats::export_format_name(format));
        const QString target = path(QString::fromStdString("out." + name));
        // Sorting is switched on for JSON and YAML, whose read-back is compared in sorted order.
        // CSV could be sorted too but is left in document order, as its expected text below shows.
        const bool sort = format == ExportFormat::Yaml || format == ExportFormat::Json;
        std::string previewed;
        // The lambda runs while run_command() is blocked in the dialog, so capturing locals by
        // reference works. The preview has to be copied out before the click, since the dialog is
        // not available once the command has returned.
        answerer.answer_dialog<ExportDialog>([&](ExportDialog* dialog) {
            radio_for(*dialog, format)->click();
            dialog->sort_keys_check->setChecked(sort);
            previewed = dialog->preview->toPlainText().toStdString();
            dialog->export_button->click();
        });
        // Pressing Export leads to the save dialog and then to the success message, so the two
        // answers are queued in that order.
        answerer.answer_file(target);
        answerer.answer_message(QMessageBox::Ok);
        ExportDialog::run_command(value, {}, nullptr);
        ASSERT_EQ(answerer.pending(), 0) << name;
        ASSERT_FALSE(answerer.unexpected_dialog) << name;

        // seen grows over the whole loop, so this format's dialogs are the last three entries. In
        // the second round, for example, it holds six, and entries 3, 4 and 5 are Export, Export
        // As and Success.
        const auto& seen = answerer.seen;
        ASSERT_GE(seen.size(), 3);
        EXPECT_EQ(seen[seen.size() - 3].title, "Export");
        EXPECT_EQ(seen[seen.size() - 2].title, "Export As");
        EXPECT_EQ(seen[seen.size() - 2].filters, QStringList{ExportDialog::file_filter(format)});
        EXPECT_EQ(seen.back().title, "Success");
        EXPECT_EQ(seen.back().text, "Data exported successfully!");
        EXPECT_EQ(seen.back().icon, QMessageBox::Information);

        // The file holds the generated text byte for byte: line feeds, the no-break space.
        const std::string bytes = morvane::test::read_file(target.toStdString());
        // Beautify is passed as true because the lambda leaves that box in its starting state.
        EXPECT_EQ(bytes, morvane::formats::export_text(value, format, {true, sort}).text) << name;
        EXPECT_EQ(as_shown(bytes), previewed) << name;
        EXPECT_EQ(bytes.find('\r'), std::string::npos) << name;
        // C2 A0 is U+00A0 in UTF-8. The literal is split before the b because b is a hex digit and
        // would otherwise be read as part of the \xA0 escape.
        EXPECT_NE(bytes.find("a\xC2\xA0"
                             "b"),
                  std::string::npos)
            << name;

        const std::filesystem::path file = target.toStdString();
        std::optional<Value> back;
        switch (format) {
            case ExportFormat::Json:
                back = J(bytes);
                // The value read back is shown in the order it holds, against the source sorted.
                // Equal texts therefore also show that the keys were written in sorted order, down
                // to the nested ones.
                EXPECT_EQ(show(*back), show(value, true));
                break;
            case ExportFormat::Yaml:
                back = morvane::test::read_yaml_file(file);
                ASSERT_TRUE(back);
                EXPECT_EQ(show(*back), show(value, true));
                break;
            case ExportFormat::Toml:
                back = morvane::test::read_toml_file(file);
                ASSERT_TRUE(back);
                // Both sides are sorted because TOML may need another order than the document: a
                // top-level key such as count cannot follow a [nested] table header without
                // becoming part of that table.
                EXPECT_EQ(show(*back, true), show(value, true));
                break;
            case ExportFormat::Cson:
                back = morvane::test::read_cson_file(*cson, file);
                ASSERT_TRUE(back);
                EXPECT_TRUE(morvane::test::same_as_js(value, *back));
                break;
            case ExportFormat::Xml:
                back = morvane::test::read_xml_file(file);
                ASSERT_TRUE(back);
                // An element is shown as [tag, text, children]. The list is one element with the
                // text [1, 2.5, True, 'x'], and the empty object is an element with neither text
                // nor children. The raw literal is interrupted for the no-break space because
                // escapes have no effect inside it.
                EXPECT_EQ(
                    show(*back),
                    R"(["root","",[["name","Zoë",[]],["on","yes",[]],["nbsp","a)"
                    "\xC2\xA0"
                    R"(b",[]],)"
                    R"(["list","[1, 2.5, True, 'x']",[]],["nested","",[["deep","",[["x","y<z & w>",[]]]],)"
                    R"(["when","1:30",[]],["empty","",[]]]],["count","3",[]],["note","line1\nline2",[]]]])");
                break;
            case ExportFormat::Csv:
                // CSV is compared as bytes. Nested keys are joined with dots, so "x" becomes
                // nested.deep.x, and the empty object nested.empty gets no row. The list is quoted
                // for its commas and the note for its line feed.
                EXPECT_EQ(bytes,
                          "Key,Value\nname,Zoë\non,yes\nnbsp,a\xC2\xA0"
                          "b\nlist,\"[1, 2.5, True, 'x']\"\n"
                          "nested.deep.x,y<z & w>\nnested.when,1:30\ncount,3\nnote,\"line1\nline2\"\n");
                break;
        }
    }
}

TEST_F(ExportCommandTest, FailedConversionCancelAndDiagram) {
    const QString target = path("never.toml");
    // A failed conversion: the preview says why and Export cannot be pressed; the export step
    // itself refuses too, should it be reached.
    bool export_enabled = true;
    QString preview;
    answerer.answer_dialog<ExportDialog>([&](ExportDialog* dialog) {
        dialog->toml_radio->click();
        // The flag starts as true, so the check after the command also fails if this lambda never
        // ran.
        export_enabled = dialog->export_button->isEnabled();
        preview = dialog->preview->toPlainText();
        dialog->cancel_button->click();
    });
    ExportDialog::run_command(J(R"({"a": {"b": null}})"), {}, nullptr);
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(export_enabled);
    EXPECT_EQ(preview, "Error generating preview: TOML has no null value: \"a.b\" is null");
    // Cancel leaves the Export dialog as the single entry: the failed conversion is told in the
    // preview, not in a message box.
    ASSERT_EQ(answerer.seen.size(), 1);
    {
        // This dialog is never shown; export_data() is called directly to get past the disabled
        // button. No file answer is queued, so the refusal has to come before the save dialog.
        ExportDialog dialog(J(R"({"a": {"b": null}})"), {});
        dialog.toml_radio->click();
        answerer.answer_message(QMessageBox::Ok);
        dialog.export_data();
        ASSERT_EQ(answerer.seen.size(), 2);
        EXPECT_EQ(answerer.seen[1].title, "Error");
        // The reason is the one the preview gave, a.b being the path to the null, behind a
        // different prefix.
        EXPECT_EQ(answerer.seen[1].text, "Failed to export data: TOML has no null value: \"a.b\" is null");
        EXPECT_EQ(answerer.seen[1].icon, QMessageBox::Critical);
    }

    // Cancel, and a save dialog left without a file: nothing is written, nothing reported.
    answerer.answer_dialog<ExportDialog>([](ExportDialog* dialog) { dialog->cancel_button->click(); });
    // The two runs below share this queue: the first takes the Cancel, the second presses Export
    // and then gets an empty path, which stands for a save dialog that was dismissed.
    answerer.answer_dialog<ExportDialog>([](ExportDialog* dialog) { dialog->export_button->click(); });
    answerer.answer_file(QString());
    ExportDialog::run_command(J(R"({"a": 1})"), {}, nullptr);
    ExportDialog::run_command(J(R"({"a": 1})"), {}, nullptr);
    EXPECT_EQ(answerer.pending(), 0);
    // Two entries from the failures above, one Export dialog that was cancelled, then an Export
    // dialog and its save dialog: 2 + 1 + 2 = 5. A success or error message would make it more.
    EXPECT_EQ(answerer.seen.size(), 5);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // Diagram hands over to the diagram's export.
    int diagram_exports = 0;
    // Neither a file nor a message answer is queued, so with Diagram chosen the callback has to
    // run in place of the save dialog and the success message.
    answerer.answer_dialog<ExportDialog>([](ExportDialog* dialog) {
        dialog->diagram_radio->click();
        dialog->export_button->click();
    });
    ExportDialog::run_command(
        J(R"({"a": 1})"), [&] { ++diagram_exports; }, nullptr);
    EXPECT_EQ(diagram_exports, 1);
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// The save dialog proposes the document's name with the chosen format's extension, in the
// document's folder ("untitled" without a file).
TEST_F(ExportCommandTest, SaveDialogProposesTheDocumentsNameWithTheFormatsExtension) {
    // The name has two dots on purpose: the last suffix alone is replaced, giving
    // orders.2024.yaml. Cutting at the first dot would give orders.yaml.
    const QString document = path("orders.2024.json");
    const struct {
        ExportFormat format;
        QString document;
        QString proposed;
    } cases[] = {
        {ExportFormat::Yaml, document, path("orders.2024.yaml")},
        {ExportFormat::Toml, document, path("orders.2024.toml")},
        {ExportFormat::Json, document, path("orders.2024.json")},
        {ExportFormat::Csv, QString(), QStringLiteral("untitled.csv")},
    };
    for (const auto& c : cases) {
        answerer.answer_dialog<ExportDialog>([&](ExportDialog* dialog) {
            radio_for(*dialog, c.format)->click();
            dialog->export_button->click();
        });
        // The empty answer dismisses the save dialog once its proposal is recorded, so nothing is
        // written and no success message needs an answer.
        answerer.answer_file(QString());
        ExportDialog::run_command(J(R"({"a": 1})"), {}, nullptr, c.document);
        ASSERT_EQ(answerer.pending(), 0);
        EXPECT_EQ(answerer.seen.back().title, "Export As");
        // Name and folder are compared separately because without a document just the name,
        // untitled.csv, is fixed; the folder is then left open.
        EXPECT_EQ(QFileInfo(answerer.seen.back().proposed).fileName(), QFileInfo(c.proposed).fileName());
        if (!c.document.isEmpty()) {
            EXPECT_EQ(QFileInfo(answerer.seen.back().proposed).absolutePath(),
                      QFileInfo(c.proposed).absolutePath());
        }
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// Options that the chosen format does not read are disabled: "Sort keys" for XML, CSON, TOML and
// the diagram, "Beautify" for CSV and the diagram.
TEST(ExportDialogTest, OptionsWithoutEffectAreDisabled) {
    ExportDialog dialog(J(kDocument), {});
    // The rows point at buttons owned by the dialog, so the dialog has to be declared first and
    // outlive the table.
    const struct {
        QRadioButton* radio;
        bool sort_keys;
        bool beautify;
    } cases[] = {
        {dialog.json_radio, true, true},      {dialog.yaml_radio, true, true},
        {dialog.xml_radio, false, true},      {dialog.csv_radio, true, false},
        {dialog.cson_radio, false, true},     {dialog.toml_radio, false, true},
        {dialog.diagram_radio, false, false},
    };
    for (const auto& c : cases) {
        c.radio->click();
        EXPECT_EQ(dialog.sort_keys_check->isEnabled(), c.sort_keys) << c.radio->text().toStdString();
        EXPECT_EQ(dialog.beautify_check->isEnabled(), c.beautify) << c.radio->text().toStdString();
        // The document suits all six formats, so Export must stay enabled whatever the two option
        // boxes do.
        EXPECT_TRUE(dialog.export_button->isEnabled()) << c.radio->text().toStdString();
    }
    // Where "Sort keys" is offered, it changes the text; where it is not, it would not have.
    for (ExportFormat format : kFormats) {
        // The keys are out of order at both levels, b before a and d before c, so a format that
        // sorts cannot give the same text twice. For CSV the rows go from b, a.d, a.c to a.c, a.d,
        // b.
        const Value value = J(R"({"b": 1, "a": {"d": 2, "c": 3}})");
        const bool differs = morvane::formats::export_text(value, format, {true, true}).text !=
                             morvane::formats::export_text(value, format, {true, false}).text;
        // Ties the answer that governs the box to what the conversion really does: if a format
        // starts or stops reading the option, this fails until format_reads_sort_keys() agrees.
        EXPECT_EQ(ExportDialog::format_reads_sort_keys(format), differs)
            << morvane::formats::export_format_name(format);
    }
}

TEST_F(ExportCommandTest, WriteFailuresLeaveTheOldFileWhole) {
    const QString existing = path("keep.yaml");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old: content\n");
    file.close();
    QString error;
    // A folder in place of the file, and a path under a regular file: both fail with a reason.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // The target is an existing folder, so no file can take its name.
    EXPECT_FALSE(ExportDialog::write_export_file(path("folder"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // Cleared so that the reason left by the first failure cannot satisfy the check on the second.
    error.clear();
    // keep.yaml is used as if it were a folder, so the path cannot be created, and keep.yaml
    // itself must come through unchanged.
    EXPECT_FALSE(ExportDialog::write_export_file(existing + "/inside.yaml", "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(morvane::test::read_file(existing.toStdString()), "old: content\n");
    // The same path then takes a normal write, which replaces the old content completely.
    EXPECT_TRUE(ExportDialog::write_export_file(existing, "new: text\n", &error));
    EXPECT_EQ(morvane::test::read_file(existing.toStdString()), "new: text\n");
}

}  // namespace

// A string far longer than a preview line, without break opportunities: every format's preview
// shows the line cut, without wrapping, and the file still receives the whole text.
TEST_F(ExportCommandTest, AnOverlongLineIsCutInThePreviewButWrittenWhole) {
    std::string digits;
    // Appends one character a round until there are 100,000, cycling through sixteen digits, so
    // the text has no space or hyphen at which a line could break.
    for (int i = 0; digits.size() < 100'000; ++i) {
        digits += "0123456789abcdef"[i % 16];
    }
    morvane::json::Object object;
    object.set("h", Value(digits));
    const Value value(std::move(object));
    for (ExportFormat format : kFormats) {
        const std::string name = std::string(morvane::formats::export_format_name(format));
        const QString target = path(QString::fromStdString("long." + name));
        answerer.answer_dialog<ExportDialog>([&](ExportDialog* dialog) {
            radio_for(*dialog, format)->click();
            EXPECT_EQ(dialog->preview->lineWrapMode(), QPlainTextEdit::NoWrap);
            const QStringList lines = dialog->preview->toPlainText().split(QLatin1Char('\n'));
            qsizetype longest = 0;
            // The layouts spread over several lines, so the longest one is measured. The bound of
            // 2200 has to cover the kept part of the line together with the notice about the cut.
            for (const QString& line : lines) {
                longest = std::max(longest, line.size());
            }
            // EXPECT and not ASSERT: an ASSERT would leave the lambda before the click on Export
            // and the dialog would stay open.
            EXPECT_LT(longest, 2200) << name;
            EXPECT_TRUE(
                dialog->preview->toPlainText().contains(QStringLiteral("more characters on this line")))
                << name;
            dialog->export_button->click();
        });
        answerer.answer_file(target);
        answerer.answer_message(QMessageBox::Ok);
        ExportDialog::run_command(value, {}, nullptr);
        ASSERT_EQ(answerer.pending(), 0) << name;
        // Default options match the dialog's starting boxes, which the lambda does not touch, so
        // the file is compared with the full text and not with the shortened preview.
        morvane::formats::ExportOptions options;
        EXPECT_EQ(morvane::test::read_file(target.toStdString()),
                  morvane::formats::export_text(value, format, options).text)
            << name;
    }
}

}  // namespace morvane
