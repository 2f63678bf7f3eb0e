// The examples dialog on real widgets: previews, "Create" writing the current tab's example
// through a file chosen in the save dialog, cancelling, and a failed write.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include "files/examples_dialog.h"
#include "formats/examples.h"
#include "json/writer.h"
#include "support/modal_answerer.h"
#include "support/test_settings.h"

namespace {

using morvane::test::ModalAnswerer;

// A file that cannot be opened yields a marker rather than an empty array, so a missing file and
// an empty one give different results in the comparisons below.
QByteArray slurp(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets a fresh folder, settings object and answerer. The dialog works on the same
// QSettings object the tests read, so a folder it stores is visible to them at once.
class ExamplesDialogTest : public testing::Test {
protected:
    // Clearing comes first: done after setValue, it would wipe the start folder, and the save
    // dialog would no longer begin in the temporary directory.
    void SetUp() override {
        morvane::test::clear_settings();
        ASSERT_TRUE(dir.isValid());
        settings.setValue("last_directory", dir.path());
    }
    // Looks the button up by its object name. The ASSERT leaves only this helper, not the calling
    // test, so a missing button is reported and the test runs on. Slots connected directly to the
    // click finish before this returns.
    void press(ExamplesDialog& dialog, const char* button) {
        auto* b = dialog.findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }

    QTemporaryDir dir;
    QSettings settings{QStringLiteral("Quillmarsh"), QStringLiteral("Morvane")};
    ModalAnswerer answerer;
};

TEST_F(ExamplesDialogTest, PreviewsShowEachExampleBeautified) {
    ExamplesDialog dialog(&settings);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create from Example"));
    EXPECT_GE(dialog.minimumWidth(), 800);
    EXPECT_GE(dialog.minimumHeight(), 600);
    const auto list = morvane::formats::examples();
    // Has to stop the test on a mismatch, because the loop uses the tab number as an index into
    // the list.
    ASSERT_EQ(dialog.tabs()->count(), static_cast<int>(list.size()));
    EXPECT_EQ(dialog.tabs()->currentIndex(), 0);
    for (int i = 0; i < dialog.tabs()->count(); ++i) {
        EXPECT_EQ(dialog.tabs()->tabText(i), QString::fromStdString(list[static_cast<std::size_t>(i)].name));
        QTextEdit* preview = dialog.preview(i);
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->isReadOnly());
        EXPECT_EQ(preview->font().family(), QStringLiteral("Consolas"));
        EXPECT_EQ(preview->font().pointSize(), 10);
        // toPlainText drops colours and fonts, so this compares characters only. The expected text
        // comes from the writer with its default options, not from a stored copy.
        EXPECT_EQ(preview->toPlainText(),
                  QString::fromStdString(morvane::json::write(list[static_cast<std::size_t>(i)].document)));
    }
    // The previews are coloured: a key and a string of the first example carry different formats.
    const QTextBlock second_line = dialog.preview(0)->document()->findBlockByNumber(1);
    // Block numbers start at 0, so block 1 is the line after the opening brace. The layout's
    // formats are the ranges laid over the text for display, where a QSyntaxHighlighter puts its
    // colours; they are separate from the document's own character formats.
    ASSERT_TRUE(second_line.isValid());
    EXPECT_FALSE(second_line.layout()->formats().isEmpty());
}

TEST_F(ExamplesDialogTest, CreateWritesTheCurrentTabsExample) {
    // Uses a new dialog for each tab, since a successful Create hides the dialog. The tab number
    // goes into the file name, so tab 2 writes example2.json and no round overwrites another's
    // file.
    for (int tab : {0, 2, 4}) {
        ExamplesDialog dialog(&settings);
        QSignalSpy saved(&dialog, &ExamplesDialog::example_saved);
        dialog.show();
        dialog.tabs()->setCurrentIndex(tab);
        const QString target = dir.filePath(QStringLiteral("example%1.json").arg(tab));
        // Queued before the click, because the save dialog opens and is answered while press is
        // still running.
        answerer.answer_file(target);
        press(dialog, "create_button");
        // Nothing pending means the save dialog really came up and took the path.
        EXPECT_EQ(answerer.pending(), 0);
        ASSERT_EQ(saved.count(), 1) << tab;
        EXPECT_EQ(saved.at(0).at(0).toString(), target);
        EXPECT_FALSE(dialog.isVisible());
        // The file holds exactly the preview's text.
        EXPECT_EQ(QString::fromUtf8(slurp(target)), dialog.preview(tab)->toPlainText()) << tab;
    }
    // The answerer outlives the three dialogs, so it has collected one entry for each Create: a
    // save dialog and no message after a success.
    ASSERT_EQ(answerer.seen.size(), 3);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Save Example As"));
    EXPECT_EQ(answerer.seen[0].proposed, dir.filePath("untitled.json"));
    EXPECT_EQ(answerer.seen[0].filters, QStringList({"JSON files (*.json)", "All files (*.*)"}));
    EXPECT_FALSE(answerer.unexpected_dialog);
    // "Blank" is the three-key object, not "{}".
    EXPECT_TRUE(slurp(dir.filePath("example0.json")).startsWith("{\n    \"name\": \"Blank\""));
}

TEST_F(ExamplesDialogTest, CreateStoresTheFolderOfTheWrittenFile) {
    QTemporaryDir other;
    ExamplesDialog dialog(&settings);
    dialog.show();
    // The target lies outside the start folder, so the stored folder has to change for the check
    // to pass.
    answerer.answer_file(other.filePath("x.json"));
    press(dialog, "create_button");
    EXPECT_EQ(settings.value("last_directory").toString(), other.path());
    EXPECT_TRUE(QFile::exists(other.filePath("x.json")));
}

// Covers both ways out: leaving the dialog itself, where no save dialog may appear, and dismissing
// the save dialog after Create. The folder and the setting are checked once, after both.
TEST_F(ExamplesDialogTest, CancelAndCancelledSaveWriteNothing) {
    {
        ExamplesDialog dialog(&settings);
        QSignalSpy saved(&dialog, &ExamplesDialog::example_saved);
        dialog.show();
        press(dialog, "cancel_button");
        EXPECT_EQ(saved.count(), 0);
        EXPECT_TRUE(answerer.seen.isEmpty());
    }
    {
        ExamplesDialog dialog(&settings);
        QSignalSpy saved(&dialog, &ExamplesDialog::example_saved);
        dialog.show();
        answerer.answer_file(QString());
        press(dialog, "create_button");
        EXPECT_EQ(saved.count(), 0);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(settings.value("last_directory").toString(), dir.path());
}

TEST_F(ExamplesDialogTest, AFailedWriteShowsTheErrorAndKeepsTheFolder) {
    ExamplesDialog dialog(&settings);
    QSignalSpy saved(&dialog, &ExamplesDialog::example_saved);
    dialog.show();
    // A name longer than any file system takes: the folder exists, the file cannot be created.
    answerer.answer_file(dir.filePath(QString(300, QLatin1Char('n')) + QStringLiteral(".json")));
    // Answers are given in the order the dialogs appear: the path for the save dialog, seen[0],
    // then Ok for the error box, seen[1]. The name has 305 characters, while Linux file systems
    // commonly stop at 255 bytes.
    answerer.answer_message(QMessageBox::Ok);
    press(dialog, "create_button");
    EXPECT_EQ(saved.count(), 0);
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Error"));
    EXPECT_EQ(answerer.seen[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(answerer.seen[1].text.startsWith(QStringLiteral("Failed to create file: ")))
        << answerer.seen[1].text.toStdString();
    EXPECT_EQ(settings.value("last_directory").toString(), dir.path());
    // A failed write must not leave a partial file behind either.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
