// Paths through the whole window on which an edit could be lost: switching views, answering Yes to
// the unsaved-changes question when the save then fails, saving from the diagram view, opening over
// a modified document, a failed New File, and a file in a folder that cannot take a temporary copy.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <functional>

#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "json/writer.h"
#include "split/tree_overlay.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;
namespace json = morvane::json;

namespace {

// Drives a real window through steps that could drop an edit, then checks where the edit ended up:
// in the editor, in `window->data` or in the file on disk. Tests change an open document in one
// view and then run the window's own actions and commands. Dialogs take their answers from a queue
// in `answerer`, so answers must be queued before the command that raises them. `pending()` back
// at zero shows that the queued answers were used, and `seen` keeps the dialogs that came up.
const QByteArray kDocument = R"({"a":1})";

class NoEditLost : public WindowTest {
protected:
    // Writes the file before loading it, so the loops below can call this again for a new round. A
    // failed open is only recorded, and the path is returned either way.
    QString open_document(const QByteArray& bytes = kDocument,
                          const QString& name = QStringLiteral("doc.json")) {
        const QString file = write_file(name, bytes);
        window->_open_file(file);
        // With no file open this compares an empty string with the path, so a failed open shows as
        // a mismatch and the empty optional is not read.
        EXPECT_EQ(window->current_filename.value_or(QString()), file);
        return file;
    }
    // Types `text` as the whole content of `editor`.
    static void type_into(CodeEditor* editor, const QString& text) {
        // Selecting everything makes the insert replace the old text. Unlike `setPlainText`, the
        // insert counts as an edit that can be undone, as typing does. Callers leave the modified
        // flag to the window.
        editor->selectAll();
        editor->insertPlainText(text);
    }
};

TEST_F(NoEditLost, EverySwitchCarriesTheEditsOfTheViewLeft) {
    // From each editable view to every other view: the edit arrives in `data`, and a save from the
    // target writes it.
    const ViewKind all[] = {ViewKind::Split, ViewKind::Tree, ViewKind::Text, ViewKind::Diagram};
    // Three starting views with three targets each make nine rounds. The diagram is only a target,
    // as no edit starts there.
    for (ViewKind from : {ViewKind::Text, ViewKind::Tree, ViewKind::Split}) {
        for (ViewKind to : all) {
            if (to == from) {
                continue;
            }
            const QString file = open_document();
            // A round can begin in whatever view the last one ended in, so the starting view is
            // set here. The assert stops the test before an edit goes into an editor that is not
            // shown.
            action_for(from)->trigger();
            ASSERT_EQ(window->current_view, from);
            switch (from) {
                case ViewKind::Text:
                    type_into(window->text_editor, QStringLiteral("{\"a\": 2}"));
                    break;
                case ViewKind::Split:
                    type_into(window->split_text, QStringLiteral("{\"a\": 2}"));
                    break;
                // Only the tree view gets here. Item 0 is the member "a" and column 1 its value,
                // so this turns 1 into 2. The modified flag is set by hand in this branch only.
                default:
                    window->tree->topLevelItem(0)->setText(1, QStringLiteral("2"));
                    window->set_modified(true);
                    break;
            }
            action_for(to)->trigger();
            const std::string where = view_name(from).toStdString() + " -> " + view_name(to).toStdString();
            ASSERT_EQ(window->current_view, to) << where;
            // Compared as parsed values, so the space typed after the colon does not count.
            EXPECT_EQ(window->data, parse(R"({"a":2})")) << where;
            EXPECT_TRUE(window->has_unsaved_changes) << where;
            // Yes makes the close save, and as the window has not switched back, the save runs
            // from the target view.
            answerer.answer_message(QMessageBox::Yes);
            window->close_file();
            EXPECT_EQ(parse(read_file(file)), parse(R"({"a":2})")) << where;
            EXPECT_FALSE(answerer.unexpected_dialog) << where;
        }
    }
}

TEST_F(NoEditLost, CodeThatDoesNotReadKeepsTheUserInItsView) {
    // Two code views with three targets each give six rounds. The typed text ends after a comma,
    // so it cannot be parsed.
    for (ViewKind from : {ViewKind::Text, ViewKind::Split}) {
        for (ViewKind to : {ViewKind::Split, ViewKind::Tree, ViewKind::Text, ViewKind::Diagram}) {
            if (to == from) {
                continue;
            }
            open_document();
            action_for(from)->trigger();
            CodeEditor* editor = from == ViewKind::Text ? window->text_editor : window->split_text;
            type_into(editor, QStringLiteral("{\"a\": 2,"));
            // `seen` keeps growing from round to round, so the check is for one dialog more than
            // before the switch.
            const qsizetype seen_before = answerer.seen.size();
            answerer.answer_message(QMessageBox::Ok);
            action_for(to)->trigger();
            const std::string where = view_name(from).toStdString() + " -> " + view_name(to).toStdString();
            // An assert, because `last()` below needs at least one entry.
            ASSERT_EQ(answerer.seen.size(), seen_before + 1) << where;
            EXPECT_TRUE(answerer.seen.last().text.startsWith(QStringLiteral("Failed to switch view: ")))
                << where;
            EXPECT_EQ(window->current_view, from) << where;
            EXPECT_EQ(editor->toPlainText(), QStringLiteral("{\"a\": 2,")) << where;
            // Still there to fix and save.
            window->has_unsaved_changes = false;
            // With the flag cleared, the close raises no question, for which no answer is queued,
            // and the next round starts without this broken text.
            window->close_file();
        }
    }
}

// All four commands run in turn on the same window. Each must leave the edit and the modified flag
// as they were, or the next would not meet the same three dialogs.
TEST_F(NoEditLost, YesWithAFailedSaveStopsTheCommand) {
    const QString file = open_document();
    type_into(window->split_text, QStringLiteral("{\"a\": 3}"));
    // A folder stands where the file was: the save cannot replace it.
    ASSERT_TRUE(QFile::remove(file));
    // `mkdir` fails where something already stands, so the file has to go first. A folder in the
    // way stops the superuser too, so this test needs no skip.
    ASSERT_TRUE(QDir().mkdir(file));

    // Pairs a command with the name shown in failure messages. `run` returns nothing, so the
    // "close window" step checks its own result.
    struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"close file", [&] { window->close_file(); }},
        {"new file", [&] { window->new_file(); }},
        {"open file", [&] { window->open_file(); }},
        {"close window", [&] { EXPECT_FALSE(window->close()); }},
    };
    for (const Step& step : steps) {
        answerer.answer_message(QMessageBox::Yes);  // save your changes?
        answerer.answer_message(QMessageBox::Yes);  // the file changed on disk: overwrite it?
        answerer.answer_message(QMessageBox::Ok);   // Saving failed: ...
        step.run();
        // All three dialogs came up. No file answer is queued, so "new file" and "open file" have
        // to stop before they ask for a path.
        EXPECT_EQ(answerer.pending(), 0) << step.name;
        EXPECT_FALSE(answerer.unexpected_dialog) << step.name;
        EXPECT_TRUE(answerer.seen.last().text.startsWith(QStringLiteral("Saving failed: "))) << step.name;
        EXPECT_EQ(window->stack->currentWidget(), window->split_widget) << step.name;
        EXPECT_TRUE(window->has_unsaved_changes) << step.name;
        EXPECT_EQ(window->split_text->toPlainText(), QStringLiteral("{\"a\": 3}")) << step.name;
        EXPECT_TRUE(window->isVisible()) << step.name;
    }
}

TEST_F(NoEditLost, YesWithACancelledSaveAsStopsTheCommand) {
    open_document();
    type_into(window->split_text, QStringLiteral("{\"a\": 4}"));
    window->current_filename.reset();  // Save goes on to Save As
    answerer.answer_message(QMessageBox::Yes);
    answerer.answer_file(QString());  // cancel Save As
    window->close_file();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(window->stack->currentWidget(), window->split_widget);
    EXPECT_TRUE(window->has_unsaved_changes);
    // The typed 4 has reached the document although nothing was written.
    EXPECT_EQ(window->data, parse(R"({"a":4})"));
}

TEST_F(NoEditLost, SavingFromTheDiagramViewWritesTheDocument) {
    const QString file = open_document();
    type_into(window->split_text, QStringLiteral("{\"a\": 5}"));
    window->diagram_view_action->trigger();
    ASSERT_EQ(window->current_view, ViewKind::Diagram);
    answerer.answer_message(QMessageBox::Yes);
    window->close_file();
    EXPECT_EQ(read_file(file), QByteArray(R"({"a":5})"));
    // The home page shows that the close went through after the save, rather than stopping at it.
    EXPECT_EQ(window->stack->currentWidget(), window->home_widget);
}

TEST_F(NoEditLost, OpeningOverAModifiedDocumentAsksFirst) {
    open_document();
    type_into(window->split_text, QStringLiteral("{\"a\": 6}"));
    const QString other = write_file(QStringLiteral("other.json"), "[1]");

    // Only the question is answered, so Cancel has to end the command before the file dialog.
    answerer.answer_message(QMessageBox::Cancel);
    window->open_file();
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Unsaved Changes"));
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(window->data, parse(R"({"a":6})"));

    // The edit is still unsaved, so the same question comes again. No drops the edit, and only
    // then is the file dialog answered.
    answerer.answer_message(QMessageBox::No);
    answerer.answer_file(other);
    window->open_file();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(window->data, parse("[1]"));
    EXPECT_FALSE(window->has_unsaved_changes);
}

TEST_F(NoEditLost, FailedNewFileKeepsTheOpenDocument) {
    const QString file = open_document(R"({"keep":[1,2]})");
    const QString blocked = path(QStringLiteral("blocked.json"));
    ASSERT_TRUE(QDir().mkdir(blocked));
    // The document is unmodified, so the first dialog is the one for the new path. A folder
    // already has that name, so the file cannot be created.
    answerer.answer_file(blocked);
    answerer.answer_message(QMessageBox::Ok);
    window->new_file();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_TRUE(answerer.seen.last().text.startsWith(QStringLiteral("Failed to create new file: ")));
    EXPECT_EQ(window->data, parse(R"({"keep":[1,2]})"));
    EXPECT_EQ(window->current_filename.value_or(QString()), file);
    // Saving now writes the document that is still open, not an empty one.
    window->set_modified(true);
    window->save_file();
    EXPECT_EQ(parse(read_file(file)), parse(R"({"keep":[1,2]})"));
}

TEST_F(NoEditLost, WritableFileInAFolderThatIsNotCanStillBeSaved) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    }
    const QString folder = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = folder + QStringLiteral("/doc.json");
    {
        // The inner scope closes the file, which flushes the bytes before the window reads them.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kDocument);
    }
    window->_open_file(file);
    // Without write permission on the folder, nothing in it can be created, renamed or removed,
    // but a file that is itself writable can still be overwritten in place.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    type_into(window->split_text, QStringLiteral("{\"a\": 7}"));
    window->save_file();
    // Write permission comes back before the checks, so the folder's content can be deleted
    // afterwards whatever they find.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(answerer.unexpected_dialog);
    EXPECT_EQ(read_file(file), QByteArray("{\n    \"a\": 7\n}"));
    EXPECT_FALSE(window->has_unsaved_changes);
}

TEST_F(NoEditLost, ALeftViewGivesUpItsCopyOfTheDocument) {
    open_document(R"({"big":[1,2,3],"more":{"x":"y"}})");
    // The route is split, tree, text, diagram, split, diagram. After a switch, the view just left
    // must be empty.
    window->tree_view_action->trigger();
    EXPECT_EQ(window->split_tree->topLevelItemCount(), 0);
    EXPECT_TRUE(window->split_text->toPlainText().isEmpty());
    EXPECT_FALSE(window->tree_overlay->isVisible());
    window->text_view_action->trigger();
    EXPECT_EQ(window->tree->topLevelItemCount(), 0);
    window->diagram_view_action->trigger();
    EXPECT_TRUE(window->text_editor->toPlainText().isEmpty());
    // Something must have been drawn, or finding the scene empty after leaving would prove
    // nothing.
    ASSERT_FALSE(window->diagram_view->scene->items().isEmpty());
    // Coming back refills the view from the document, which did not change.
    window->split_view_action->trigger();
    // Two items, for "big" and "more"; the values inside them are children and not counted.
    EXPECT_EQ(window->split_tree->topLevelItemCount(), 2);
    EXPECT_EQ(window->data, parse(R"({"big":[1,2,3],"more":{"x":"y"}})"));
    // The diagram let go of its drawing and of its copy of the document, and draws them again.
    EXPECT_TRUE(window->diagram_view->scene->items().isEmpty());
    EXPECT_TRUE(window->diagram_view->drawing_rect().isEmpty());
    EXPECT_FALSE(window->diagram_view->last_data.has_value());
    window->diagram_view_action->trigger();
    EXPECT_FALSE(window->diagram_view->scene->items().isEmpty());
    // `last_data` was empty a moment ago, so equality means the diagram took a new copy on return.
    EXPECT_EQ(window->diagram_view->last_data, window->data);
}

}  // namespace

}  // namespace morvane
