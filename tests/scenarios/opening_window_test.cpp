// Ways of opening a document through a real window: the recent files, file drops, a document
// fetched from a server on 127.0.0.1, and the built-in examples.
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include "editor/code_editor.h"
#include "files/examples.h"
#include "files/examples_dialog.h"
#include "files/open_url_dialog.h"
#include "files/recent_files.h"
#include "support/answer_server.h"
#include "support/window_fixture.h"
#include "tree/tree_menus.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

// Opens documents through a real window by its different entry points and checks what follows: the
// current file, the parsed document, the questions asked and the recent list. That list lives in
// the window, in the settings and in a menu, and tests compare the three. `answerer` plays the
// user: answers are queued before the command that needs them, and the dialogs raised are recorded
// in order in `seen`. Drags and drops are sent to the window as events, and the helper for drops
// also delivers the open that a drop queues, so its effects can be checked at once.
class OpeningTest : public WindowTest {
protected:
    QString json_file(const QString& name, const QByteArray& bytes = R"({"a":1})") {
        return write_file(name, bytes);
    }
    // Reads the list back from the settings instead of the window's memory, so comparing it with
    // `recent_files` shows that it was stored as well.
    QStringList stored_recent() const { return window->settings->value("recent_files").toStringList(); }
    // Takes the paths from the entries' data in menu order. Entries without data, such as "Clear
    // History", are left out, so the result can be compared directly with the recent list.
    QStringList recent_menu_paths() const {
        QStringList paths;
        for (QAction* a : window->recent_menu->actions()) {
            if (!a->data().toString().isEmpty()) {
                paths << a->data().toString();
            }
        }
        return paths;
    }
    // Opens `file` and leaves an unsaved edit in the split view's code pane.
    void open_with_edit(const QString& file, const QString& edited_text) {
        window->_open_file(file);
        // Replaces the text from code, and the flag is then set by hand, so the question about
        // unsaved changes does not depend on how the window treats such a change. The text need
        // not be readable JSON; one test passes a broken one to make the save fail. A failed
        // assert here leaves only this helper, and the calling test goes on.
        window->split_text->setPlainText(edited_text);
        window->set_modified(true);
        ASSERT_TRUE(window->has_unsaved_changes);
    }
    // Sends a drag of `urls` over the window; returns whether it was accepted.
    bool drag_enter(const QList<QUrl>& urls) {
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Starting from ignored, the event can end up accepted only if something that handles it
        // accepts it.
        enter.ignore();
        QCoreApplication::sendEvent(window.get(), &enter);
        return enter.isAccepted();
    }
    // A drop as the platform delivers it: after the drag has entered.
    void drop(const QList<QUrl>& urls) {
        EXPECT_TRUE(drag_enter(urls));
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
        // The open is queued to run once the drop has returned: deliver it.
        QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
    }
    // The events hold only a pointer to this object, so it is kept in the fixture, where it
    // outlives them. A new drag replaces its URLs.
    QMimeData mime;
};

TEST_F(OpeningTest, OpenedFilesFormTheRecentListAndItsMenu) {
    QStringList files;
    // Eleven files against a list of ten: after the loop it runs from f10 down to f1, and f0, the
    // oldest, has dropped out.
    for (int i = 0; i < 11; ++i) {
        files << json_file(QStringLiteral("f%1.json").arg(i));
        window->_open_file(files.last());
    }
    ASSERT_EQ(window->recent_files.size(), 10);
    EXPECT_EQ(window->recent_files.first(), files[10]);
    EXPECT_FALSE(window->recent_files.contains(files[0]));
    EXPECT_EQ(stored_recent(), window->recent_files);
    EXPECT_EQ(recent_menu_paths(), window->recent_files);

    // Picking the third entry moves it to the front without duplicating it.
    const QString third = window->recent_files.at(2);
    // The files come first in the menu, in list order, so entry 2 is `recent_files.at(2)`, here
    // f8. Its path was copied beforehand because the trigger reorders the list.
    window->recent_menu->actions().at(2)->trigger();
    EXPECT_EQ(window->current_filename, third);
    EXPECT_EQ(window->recent_files.first(), third);
    EXPECT_EQ(window->recent_files.count(third), 1);
    EXPECT_EQ(window->recent_files.size(), 10);
    // Nothing was modified, so none of these opens had a question to ask.
    EXPECT_TRUE(answerer.seen.isEmpty());

    // A file that does not read is not listed.
    const QString bad = json_file(QStringLiteral("bad.json"), "{nope");
    // The text is not valid JSON, so the open ends in a message that has to be answered.
    answerer.answer_message(QMessageBox::Ok);
    window->_open_file(bad);
    EXPECT_FALSE(window->recent_files.contains(bad));
}

TEST_F(OpeningTest, PickedFileThatHasGoneIsReportedAndForgotten) {
    const QString kept = json_file(QStringLiteral("kept.json"));
    const QString gone = json_file(QStringLiteral("gone.json"));
    window->_open_file(kept);
    // Opened last, so this file is both the first menu entry and the document shown when it
    // disappears.
    window->_open_file(gone);
    // Fetched while the file still exists: the menu has no reason to change when the file is
    // removed, so the entry goes on naming a path that is gone.
    QAction* gone_entry = window->recent_menu->actions().at(0);
    ASSERT_EQ(gone_entry->data().toString(), gone);
    QFile::remove(gone);

    answerer.answer_message(QMessageBox::Ok);
    gone_entry->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("File Not Found"));
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("The file %1 no longer exists.").arg(gone));
    // The path must leave the list, the stored settings and the menu alike; if it stayed in the
    // settings, a later start could bring it back.
    EXPECT_EQ(window->recent_files, QStringList{kept});
    EXPECT_EQ(stored_recent(), QStringList{kept});
    EXPECT_EQ(recent_menu_paths(), QStringList{kept});
    EXPECT_EQ(window->current_filename, gone);  // the document shown stays
}

// The home screen's empty-area menu opens its recent entries the way the File menu does: a file
// that has gone since the menu was made is reported and forgotten, one that is there is opened.
TEST_F(OpeningTest, EmptyAreaMenuOpensRecentFilesLikeTheFileMenu) {
    const QString kept = json_file(QStringLiteral("kept.json"));
    const QString gone = json_file(QStringLiteral("gone.json"));
    window->_open_file(kept);
    window->_open_file(gone);
    window->close_file();
    // No file may be current at this point, or the check after the failed open could not show that
    // it left things as they were.
    ASSERT_FALSE(window->current_filename.has_value());
    // Finds the "Recent Files" submenu by its text and then the entry whose tool tip is the full
    // path. Returns null when either is missing, so callers assert the result before they trigger
    // it.
    const auto entry_for = [](QMenu* menu, const QString& path) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (a->menu() != nullptr && a->text() == QStringLiteral("Recent Files")) {
                for (QAction* e : a->menu()->actions()) {
                    if (e->toolTip() == path) {
                        return e;
                    }
                }
            }
        }
        return nullptr;
    };
    // The test owns the menu it gets, and the pointer deletes it.
    std::unique_ptr<QMenu> menu(window->tree_menus->make_empty_area_menu());
    ASSERT_NE(menu, nullptr);
    QAction* gone_entry = entry_for(menu.get(), gone);
    ASSERT_NE(gone_entry, nullptr);
    // Removed after the menu was built, so the entry is out of date when it is triggered.
    QFile::remove(gone);
    answerer.answer_message(QMessageBox::Ok);
    gone_entry->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("File Not Found"));
    EXPECT_EQ(window->recent_files, QStringList{kept});
    EXPECT_FALSE(window->current_filename.has_value());

    // The second menu is built before the first is deleted. `gone_entry` belonged to the first, so
    // it must not be used from here on.
    menu.reset(window->tree_menus->make_empty_area_menu());
    ASSERT_NE(menu, nullptr);
    QAction* kept_entry = entry_for(menu.get(), kept);
    ASSERT_NE(kept_entry, nullptr);
    kept_entry->trigger();
    EXPECT_EQ(window->current_filename, kept);
}

TEST_F(OpeningTest, RecentFileAsksAboutUnsavedChangesAndKeepsThemWhenTheSaveFails) {
    const QString current = json_file(QStringLiteral("current.json"), R"({"current":true})");
    const QString other = json_file(QStringLiteral("other.json"), R"({"other":true})");
    // Opened first only to put it on the recent list; `current` then becomes the document with the
    // edit.
    window->_open_file(other);
    // The bracket and the brace are never closed, so this text cannot be parsed, which is what
    // makes the save below fail.
    open_with_edit(current, QStringLiteral("{\"current\": [unparsable"));

    // Cancel, then Yes with a save that fails: the edited document stays.
    answerer.answer_message(QMessageBox::Cancel);
    window->open_recent_file(other);
    answerer.answer_message(QMessageBox::Yes);
    answerer.answer_message(QMessageBox::Ok);  // "Saving failed: ..."
    window->open_recent_file(other);
    // Three dialogs over two calls: the cancelled question at 0, the question answered Yes at 1,
    // and the failure message at 2.
    ASSERT_EQ(answerer.seen.size(), 3);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Unsaved Changes"));
    EXPECT_EQ(answerer.seen[0].text,
              QStringLiteral("Do you want to save your changes before opening another file?"));
    EXPECT_TRUE(answerer.seen[2].text.startsWith(QStringLiteral("Saving failed:")));
    EXPECT_EQ(window->current_filename, current);
    EXPECT_TRUE(window->has_unsaved_changes);
    EXPECT_EQ(window->split_text->toPlainText(), QStringLiteral("{\"current\": [unparsable"));
    // The exact old bytes show that the failed save neither emptied the file nor wrote part of the
    // edit.
    EXPECT_EQ(read_file(current), QByteArray(R"({"current":true})"));

    // Yes with a save that works writes the edit, then opens the other file.
    window->split_text->setPlainText(QStringLiteral("{\"current\": false}"));
    window->set_modified(true);
    // One answer is enough this time, because the text can be parsed and no failure message
    // follows.
    answerer.answer_message(QMessageBox::Yes);
    window->open_recent_file(other);
    EXPECT_EQ(parse(read_file(current)), morvane::test::J(R"({"current":false})"));
    EXPECT_EQ(window->current_filename, other);
    EXPECT_FALSE(window->has_unsaved_changes);
}

TEST_F(OpeningTest, ClearHistoryEmptiesTheListAfterAYes) {
    window->_open_file(json_file(QStringLiteral("a.json")));
    ASSERT_FALSE(window->recent_files.isEmpty());
    // "Clear History" stands after the files, so it is the last entry.
    QAction* clear = window->recent_menu->actions().last();
    ASSERT_EQ(clear->text(), QStringLiteral("Clear History"));

    // No is tried through the menu entry and must leave the list alone. Yes is tried below by
    // calling the command itself.
    answerer.answer_message(QMessageBox::No);
    clear->trigger();
    EXPECT_EQ(window->recent_files.size(), 1);

    answerer.answer_message(QMessageBox::Yes);
    window->clear_recent_files();
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Clear Recent Files"));
    EXPECT_EQ(answerer.seen.last().text,
              QStringLiteral("Are you sure you want to clear the recent files list?"));
    EXPECT_TRUE(window->recent_files.isEmpty());
    EXPECT_TRUE(stored_recent().isEmpty());
    // An empty list leaves one placeholder in the menu; "Clear History" goes as well, as there is
    // nothing to clear.
    ASSERT_EQ(window->recent_menu->actions().size(), 1);
    EXPECT_EQ(window->recent_menu->actions()[0]->text(), QStringLiteral("No Recent Files"));
    EXPECT_FALSE(window->recent_files_button->isEnabled());
}

TEST_F(OpeningTest, HomeButtonWithAnEmptyListSaysSo) {
    // Empties the list in memory only. The command is then called directly, since clearing the
    // history disables the button, and it must still cope with an empty list.
    window->recent_files.clear();
    answerer.answer_message(QMessageBox::Ok);
    window->show_recent_files();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Recent Files"));
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("No recent files found"));
}

TEST_F(OpeningTest, HomeButtonPopupOpensThePickedFile) {
    const QString a = json_file(QStringLiteral("a.json"), R"({"picked":1})");
    const QString b = json_file(QStringLiteral("b.json"));
    // The middle path was never created. The list is set directly, so it reaches the popup without
    // any file having been opened.
    window->recent_files = {b, dir.filePath(QStringLiteral("missing.json")), a};
    QStringList texts;
    // The popup is not a dialog: it is answered from a timer once it is the active popup.
    QTimer::singleShot(300, window.get(), [&texts] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) {
            return;
        }
        for (QAction* action : popup->actions()) {
            texts << action->text();
        }
        // A popup with fewer than two entries is closed, as it would otherwise stay open and keep
        // `show_recent_files` waiting.
        if (popup->actions().size() > 1) {
            // Activating the entry and pressing Return picks it as a keyboard user would.
            popup->setActiveAction(popup->actions().at(1));
            QTest::keyClick(popup, Qt::Key_Return);
        } else {
            popup->close();
        }
    });
    window->show_recent_files();
    // The missing file is not offered, so a.json is entry 1 of the popup although it is at index 2
    // in the list.
    EXPECT_EQ(texts, QStringList({"b.json", "a.json"}));
    EXPECT_EQ(window->current_filename, a);
    EXPECT_EQ(window->data, morvane::test::J(R"({"picked":1})"));
}

TEST_F(OpeningTest, DropAcceptsOneJsonFileAndTintsTheHomePage) {
    ASSERT_EQ(window->stack->currentWidget(), window->home_widget);
    // The upper-case suffix checks that ".JSON" is accepted like ".json".
    const QString report = json_file(QStringLiteral("REPORT.JSON"), R"({"dropped":true})");
    const QUrl other = QUrl::fromLocalFile(json_file(QStringLiteral("other.json")));
    // Two files are refused even though both are JSON, and a single file with another suffix is
    // refused as well. Neither drag may leave the page tinted.
    EXPECT_FALSE(drag_enter({QUrl::fromLocalFile(report), other}));
    EXPECT_FALSE(drag_enter({QUrl::fromLocalFile(path(QStringLiteral("notes.txt")))}));
    EXPECT_FALSE(window->is_dragging);
    EXPECT_TRUE(window->home_widget->styleSheet().isEmpty());

    EXPECT_TRUE(drag_enter({QUrl::fromLocalFile(report)}));
    EXPECT_TRUE(window->is_dragging);
    EXPECT_TRUE(window->home_widget->styleSheet().contains(QStringLiteral("rgba(255, 255, 255, 0.1)")));
    // A drag that leaves without dropping has to undo both the flag and the tint.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window.get(), &leave);
    EXPECT_FALSE(window->is_dragging);
    EXPECT_TRUE(window->home_widget->styleSheet().isEmpty());

    EXPECT_TRUE(drag_enter({QUrl::fromLocalFile(report)}));
    // `drop` sends a drag enter of its own, so the window gets two in a row here and has to accept
    // the second too.
    drop({QUrl::fromLocalFile(report)});
    // No leave event follows a drop, so the drop itself has to end the dragging state.
    EXPECT_FALSE(window->is_dragging);
    EXPECT_TRUE(window->home_widget->styleSheet().isEmpty());
    EXPECT_EQ(window->current_filename, report);
    EXPECT_EQ(window->data, morvane::test::J(R"({"dropped":true})"));
    EXPECT_EQ(window->recent_files.first(), report);
    EXPECT_TRUE(answerer.seen.isEmpty());
}

TEST_F(OpeningTest, DropOntoUnsavedEditsAsksFirst) {
    const QString current = json_file(QStringLiteral("current.json"), R"({"current":true})");
    const QString dropped = json_file(QStringLiteral("dropped.json"), R"({"dropped":true})");
    open_with_edit(current, QStringLiteral("{\"current\": \"edited\"}"));

    // Queued before the drop, because the helper runs the queued open, and with it the question,
    // before it returns.
    answerer.answer_message(QMessageBox::Cancel);
    drop({QUrl::fromLocalFile(dropped)});
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Unsaved Changes"));
    EXPECT_EQ(window->current_filename, current);
    EXPECT_TRUE(window->has_unsaved_changes);

    // The cancelled drop left the edit unsaved, so the second drop asks again, and this time the
    // edit is given up.
    answerer.answer_message(QMessageBox::No);
    drop({QUrl::fromLocalFile(dropped)});
    EXPECT_EQ(window->current_filename, dropped);
    // No means the edit is dropped, not saved: the old file still has its first bytes.
    EXPECT_EQ(read_file(current), QByteArray(R"({"current":true})"));
}

TEST_F(OpeningTest, DocumentFromAServerIsSavedAndOpened) {
    // The body is on one line and has a letter outside ASCII, so both the layout and the encoding
    // of the saved file can be checked below.
    morvane::test::AnswerServer server(200, R"({"fetched":["Zoë",2]})");
    const QString target = path(QStringLiteral("fetched.json"));
    const QString address = QString::fromStdString(server.address());
    // Runs while the dialog is open. Load has to be clicked before Open, and Open can follow at
    // once only if the answer has arrived by the time the first click returns.
    answerer.answer_dialog<OpenUrlDialog>([&](OpenUrlDialog* d) {
        d->scheme_combo->setCurrentText(QStringLiteral("http://"));
        d->url_edit->setText(address);
        d->load_button->click();
        d->open_button->click();
    });
    answerer.answer_file(target);
    window->open_from_url();
    ASSERT_EQ(answerer.pending(), 0);
    // First the URL dialog, then the save dialog, which is why index 1 is checked next.
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Save URL Content As"));
    EXPECT_EQ(QFileInfo(answerer.seen[1].proposed).fileName(), QStringLiteral("untitled.json"));
    // The file does not hold the body as received: it is laid out with four spaces per level, and
    // the "ë" is written as UTF-8, not as an escape.
    EXPECT_EQ(read_file(target), QByteArray("{\n    \"fetched\": [\n        \"Zoë\",\n        2\n    ]\n}"));
    EXPECT_EQ(window->current_filename, target);
    EXPECT_EQ(window->recent_files.first(), target);
    EXPECT_EQ(window->last_directory, dir.path());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - fetched.json"));
}

TEST_F(OpeningTest, FetchedNullOrACancelledDialogWritesNothing) {
    // "null" is valid JSON, so the load succeeds and Open becomes available, yet there is no
    // document to save.
    morvane::test::AnswerServer server(200, "null");
    const QString address = QString::fromStdString(server.address());
    answerer.answer_dialog<OpenUrlDialog>([&](OpenUrlDialog* d) {
        d->scheme_combo->setCurrentText(QStringLiteral("http://"));
        d->url_edit->setText(address);
        d->load_button->click();
        EXPECT_TRUE(d->open_button->isEnabled());
        d->open_button->click();
    });
    window->open_from_url();
    // The second round cancels without loading anything.
    answerer.answer_dialog<OpenUrlDialog>([&](OpenUrlDialog* d) { d->cancel_button->click(); });
    window->open_from_url();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(answerer.seen.size(), 2);  // the two dialogs, no save dialog
    EXPECT_FALSE(window->current_filename);
    // Lists the whole folder instead of testing one path, so a file written there under any name
    // would show.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(OpeningTest, OpenFromUrlAsksAboutUnsavedChangesFirst) {
    const QString current = json_file(QStringLiteral("current.json"));
    open_with_edit(current, QStringLiteral("{\"a\": 2}"));
    // Only the question is answered, so Cancel has to end the command before the URL dialog opens;
    // the single entry in `seen` confirms it.
    answerer.answer_message(QMessageBox::Cancel);
    window->open_from_url();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Unsaved Changes"));
    EXPECT_TRUE(window->has_unsaved_changes);
}

TEST_F(OpeningTest, ExampleOfTheCurrentTabIsWrittenAsPreviewedAndOpened) {
    const auto& examples = morvane::files::builtin_examples();
    // Asserted because indices up to 3 are used below.
    ASSERT_EQ(examples.size(), 5u);
    // Index 0 is "Blank", the tab the dialog starts on, and 3 is "User Profile", which needs a
    // change of tab. Together they show that the current tab is used and not just the first.
    for (int index : {0, 3}) {
        const QString target = path(QStringLiteral("example%1.json").arg(index));
        QString previewed;
        answerer.answer_dialog<ExamplesDialog>([&](ExamplesDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Create from Example"));
            EXPECT_EQ(d->tabs->currentIndex(), 0);
            QStringList titles;
            for (int i = 0; i < d->tabs->count(); ++i) {
                titles << d->tabs->tabText(i);
            }
            EXPECT_EQ(titles, QStringList({"Blank", "Application Config", "Project Structure", "User Profile",
                                           "Color Palette"}));
            d->tabs->setCurrentIndex(index);
            // The tab's page is itself the text edit. Its text is copied out here because it is
            // needed after the dialog has closed.
            previewed = qobject_cast<QTextEdit*>(d->tabs->currentWidget())->toPlainText();
            d->create_button->click();
        });
        answerer.answer_file(target);
        window->show_examples_dialog();
        ASSERT_EQ(answerer.pending(), 0);
        EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Save Example As"));
        // The file must match the preview character for character, not only as parsed JSON.
        EXPECT_EQ(QString::fromUtf8(read_file(target)), previewed);
        EXPECT_EQ(window->current_filename, target);
        EXPECT_EQ(window->data, examples[static_cast<std::size_t>(index)].document);
    }
    // Written in the first round and read after the second, so this also shows that the later
    // example left it alone.
    EXPECT_EQ(parse(read_file(path(QStringLiteral("example0.json")))),
              morvane::test::J(R"({"name":"Blank","description":"Blank JSON file","data":{}})"));
    // Member A of the project is the user of the profile; tasks are assigned by the members' addresses.
    const auto key = [](const morvane::json::Value& v, std::string_view k) -> const morvane::json::Value& {
        return *v.as_object().find(k);
    };
    // The positions follow the tab order checked above: 2 is "Project Structure" and 3 is "User
    // Profile".
    const auto& project = examples[2].document;
    const auto& user = key(examples[3].document, "user");
    const auto& member_a = key(project, "team").as_array()[0];
    const auto& member_b = key(project, "team").as_array()[1];
    EXPECT_EQ(key(user, "email"), key(member_a, "email"));
    EXPECT_EQ(key(key(user, "profile"), "full_name"), key(member_a, "name"));
    EXPECT_EQ(key(user, "username"), morvane::test::J(R"("john_doe")"));
    // The assignments cross over: the first task goes to the second member, and the second task to
    // the first.
    EXPECT_EQ(key(key(project, "tasks").as_array()[0], "assigned_to"), key(member_b, "email"));
    EXPECT_EQ(key(key(project, "tasks").as_array()[1], "assigned_to"), key(member_a, "email"));
}

}  // namespace

}  // namespace morvane
