// Files that do not read as JSON, through a real window: the question with the reader's line and
// column, opening the text to fix by hand, repairing it after seeing the repairs, and "Repair
// JSON" on the text of the code view. The file on disk never changes until the user saves.
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

#include "editor/code_editor.h"
#include "files/repair_dialogs.h"
#include "json/writer.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;
namespace json = morvane::json;

namespace {

// Files with broken JSON are opened in a real window, and the dialogs that come up inside the call
// are answered by handlers queued beforehand. The order is therefore fixed: write the file, queue
// an answer for each dialog to come, trigger the action, then check that no answer is left over.
// After that the tests compare the listed repairs, the view, the document, the unsaved flag and
// the bytes on disk. The sample shared by three tests combines a comment, unquoted keys, single
// quotes, Python literals and trailing commas.
const QByteArray kBroken = "// settings\n{name: 'demo',\n tags: [True, None,],\n}";

// Keeps the order of the rows, so a test checks the sequence of the repairs as well as their
// wording.
QStringList list_lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

class BrokenFileOpenTest : public WindowTest {
protected:
    // Writes `name` (holding `bytes`) and queues the answer `choice` to the question that opening
    // it asks; the question's text lands in `question`.
    void open_broken(const QString& name, const QByteArray& bytes, BrokenJsonDialog::Choice choice) {
        write_file(name, bytes);
        // The handler runs only when the dialog appears, after this function has returned, so the
        // choice is captured by value. The fixture must still be alive then, as the handler writes
        // to its question member.
        answerer.answer_dialog<BrokenJsonDialog>([this, choice](BrokenJsonDialog* dialog) {
            // Taken before the click, which answers the dialog.
            question = dialog->message_label->text();
            switch (choice) {
                case BrokenJsonDialog::Choice::OpenAsText:
                    dialog->open_as_text_button->click();
                    break;
                case BrokenJsonDialog::Choice::Repair:
                    dialog->repair_button->click();
                    break;
                case BrokenJsonDialog::Choice::Cancel:
                    dialog->cancel_button->click();
                    break;
            }
        });
    }
    // Stays empty until a question has been shown; a later one overwrites it.
    QString question;
};

TEST_F(BrokenFileOpenTest, TheQuestionGivesLineAndColumnAndCancelOpensNothing) {
    open_broken(QStringLiteral("broken.json"), "{\"a\" 1}", BrokenJsonDialog::Choice::Cancel);
    window->_open_file(path(QStringLiteral("broken.json")));
    // Shows that the question was really asked: a file opened or refused without it would leave
    // the answer in the queue.
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_TRUE(question.contains(QStringLiteral("broken.json")));
    // The offset counts from 0 and the column from 1: in {"a" 1} the digit stands where the colon
    // should be, at offset 5, column 6.
    EXPECT_TRUE(question.contains(QStringLiteral("Expecting ':' delimiter: line 1 column 6 (char 5)")))
        << question.toStdString();
    EXPECT_EQ(window->stack->currentWidget(), window->home_widget);
    EXPECT_FALSE(window->current_filename.has_value());
    EXPECT_EQ(read_file(path(QStringLiteral("broken.json"))), QByteArray("{\"a\" 1}"));
}

TEST_F(BrokenFileOpenTest, RepairShowsTheRepairsAndOpensTheRepairedDocument) {
    open_broken(QStringLiteral("settings.json"), kBroken, BrokenJsonDialog::Choice::Repair);
    QStringList seen;
    // Queued after the answer to the question, because this dialog appears only once Repair has
    // been clicked there.
    answerer.answer_dialog<RepairDialog>([&seen](RepairDialog* dialog) {
        seen = list_lines(dialog->repairs_list);
        dialog->apply_button->click();
    });
    window->_open_file(path(QStringLiteral("settings.json")));
    EXPECT_EQ(answerer.pending(), 0);
    // There is one entry for each change, not for each kind. True and None give two equal lines,
    // and so do the commas after None and after the closing bracket of the array.
    EXPECT_EQ(seen, QStringList({"line 1: removed a comment", "line 2: put an unquoted key in double quotes",
                                 "line 2: put a string in double quotes",
                                 "line 3: put an unquoted key in double quotes",
                                 "line 3: replaced a Python or JavaScript literal by its JSON form",
                                 "line 3: replaced a Python or JavaScript literal by its JSON form",
                                 "line 3: removed a trailing comma", "line 3: removed a trailing comma"}));
    EXPECT_EQ(window->data, parse(R"({"name":"demo","tags":[true,null]})"));
    EXPECT_EQ(window->stack->currentWidget(), window->split_widget);
    // The editor holds the document as the writer lays it out by default, so the expected text
    // comes from the same writer and not from a literal.
    EXPECT_EQ(window->split_text->toPlainText(),
              QString::fromStdString(json::write(parse(R"({"name":"demo","tags":[true,null]})"))));
    EXPECT_EQ(window->current_filename, path(QStringLiteral("settings.json")));
    // The repaired document is not on disk yet.
    EXPECT_TRUE(window->has_unsaved_changes);
    EXPECT_EQ(read_file(path(QStringLiteral("settings.json"))), kBroken);
}

TEST_F(BrokenFileOpenTest, RepairCancelledOrBeyondRepairOpensNothing) {
    open_broken(QStringLiteral("a.json"), kBroken, BrokenJsonDialog::Choice::Repair);
    answerer.answer_dialog<RepairDialog>([](RepairDialog* dialog) { dialog->cancel_button->click(); });
    window->_open_file(path(QStringLiteral("a.json")));
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(window->stack->currentWidget(), window->home_widget);
    EXPECT_FALSE(window->current_filename.has_value());

    open_broken(QStringLiteral("words.json"), "just some words", BrokenJsonDialog::Choice::Repair);
    // With no JSON value in the text there are no repairs to show, so a message box is expected in
    // place of the repair dialog.
    answerer.answer_message(QMessageBox::Ok);
    window->_open_file(path(QStringLiteral("words.json")));
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(answerer.seen.last().text,
              QStringLiteral("The text is beyond repair: no JSON value found (line 1)"));
    EXPECT_EQ(window->stack->currentWidget(), window->home_widget);
    EXPECT_EQ(read_file(path(QStringLiteral("words.json"))), QByteArray("just some words"));
}

TEST_F(BrokenFileOpenTest, OpenAsTextShowsTheTextAndSaveWaitsUntilItReads) {
    open_broken(QStringLiteral("hand.json"), kBroken, BrokenJsonDialog::Choice::OpenAsText);
    window->_open_file(path(QStringLiteral("hand.json")));
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(window->current_view, ViewKind::Text);
    EXPECT_TRUE(window->text_view_action->isChecked());
    EXPECT_EQ(window->stack->currentWidget(), window->text_editor);
    EXPECT_EQ(window->text_editor->toPlainText(), QString::fromUtf8(kBroken));
    // The error is marked as soon as the file opens, before any edit.
    EXPECT_FALSE(window->text_editor->line_number_area->error_lines.isEmpty());
    // The document counts as unsaved although its text still equals the file.
    EXPECT_TRUE(window->has_unsaved_changes);
    EXPECT_EQ(window->current_filename, path(QStringLiteral("hand.json")));

    // Saving the broken text fails and leaves the file as it was.
    answerer.answer_message(QMessageBox::Ok);
    window->save_file();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(read_file(path(QStringLiteral("hand.json"))), kBroken);

    // Fixed by hand, it saves.
    window->text_editor->setPlainText(QStringLiteral("{\"name\": \"demo\"}"));
    window->save_file();
    // Compared as parsed values, because saving may lay the text out differently from what was
    // typed.
    EXPECT_EQ(parse(read_file(path(QStringLiteral("hand.json")))), parse(R"({"name":"demo"})"));
    EXPECT_FALSE(window->has_unsaved_changes);
}

TEST_F(BrokenFileOpenTest, RepairJsonInTheEditMenuRepairsTheCodeTextAsOneUndoableEdit) {
    write_file(QStringLiteral("ok.json"), "{\"a\": 1}");
    window->_open_file(path(QStringLiteral("ok.json")));
    ASSERT_EQ(window->current_view, ViewKind::Split);
    const QString broken = QStringLiteral("{a: 1, b: 'two',}");
    // Setting the whole text also clears the undo history, so the undo at the end can only take
    // back the repair.
    window->split_text->setPlainText(broken);

    QAction* repair = nullptr;
    for (QAction* menu : window->menuBar()->actions()) {
        if (morvane::ui::plain_menu_text(menu->text()) == QStringLiteral("Edit")) {
            for (QAction* action : menu->menu()->actions()) {
                if (morvane::ui::plain_menu_text(action->text()) == QStringLiteral("Repair JSON")) {
                    repair = action;
                }
            }
        }
    }
    // The search leaves a null pointer when no entry has that text, and triggering it would crash,
    // so the test must stop here.
    ASSERT_NE(repair, nullptr);
    QStringList seen;
    answerer.answer_dialog<RepairDialog>([&seen](RepairDialog* dialog) {
        seen = list_lines(dialog->repairs_list);
        dialog->apply_button->click();
    });
    repair->trigger();
    EXPECT_EQ(answerer.pending(), 0);
    // Four changes for {a: 1, b: 'two',}: two keys, one string and the comma before the closing
    // brace.
    EXPECT_EQ(seen,
              QStringList({"line 1: put an unquoted key in double quotes",
                           "line 1: put an unquoted key in double quotes",
                           "line 1: put a string in double quotes", "line 1: removed a trailing comma"}));
    EXPECT_EQ(window->split_text->toPlainText(),
              QString::fromStdString(json::write(parse(R"({"a":1,"b":"two"})"))));
    // A single undo must bring back the whole broken text; a repair made as several edits would
    // leave it half repaired here.
    window->split_text->undo();
    EXPECT_EQ(window->split_text->toPlainText(), broken);
}

}  // namespace

}  // namespace morvane
