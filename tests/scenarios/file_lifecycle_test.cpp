// End to end through a real window: open, edit in both panes, switch views, save in each view,
// save as, revert, close, and the failures that must leave the user's file whole.
#include <sys/resource.h>
#include <QFileInfo>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTextCursor>
#include <csignal>

#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "files/repair_dialogs.h"
#include "json/writer.h"
#include "split/tree_overlay.h"
#include "support/window_fixture.h"
#include "ui/menu_texts.h"

namespace morvane {

using morvane::test::WindowTest;
namespace json = morvane::json;

namespace {

// The compact form, used as the exact bytes expected from a compact save. It holds a string, an
// integer, a fraction, a boolean, a null and nested objects, and the ë takes two bytes in UTF-8
// but one position in the editor.
const QByteArray kDocument = R"({"name":"Zoë","list":[1,2.5,true,null],"nested":{"deep":{"x":"y"}}})";

// Builds the expected text with the program's own parser and writer, so the tests compare a saved
// file or a pane with that writer's layout. The parse result is dereferenced unchecked: pass valid
// JSON only.
QString beautified(const QByteArray& compact) {
    return QString::fromStdString(json::write(*json::parse(compact.toStdString()).value));
}

class FileLifecycleTest : public WindowTest {
protected:
    // The answer is queued before open_file, because the file dialog is answered while that call
    // runs. The dialog leaves one entry in answerer.seen, so after a single opening a test's own
    // dialogs start at index 1. Calling it again with the same name writes that file anew.
    QString open_document(const QByteArray& bytes = kDocument,
                          const QString& name = QStringLiteral("doc.json")) {
        const QString file = write_file(name, bytes);
        answerer.answer_file(file);
        window->open_file();
        EXPECT_EQ(answerer.pending(), 0);
        return file;
    }
    // Searches every level of the split tree by the key column and returns the first match, so use
    // a key that occurs once. Returns null when there is none.
    QTreeWidgetItem* split_item(const QString& key) const {
        const auto found = window->split_tree->findItems(key, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(FileLifecycleTest, OpenShowsTheDocumentInTheSplitView) {
    const QString file = open_document();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Select file"));
    EXPECT_EQ(answerer.seen[0].filters,
              QStringList({"JSON files (*.json)", "Convert to JSON file (*.xml *.yml *.yaml *.csv)",
                           "All files (*.*)"}));
    // The folder of the chosen file is kept both in the window and in the settings.
    EXPECT_EQ(window->last_directory, dir.path());
    EXPECT_EQ(window->settings->value("last_directory").toString(), dir.path());

    EXPECT_EQ(window->stack->currentWidget(), window->split_widget);
    EXPECT_EQ(window->current_view, ViewKind::Split);
    EXPECT_TRUE(window->split_view_action->isChecked());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - doc.json"));
    EXPECT_FALSE(window->has_unsaved_changes);
    EXPECT_EQ(window->split_text->toPlainText(), beautified(kDocument));
    EXPECT_EQ(window->data, parse(kDocument));
    for (QAction* a : {window->split_view_action, window->tree_view_action, window->text_view_action,
                       window->diagram_view_action, window->swap_layout_action, window->export_action,
                       window->web_action}) {
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
    // The split tree is expanded fully and shows the members in document order.
    ASSERT_EQ(window->split_tree->topLevelItemCount(), 3);
    // Column 0 holds the key and column 1 the value, with a string shown without its quotes.
    EXPECT_EQ(window->split_tree->topLevelItem(0)->text(0), QStringLiteral("name"));
    EXPECT_EQ(window->split_tree->topLevelItem(0)->text(1), QStringLiteral("Zoë"));
    ASSERT_NE(split_item("deep"), nullptr);
    EXPECT_TRUE(split_item("deep")->isExpanded());
    // Opening must not rewrite the file: the pane shows the beautified text while the disk still
    // holds the compact bytes.
    EXPECT_EQ(read_file(file), kDocument);
}

// Showing a document is no edit: from whichever view the user was in, opening another file never
// sets the modified flag (not even for a moment), and the actions follow the split view it lands in.
TEST_F(FileLifecycleTest, OpeningFromAnyViewNeverCountsAsAnEdit) {
    for (ViewKind from : {ViewKind::Tree, ViewKind::Text, ViewKind::Diagram, ViewKind::Split}) {
        SCOPED_TRACE(static_cast<int>(from));
        open_document();
        window->switch_view(from);
        ASSERT_EQ(window->current_view, from);
        // Created after the view switch, so it records just what the second opening emits. No
        // signal at all passes the loop below, and so does any number of signals that carry false.
        QSignalSpy flag(&window->current_document, &morvane::ui::Document::modified_changed);
        open_document(R"({"other":"b","n":[1]})", QStringLiteral("other.json"));
        for (const QList<QVariant>& emitted : flag) {
            EXPECT_FALSE(emitted.at(0).toBool());
        }
        EXPECT_FALSE(window->has_unsaved_changes);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - other.json"));
        EXPECT_EQ(window->current_view, ViewKind::Split);
        EXPECT_TRUE(window->split_view_action->isChecked());
        EXPECT_TRUE(window->swap_layout_action->isEnabled());
        EXPECT_TRUE(window->save_action->isEnabled());
        EXPECT_TRUE(window->save_as_action->isEnabled());
        // The first document has three members and the second has two, so a size of 2 shows that
        // the data was replaced.
        EXPECT_EQ(window->data.as_object().size(), 2u);
    }
}

TEST_F(FileLifecycleTest, EditsInEitherPaneReachTheOtherAndTheDocument) {
    open_document();
    // Typing in the code pane: the text stays as typed and the tree follows.
    QTextCursor cursor(window->split_text->document());
    // The index counts editor positions, not UTF-8 bytes, so the three letters of the name span at
    // to at + 3.
    const int at = window->split_text->toPlainText().indexOf(QStringLiteral("Zoë"));
    cursor.setPosition(at);
    cursor.setPosition(at + 3, QTextCursor::KeepAnchor);
    window->split_text->setTextCursor(cursor);
    // The first letter replaces the selection and the next two follow it. The text stays valid
    // JSON after each key, so the tree can follow along.
    QTest::keyClicks(window->split_text, QStringLiteral("Ann"));
    EXPECT_TRUE(window->split_text->toPlainText().contains(QStringLiteral("\"name\": \"Ann\"")));
    EXPECT_EQ(window->split_tree->topLevelItem(0)->text(1), QStringLiteral("Ann"));
    EXPECT_EQ(window->data.as_object().find("name")->as_string(), "Ann");
    EXPECT_TRUE(window->has_unsaved_changes);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - doc.json*"));
    // Three letters replaced three, so the caret belongs at at + 3. It would be elsewhere if
    // updating the tree had written the code pane again.
    EXPECT_EQ(window->split_text->textCursor().position(), at + 3);

    // Editing a value in the tree pane rewrites the code pane; a string stays a string.
    QTreeWidgetItem* x = split_item("x");
    ASSERT_NE(x, nullptr);
    // Setting the item's text stands for an edit by the user. The old value was the string "y", so
    // 42 must come out quoted and not as a number.
    x->setText(1, QStringLiteral("42"));
    EXPECT_TRUE(window->split_text->toPlainText().contains(QStringLiteral("\"x\": \"42\"")));
    EXPECT_EQ(*window->data.as_object().find("nested")->as_object().find("deep")->as_object().find("x"),
              json::Value("42"));
}

TEST_F(FileLifecycleTest, SavingWritesTheLayoutOfEachView) {
    const QString file = open_document();
    // Split view, "beautify": the pane's text re-laid out with 4-space indentation.
    window->split_text->setPlainText(QString::fromUtf8(kDocument));
    // The pane holds the compact text here, so the indentation found in the file must come from
    // the save.
    window->save_file();
    EXPECT_FALSE(window->has_unsaved_changes);
    EXPECT_EQ(QString::fromUtf8(read_file(file)), beautified(kDocument));

    // Tree view: the compact form, UTF-8 without BOM, non-ASCII as itself, no final newline.
    window->tree_view_action->trigger();
    EXPECT_EQ(window->stack->currentWidget(), window->tree);
    // Nothing was edited since the last save, yet saving still writes: the file goes from the
    // beautified form to the compact one.
    window->save_file();
    EXPECT_EQ(read_file(file), kDocument);

    // Code view in "minify" mode: compact; in "beautify" mode: beautified.
    window->text_view_action->trigger();
    EXPECT_EQ(window->stack->currentWidget(), window->text_editor);
    // The code editor is still in its initial mode here, which gives the beautified layout.
    window->save_file();
    EXPECT_EQ(QString::fromUtf8(read_file(file)), beautified(kDocument));
    // The mode is set directly, without a click, so the save has to read it at the time of saving.
    window->text_editor->current_mode = QStringLiteral("minify");
    window->save_file();
    EXPECT_EQ(read_file(file), kDocument);
    // The one dialog seen is the file dialog of the opening: none of the saves asked or reported
    // anything.
    EXPECT_TRUE(answerer.seen.size() == 1 && !answerer.unexpected_dialog);

    // Diagram view: saving is disabled there.
    window->diagram_view_action->trigger();
    EXPECT_EQ(window->stack->currentWidget(), window->diagram_view);
    EXPECT_FALSE(window->swap_layout_action->isEnabled());
    // Save and Save As are looked up in the first menu by their plain text, so the check covers
    // what the user sees there.
    for (QAction* a : window->menuBar()->actions().first()->menu()->actions()) {
        const QString text = morvane::ui::plain_menu_text(a->text());
        if (text == "Save" || text == "Save As") {
            EXPECT_FALSE(a->isEnabled());
        }
    }
    window->split_view_action->trigger();
    EXPECT_TRUE(window->swap_layout_action->isEnabled());
}

// QPlainTextEdit's toPlainText() turns the two separators into newlines and the no-break space
// into a plain space, so a save built on it would damage these strings. The literals are cut after
// each character because b, d and f are hex digits and would otherwise be read as part of the \x
// escape before them.
TEST_F(FileLifecycleTest, UnusualCharactersSurviveTheEditorsUnchanged) {
    // A raw line separator, paragraph separator and no-break space inside strings are valid JSON and
    // must come back from either code editor exactly as they were.
    const QByteArray doc =
        "{\"ls\":\"a\xE2\x80\xA8"
        "b\",\"ps\":\"c\xE2\x80\xA9"
        "d\",\"nbsp\":\"e\xC2\xA0"
        "f\"}";
    const QString file = open_document(doc);
    window->save_file();  // split view, "beautify"
    // The layout around the strings changes, but the three characters inside them must not.
    EXPECT_EQ(read_file(file), beautified(doc).toUtf8());
    window->text_view_action->trigger();
    window->text_editor->current_mode = QStringLiteral("minify");
    window->save_file();
    // Switching to the code view and saving compactly must give back the opened bytes.
    EXPECT_EQ(read_file(file), doc);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(FileLifecycleTest, SaveAsWritesBeautifiedAndRenames) {
    open_document();
    window->tree_view_action->trigger();
    const QString target = path(QStringLiteral("copy.json"));
    answerer.answer_file(target);
    // Run from the tree view, where a plain save writes the compact form, to show that Save As
    // beautifies there too.
    window->save_file_as();
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Save as"));
    EXPECT_EQ(QFileInfo(answerer.seen[1].proposed).fileName(), QStringLiteral("doc.json"));
    EXPECT_EQ(answerer.seen[1].filters, QStringList({"JSON files (*.json)", "All files (*.*)"}));
    EXPECT_EQ(QString::fromUtf8(read_file(target)), beautified(kDocument));
    // The window has moved on to the new file, so a later save goes to copy.json and not to
    // doc.json.
    EXPECT_EQ(window->current_filename.value_or(QString()), target);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - copy.json"));
}

TEST_F(FileLifecycleTest, ViewSwitchesCarryTheDocument) {
    open_document();
    window->text_view_action->trigger();
    window->text_editor->setPlainText(QStringLiteral("{\"edited\": [1]}"));
    EXPECT_TRUE(window->has_unsaved_changes);
    // Code view edits reach the tree view...
    window->tree_view_action->trigger();
    // One top-level item instead of the three of the opened document: the tree was rebuilt from
    // the edited text.
    ASSERT_EQ(window->tree->topLevelItemCount(), 1);
    EXPECT_EQ(window->tree->topLevelItem(0)->text(0), QStringLiteral("edited"));
    // ...and the tree reaches the code view.
    window->tree->topLevelItem(0)->child(0)->setText(1, QStringLiteral("7"));
    // The array element was the number 1, so the 7 typed into the tree stays a number and appears
    // without quotes.
    window->text_view_action->trigger();
    EXPECT_EQ(window->text_editor->toPlainText(),
              QStringLiteral("{\n    \"edited\": [\n        7\n    ]\n}"));
    // Code view edits reach the split view too.
    window->text_editor->setPlainText(QStringLiteral("{\"kept\": true}"));
    window->split_view_action->trigger();
    // The compact text typed in the code view arrives laid out anew, since the split pane is
    // filled from the document and not from the other editor's text.
    EXPECT_EQ(window->split_text->toPlainText(), QStringLiteral("{\n    \"kept\": true\n}"));
    // Choosing the current view again does nothing.
    window->split_text->setPlainText(QStringLiteral("[]"));
    window->switch_view(ViewKind::Split);
    EXPECT_EQ(window->split_text->toPlainText(), QStringLiteral("[]"));
}

TEST_F(FileLifecycleTest, InvalidSplitTextBlocksTheSwitchAndShowsTheOverlay) {
    open_document();
    window->split_text->setPlainText(QStringLiteral("{\"a\": }"));
    EXPECT_TRUE(window->tree_overlay->isVisible());
    EXPECT_FALSE(window->split_tree->isEnabled());
    // Copied after the broken text was set, so the comparison below checks that the failed switch
    // itself leaves the document unchanged.
    const json::Value before = window->data;
    answerer.answer_message(QMessageBox::Ok);
    // The value is missing at the closing brace, which is character 6 counted from 0 and column 7
    // counted from 1. Both numbers appear in the message.
    window->tree_view_action->trigger();
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Error"));
    EXPECT_EQ(answerer.seen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.seen[1].text,
              QStringLiteral("Failed to switch view: Expecting value: line 1 column 7 (char 6)"));
    EXPECT_EQ(window->current_view, ViewKind::Split);
    EXPECT_EQ(window->stack->currentWidget(), window->split_widget);
    EXPECT_TRUE(window->swap_layout_action->isEnabled());  // still in the split view
    EXPECT_EQ(window->data, before);
    // Fixing the text removes the overlay.
    window->split_text->setPlainText(QStringLiteral("{\"a\": 1}"));
    // Both signs of the broken state go together: the overlay disappears and the tree can be used
    // again.
    EXPECT_FALSE(window->tree_overlay->isVisible());
    EXPECT_TRUE(window->split_tree->isEnabled());
}

TEST_F(FileLifecycleTest, SaveWithTextThatDoesNotParseLeavesTheFile) {
    const QString file = open_document();
    // The text ends where a value is due, so the error lies just past its three characters: char
    // 3, column 4.
    window->split_text->setPlainText(QStringLiteral("[1,"));
    answerer.answer_message(QMessageBox::Ok);
    window->save_file();
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].text,
              QStringLiteral("Saving failed: Expecting value: line 1 column 4 (char 3)"));
    // The text has to be parsed before the file is touched, or the old contents would be lost
    // here.
    EXPECT_EQ(read_file(file), kDocument);
    // The text never reached the document, and it is still the user's edit: it stays unsaved.
    EXPECT_TRUE(window->has_unsaved_changes);
}

TEST_F(FileLifecycleTest, FailedWriteKeepsTheOldFileWhole) {
    const QByteArray small = R"({"a":1})";
    const QString file = open_document(small);
    std::string big = "[";
    // Each element is 22 characters with its quotes, plus a comma between elements, so the text is
    // 460001 characters long, far above the limit set below.
    for (int i = 0; i < 20000; ++i) {
        big += (i ? ",\"" : "\"") + std::string(20, 'x') + "\"";
    }
    big += "]";
    window->split_text->setPlainText(QString::fromStdString(big));
    // A file-size limit makes the write fail part way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // The signal is ignored first, because its default action would end the test process. Ignored,
    // it leaves the write to fail with an error that the window can report.
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    // Just the soft limit is lowered, so the old value can be set again without special rights.
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    answerer.answer_message(QMessageBox::Ok);
    window->save_file();
    // Restored before the first check, since a failed ASSERT returns at once and would leave the
    // limit in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_TRUE(answerer.seen[1].text.startsWith(QStringLiteral("Saving failed: ")))
        << answerer.seen[1].text.toStdString();
    EXPECT_EQ(read_file(file), small);
    EXPECT_TRUE(window->has_unsaved_changes);
    // The document is the one file expected in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no temporary file left behind
}

TEST_F(FileLifecycleTest, ReadOnlyTargetIsReported) {
    const QString file = open_document();
    window->split_text->setPlainText(QStringLiteral("[1]"));
    // A folder where the file should be: the write cannot replace it.
    const QString blocked = path(QStringLiteral("blocked.json"));
    ASSERT_TRUE(QDir().mkdir(blocked));
    // Set directly to skip the Save As dialog. The pane's text is valid, so the failure can come
    // only from the target.
    window->current_filename = blocked;
    answerer.answer_message(QMessageBox::Ok);
    window->save_file();
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_TRUE(answerer.seen[1].text.startsWith(QStringLiteral("Saving failed: ")));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_TRUE(window->has_unsaved_changes);
    // The failed save went to the other path, so the file opened first keeps its bytes.
    EXPECT_EQ(read_file(file), kDocument);
    // The superuser may write despite the file's permissions, so this part would not fail there
    // and is skipped.
    if (geteuid() != 0) {
        // A file without write permission is refused and stays as it was.
        window->current_filename = file;
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        answerer.answer_message(QMessageBox::Ok);
        window->save_file();
        ASSERT_EQ(answerer.seen.size(), 3);
        EXPECT_TRUE(answerer.seen[2].text.startsWith(QStringLiteral("Saving failed: ")));
        EXPECT_EQ(read_file(file), kDocument);
    }
}

TEST_F(FileLifecycleTest, RevertWithAndWithoutChanges) {
    const QString file = open_document();
    // Without changes the file is read again without a question.
    write_file(QStringLiteral("doc.json"), R"({"v":2})");
    window->revert_file();
    // The one dialog seen is still the one from opening, so no question was asked. The new value
    // was written to disk behind the window's back and must show after the revert.
    EXPECT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(window->data, parse(R"({"v":2})"));
    EXPECT_EQ(window->split_text->toPlainText(), QStringLiteral("{\n    \"v\": 2\n}"));
    EXPECT_FALSE(window->has_unsaved_changes);

    // With changes: No keeps them, Yes throws them away.
    window->split_text->setPlainText(QStringLiteral("{\"v\": 3}"));
    answerer.answer_message(QMessageBox::No);
    window->revert_file();
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Revert File"));
    EXPECT_EQ(answerer.seen[1].text,
              QStringLiteral("Are you sure you want to revert the file to its last saved "
                             "state?\nAll unsaved changes will be lost."));
    // The edit had already reached the document through the split pane, and No leaves it there.
    EXPECT_EQ(window->data, parse(R"({"v":3})"));
    answerer.answer_message(QMessageBox::Yes);
    window->revert_file();
    // Yes reads the file again, which still holds the 2 because the edit was not saved.
    EXPECT_EQ(window->data, parse(R"({"v":2})"));
    EXPECT_FALSE(window->has_unsaved_changes);

    // A file that no longer parses is reported.
    window->tree_view_action->trigger();
    write_file(QStringLiteral("doc.json"), "{oops");
    answerer.answer_message(QMessageBox::Ok);
    window->revert_file();
    // The four dialogs are the opening, the question answered No, the question answered Yes, and
    // this error. The tree view was entered without changes, so the last revert asks nothing.
    ASSERT_EQ(answerer.seen.size(), 4);
    EXPECT_EQ(answerer.seen[3].text,
              QStringLiteral("Failed to revert file: Expecting property name enclosed in "
                             "double quotes: line 1 column 2 (char 1)"));
    (void)file;
}

TEST_F(FileLifecycleTest, CloseAsksAboutUnsavedChanges) {
    const QString file = open_document();
    window->split_text->setPlainText(QStringLiteral("{\"changed\": 1}"));

    // The three answers are tried in turn. Cancel has to leave everything open, so the same edit
    // is still there for the next attempt.
    answerer.answer_message(QMessageBox::Cancel);
    window->close_file();
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Unsaved Changes"));
    EXPECT_EQ(answerer.seen.last().text, QStringLiteral("Do you want to save your changes?"));
    EXPECT_EQ(window->stack->currentWidget(), window->split_widget);
    EXPECT_TRUE(window->has_unsaved_changes);

    answerer.answer_message(QMessageBox::No);
    window->close_file();
    // No drops the edit: the file keeps the bytes it had before.
    EXPECT_EQ(read_file(file), kDocument);
    EXPECT_EQ(window->stack->currentWidget(), window->home_widget);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane"));
    EXPECT_FALSE(window->current_filename.has_value());
    // The closed document is replaced by an empty object, not left behind in the window.
    EXPECT_TRUE(window->data.is_object() && window->data.as_object().empty());
    EXPECT_FALSE(window->export_action->isEnabled());
    // The home page offers what it offered at start; the file just closed is a recent file.
    for (QPushButton* button :
         {window->new_file_button, window->open_file_button, window->recent_files_button}) {
        EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
    }
    EXPECT_TRUE(window->recent_files_button->isEnabled());

    // Save on the home screen never writes the closed document anywhere.
    window->save_file();
    // Opening, Cancel and No make three. A save with no current file adds no dialog and writes
    // nothing.
    EXPECT_EQ(answerer.seen.size(), 3);
    EXPECT_EQ(read_file(file), kDocument);

    // Yes saves before closing.
    open_document();
    window->split_text->setPlainText(QStringLiteral("{\"saved\": 1}"));
    answerer.answer_message(QMessageBox::Yes);
    window->close_file();
    // The save made while closing follows the split view's layout: the one-line text is written
    // with 4-space indentation.
    EXPECT_EQ(read_file(file), QByteArray("{\n    \"saved\": 1\n}"));
    EXPECT_EQ(window->stack->currentWidget(), window->home_widget);
}

TEST_F(FileLifecycleTest, NewFileWritesAnEmptyObject) {
    const QString target = path(QStringLiteral("fresh.json"));
    // The file dialog is the only one expected. The window proposes untitled.json, but the file is
    // written under the chosen name.
    answerer.answer_file(target);
    window->new_file();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Create New File"));
    EXPECT_EQ(QFileInfo(answerer.seen[0].proposed).fileName(), QStringLiteral("untitled.json"));
    EXPECT_EQ(read_file(target), QByteArray("{}"));
    EXPECT_EQ(window->split_text->toPlainText(), QStringLiteral("{}"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - fresh.json"));
    // The new file is already on disk when it is shown, so it counts as saved.
    EXPECT_FALSE(window->has_unsaved_changes);
    EXPECT_TRUE(window->web_action->isEnabled());
}

TEST_F(FileLifecycleTest, RefusedFilesChangeNothing) {
    // The message is the start of the expected text. It also picks the kind of dialog to answer:
    // "Error" means a plain message box, anything else the repair dialog.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"bom.json", QByteArray("\xEF\xBB\xBF{}"), "bom.json does not read as JSON:\nUnexpected UTF-8 BOM"},
        {"broken.json", QByteArray("{\"a\" 1}"), "broken.json does not read as JSON:\nExpecting ':'"},
        {"latin1.json", QByteArray("[\"caf\xE9\"]"), "Error opening file: "},
    };
    // The first file would be valid without its byte order mark, the second lacks a colon, and the
    // third has a byte that is not valid UTF-8. That last one cannot be decoded as text, so no
    // repair is offered for it.
    for (const Case& c : cases) {
        write_file(QString::fromLatin1(c.name), c.bytes);
        if (QByteArray(c.message).startsWith("Error")) {
            answerer.answer_message(QMessageBox::Ok);
        } else {
            // A file that does not read is offered for repair; cancelled, nothing changes.
            answerer.answer_dialog<BrokenJsonDialog>([this](BrokenJsonDialog* dialog) {
                // Stores the label's text in the entry recorded for this dialog, so that the check
                // below can read both kinds of dialog from the same place.
                answerer.seen.last().text = dialog->message_label->text();
                dialog->cancel_button->click();
            });
        }
        window->_open_file(path(QString::fromLatin1(c.name)));
        ASSERT_FALSE(answerer.seen.isEmpty());
        EXPECT_TRUE(answerer.seen.last().text.startsWith(QString::fromLatin1(c.message))) << c.name;
        EXPECT_EQ(window->stack->currentWidget(), window->home_widget) << c.name;
        // Still no current file, so a refused file cannot become the target of a later save.
        EXPECT_FALSE(window->current_filename.has_value());
        EXPECT_EQ(read_file(path(QString::fromLatin1(c.name))), c.bytes);
    }
    answerer.answer_message(QMessageBox::Ok);
    window->_open_file(path(QStringLiteral("missing.json")));
    EXPECT_TRUE(answerer.seen.last().text.startsWith(QStringLiteral("Error opening file: ")));
}

TEST_F(FileLifecycleTest, ConversionQuestionForOtherFormats) {
    const QString xml = write_file(QStringLiteral("data.XML"), "<a/>");
    answerer.answer_file(xml);
    answerer.answer_message(QMessageBox::No);
    // The upper-case extension has to be recognised as XML as well. No ends the matter before any
    // conversion, but the folder is remembered all the same.
    window->open_file();
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Convert File"));
    EXPECT_EQ(answerer.seen[1].text,
              QStringLiteral("This is a XML file. Would you like to convert it to JSON?"));
    EXPECT_EQ(window->stack->currentWidget(), window->home_widget);
    EXPECT_EQ(window->last_directory, dir.path());
}

// Yes converts, asks where to write the JSON file (proposing the source's name with ".json"),
// writes it beautified and opens it; a file that does not convert, or a cancelled save dialog,
// writes nothing and keeps the open document.
TEST_F(FileLifecycleTest, ConvertingWritesTheJsonFileAndOpensIt) {
    // The YAML values change form on the way: 0x1F becomes 31, on becomes true and ~ becomes null.
    const QString yaml = write_file(QStringLiteral("conf.Yaml"), "name: Ann\nport: 0x1F\nflags: [on, ~]\n");
    const QString target = path(QStringLiteral("written.json"));
    // Queued in the order in which the window asks: the source file, the conversion question, the
    // place for the JSON file.
    answerer.answer_file(yaml);
    answerer.answer_message(QMessageBox::Yes);
    answerer.answer_file(target);
    window->open_file();
    ASSERT_EQ(answerer.seen.size(), 3);
    EXPECT_EQ(answerer.seen[2].title, QStringLiteral("Save JSON file"));
    // The proposal swaps the extension of the source, while the user picks another name, so the
    // two can be told apart.
    EXPECT_EQ(answerer.seen[2].proposed, path(QStringLiteral("conf.json")));
    EXPECT_EQ(answerer.seen[2].filters, QStringList{QStringLiteral("JSON files (*.json)")});
    const QByteArray expected = R"({"name":"Ann","port":31,"flags":[true,null]})";
    EXPECT_EQ(QString::fromUtf8(read_file(target)), beautified(expected));
    EXPECT_EQ(window->data, *json::parse(expected.toStdString()).value);
    EXPECT_EQ(window->current_filename, std::optional<QString>(target));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - written.json"));
    EXPECT_FALSE(window->has_unsaved_changes);

    // A row with cancel_save converts well and stops at the save dialog, so it has no message. The
    // others must fail during conversion, which means that an error box comes instead of the save
    // dialog.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool cancel_save;
        const char* message;
    } cases[] = {
        {"bad.xml", "<a><b></a>", false, "Failed to convert file: "},
        {"dates.yml", "when: 2001-12-14\n", false, "Failed to convert file: "},
        {"latin1.csv", "name\ncaf\xE9\n", false, "Failed to convert file: "},
        {"good.csv", "a,b\n1,2\n", true, nullptr},
    };
    for (const Case& c : cases) {
        // Emptied so that last() refers to a dialog of this round.
        answerer.seen.clear();
        const QString source = write_file(QString::fromLatin1(c.name), c.bytes);
        const QString json_target = path(QStringLiteral("out.json"));
        answerer.answer_file(source);
        answerer.answer_message(QMessageBox::Yes);
        if (c.cancel_save) {
            // An empty name stands for a cancelled file dialog.
            answerer.answer_file(QString());
        } else {
            answerer.answer_message(QMessageBox::Ok);
        }
        window->open_file();
        EXPECT_EQ(answerer.pending(), 0) << c.name;
        if (c.message != nullptr) {
            EXPECT_TRUE(answerer.seen.last().text.startsWith(QString::fromLatin1(c.message)))
                << c.name << ": " << answerer.seen.last().text.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(json_target)) << c.name;
        // The proposed name is checked too: no file may appear there before the user has confirmed
        // it.
        EXPECT_FALSE(QFileInfo::exists(path(QFileInfo(source).completeBaseName() + QStringLiteral(".json"))))
            << c.name;
        EXPECT_EQ(read_file(source), c.bytes) << c.name;
        // The file written in the first half of the test stays open through all four rounds.
        EXPECT_EQ(window->current_filename, std::optional<QString>(target)) << c.name;
    }
}

}  // namespace

namespace {

TEST_F(FileLifecycleTest, ClosingTheWindowAsksAndStoresTheGeometry) {
    const QString file = open_document();
    window->split_text->setPlainText(QStringLiteral("{\"changed\": true}"));
    answerer.answer_message(QMessageBox::Cancel);
    // close() returns false when the window refuses to close, which is how Cancel shows here.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Unsaved Changes"));
    // Nothing is stored for a close that was called off.
    EXPECT_FALSE(window->settings->contains(QStringLiteral("window_geometry")));

    answerer.answer_message(QMessageBox::Yes);
    // Set after the cancelled attempt, so the stored geometry can come only from the close that
    // succeeds.
    window->setGeometry(50, 60, 900, 500);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(read_file(file), QByteArray("{\n    \"changed\": true\n}"));
    // A second window built from the same settings has to take over the stored position and size.
    Morvane reopened;
    EXPECT_EQ(reopened.geometry(), QRect(50, 60, 900, 500));
}

}  // namespace

}  // namespace morvane
