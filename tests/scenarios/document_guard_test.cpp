// Recovery copies, autosave and files changed on disk, through a real window: the copy follows the
// edits and goes on save, revert and clean close; autosave writes only a text that reads, never under
// an open dialog and never over another program's version; start-up offers what a crashed editor left.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCursor>

#include "editor/code_editor.h"
#include "files/document_guard.h"
#include "files/recovery_store.h"
#include "support/window_fixture.h"
#include "ui/settings_keys.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

const QByteArray kDocument = R"({"name": "before"})";

class DocumentGuardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        guard()->recovery_delay_ms = 50;
        guard()->busy_retry_ms = 50;
        // Copies left by earlier tests in this process are not this test's business.
        QDir(RecoveryStore::default_folder()).removeRecursively();
    }
    DocumentGuard* guard() const { return window->document_guard; }

    QString open_document(const QByteArray& bytes = kDocument) {
        const QString file = write_file(QStringLiteral("doc.json"), bytes);
        window->start({file});
        EXPECT_EQ(window->current_filename.value_or(QString()), file);
        return file;
    }
    void type_at_end(const QString& text) {
        QTextCursor cursor(window->split_text->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    void replace_text(const QString& text) {
        QTextCursor cursor(window->split_text->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
    }
    QString recovery_copy() const {
        const auto entry = RecoveryStore::read(window->document_guard->store().session_file());
        return entry ? entry->text : QString();
    }
    // Another program rewrites the file (its size changes, so does its time stamp).
    static void change_on_disk(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void enable_autosave(int seconds) {
        window->settings->setValue(settings_keys::autosave_enabled, true);
        window->settings->setValue(settings_keys::autosave_interval, seconds);
    }
};

TEST_F(DocumentGuardTest, RecoveryStoreKeepsTextPathAndViewAndHidesLiveSessions) {
    QTemporaryDir folder;
    auto writer = std::make_unique<RecoveryStore>(folder.path());
    RecoveryEntry entry;
    entry.document_path = QStringLiteral("/somewhere/doc.json");
    entry.view = QStringLiteral("text");
    // Does not read, is not split at its line break, keeps a character beyond U+FFFF and a lone
    // surrogate as typed.
    entry.text = QStringLiteral("{\"broken\": \n\u00e9 \U0001F600 [") + QChar(0xD800);
    entry.base = DiskStamp{true, 42, 123456789, 7};
    ASSERT_TRUE(writer->write(entry));
    RecoveryStore reader(folder.path());
    // A running editor's copy is never offered to another.
    EXPECT_TRUE(reader.leftovers().empty());

    writer.reset();  // the editor is gone, its copy stays
    const auto left = reader.leftovers();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].document_path, entry.document_path);
    EXPECT_EQ(left[0].view, entry.view);
    EXPECT_EQ(left[0].text, entry.text);
    EXPECT_EQ(left[0].base, entry.base);
    RecoveryStore::discard(left[0].file);
    EXPECT_TRUE(reader.leftovers().empty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    // Files that are not copies of ours are skipped, not read as documents.
    QFile stray(QDir(folder.path()).filePath(QStringLiteral("stray.recovery")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("not a header\n{}");
    stray.close();
    EXPECT_TRUE(reader.leftovers().empty());
}

TEST_F(DocumentGuardTest, CopyFollowsTheEditsAndGoesOnSaveRevertAndCleanClose) {
    const QString file = open_document();
    EXPECT_FALSE(guard()->store().has_copy());

    // Save.
    type_at_end(QStringLiteral(" x"));  // no longer reads: kept as typed
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard()->store().has_copy(); }, 5000));
    EXPECT_TRUE(recovery_copy().endsWith(QStringLiteral("} x")));
    replace_text(QStringLiteral(R"({"name": "after"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recovery_copy().contains(QStringLiteral("after")); }, 5000));
    window->save_file();
    EXPECT_FALSE(window->has_unsaved_changes);
    EXPECT_FALSE(guard()->store().has_copy());

    // Revert.
    type_at_end(QStringLiteral(" "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard()->store().has_copy(); }, 5000));
    answerer.answer_message(QMessageBox::Yes);  // "Revert File"
    window->revert_file();
    EXPECT_FALSE(guard()->store().has_copy());

    // Closing the window without saving is a clean close too.
    type_at_end(QStringLiteral(" "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard()->store().has_copy(); }, 5000));
    answerer.answer_message(QMessageBox::No);  // "Unsaved Changes"
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(guard()->store().has_copy());
    EXPECT_EQ(read_file(file), QByteArray(R"({
    "name": "after"
})"));
}

TEST_F(DocumentGuardTest, AutosaveWritesAfterTheIntervalOnlyWhenAskedTo) {
    const QString file = open_document();
    // Off (the default): the document stays unsaved.
    replace_text(QStringLiteral(R"({"name": "off"})"));
    guard()->autosave();
    EXPECT_EQ(read_file(file), kDocument);
    EXPECT_TRUE(window->has_unsaved_changes);

    enable_autosave(1);
    QSignalSpy saved(guard(), &DocumentGuard::autosaved);
    replace_text(QStringLiteral(R"({"name": "on"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() == 1; }, 10000));
    EXPECT_EQ(parse(read_file(file)), parse(R"({"name": "on"})"));
    EXPECT_FALSE(window->has_unsaved_changes);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - doc.json"));
    EXPECT_FALSE(guard()->store().has_copy());
}

TEST_F(DocumentGuardTest, AutosaveSkipsTextThatDoesNotReadAndWaitsForOpenDialogs) {
    const QString file = open_document();
    enable_autosave(3600);  // the timer stays out of the way; each attempt is made by hand

    replace_text(QStringLiteral(R"({"name": )"));
    guard()->autosave();
    EXPECT_EQ(read_file(file), kDocument);
    EXPECT_TRUE(window->has_unsaved_changes);
    EXPECT_TRUE(answerer.seen.isEmpty());  // no error box from a background save

    replace_text(QStringLiteral(R"({"name": "dialog"})"));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Busy"), QStringLiteral("open"), QMessageBox::Ok,
                    window.get());
    answerer.answer_dialog<QMessageBox>([](QMessageBox*) {});  // left open
    box.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &box; }, 5000));
    guard()->autosave();
    QTest::qWait(200);  // retries while the dialog stays open
    EXPECT_EQ(read_file(file), kDocument);
    box.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->has_unsaved_changes; }, 5000));
    EXPECT_EQ(parse(read_file(file)), parse(R"({"name": "dialog"})"));
}

TEST_F(DocumentGuardTest, NoSaveOverAFileChangedOnDiskWithoutAsking) {
    const QString file = open_document();
    enable_autosave(3600);
    replace_text(QStringLiteral(R"({"name": "mine"})"));
    const QByteArray theirs = R"({"name": "theirs", "more": 1})";
    change_on_disk(file, theirs);

    // Autosave asks; keeping the edits writes nothing now.
    answerer.answer_message(QMessageBox::No);
    guard()->autosave();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("File Changed on Disk"));
    EXPECT_TRUE(answerer.seen[0].text.contains(QStringLiteral("Your unsaved changes will be lost.")));
    EXPECT_EQ(read_file(file), theirs);
    EXPECT_TRUE(window->has_unsaved_changes);
    // The user chose their version: the next autosave writes it.
    guard()->autosave();
    EXPECT_EQ(parse(read_file(file)), parse(R"({"name": "mine"})"));

    // Save asks too: No leaves the other program's file whole, Yes overwrites it.
    replace_text(QStringLiteral(R"({"name": "mine again"})"));
    change_on_disk(file, theirs);
    answerer.answer_message(QMessageBox::No);
    window->save_file();
    EXPECT_EQ(read_file(file), theirs);
    EXPECT_TRUE(window->has_unsaved_changes);
    answerer.answer_message(QMessageBox::Yes);
    window->save_file();
    EXPECT_EQ(parse(read_file(file)), parse(R"({"name": "mine again"})"));
    EXPECT_EQ(answerer.pending(), 0);
}

TEST_F(DocumentGuardTest, FocusNoticesAFileChangedOnDisk) {
    const QString file = open_document();
    const QByteArray theirs = R"({"name": "theirs"})";

    // Reload: the window shows the other program's version, unmodified.
    change_on_disk(file, theirs + " ");
    answerer.answer_message(QMessageBox::Yes);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.pending() == 0; }, 5000));
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("File Changed on Disk"));
    EXPECT_EQ(window->data, parse(theirs));
    EXPECT_FALSE(window->has_unsaved_changes);

    // Keep: the edits stay, the file is untouched, and the same change is not asked about twice.
    replace_text(QStringLiteral(R"({"name": "mine"})"));
    change_on_disk(file, theirs + "  ");
    answerer.answer_message(QMessageBox::No);
    guard()->window_activated();
    EXPECT_EQ(answerer.seen.size(), 2);
    EXPECT_TRUE(window->has_unsaved_changes);
    EXPECT_EQ(read_file(file), theirs + "  ");
    guard()->window_activated();
    EXPECT_EQ(answerer.seen.size(), 2);
    EXPECT_FALSE(answerer.unexpected_dialog);

    // A removed file is reported; the document stays open and modified.
    ASSERT_TRUE(QFile::remove(file));
    answerer.answer_message(QMessageBox::Ok);
    guard()->window_activated();
    ASSERT_EQ(answerer.seen.size(), 3);
    EXPECT_TRUE(answerer.seen[2].text.contains(QStringLiteral("removed or renamed")));
    EXPECT_TRUE(window->has_unsaved_changes);
    EXPECT_EQ(window->stack->currentWidget(), window->split_widget);
}

TEST_F(DocumentGuardTest, StartUpRestoresOrDiscardsWhatAnEditorLeftBehind) {
    struct Case {
        const char* name;
        QByteArray text;
        QString view;
        bool restore;
    };
    const Case cases[] = {
        {"reads, split view", R"({"kept": [1, 2]})", QStringLiteral("split"), true},
        {"does not read", R"({"kept": [1, 2)", QStringLiteral("split"), true},
        {"discarded", R"({"kept": 1})", QStringLiteral("tree"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write_file(QStringLiteral("left.json"), kDocument);
        {
            RecoveryStore crashed;  // gone without removing its copy
            RecoveryEntry entry;
            entry.document_path = file;
            entry.view = c.view;
            entry.text = QString::fromUtf8(c.text);
            entry.base = DiskStamp::of(file);
            ASSERT_TRUE(crashed.write(entry));
        }
        window = std::make_unique<Morvane>();
        window->show();
        answerer.seen.clear();
        answerer.answer_dialog<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->objectName(), QStringLiteral("recovery_box"));
            box->findChild<QPushButton*>(c.restore ? QStringLiteral("restore_button")
                                                   : QStringLiteral("discard_button"))
                ->click();
        });
        window->start({});
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Recover Unsaved Changes"));
        EXPECT_EQ(read_file(file), kDocument);  // nothing written to the user's file
        const auto left = window->document_guard->store().leftovers();
        EXPECT_TRUE(left.empty());
        if (!c.restore) {
            EXPECT_EQ(window->stack->currentWidget(), window->home_widget);
            EXPECT_FALSE(window->has_unsaved_changes);
            continue;
        }
        EXPECT_TRUE(window->has_unsaved_changes);
        EXPECT_EQ(window->current_filename.value_or(QString()), file);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvane - left.json*"));
        const auto parsed = morvane::json::parse(c.text.toStdString());
        if (parsed.ok()) {
            EXPECT_EQ(window->current_view, ViewKind::Split);
            EXPECT_EQ(window->data, *parsed.value);
        } else {
            EXPECT_EQ(window->current_view, ViewKind::Text);
            EXPECT_EQ(window->text_editor->toPlainText(), QString::fromUtf8(c.text));
        }
        // Saving the restored document writes it to its file.
        if (parsed.ok()) {
            window->save_file();
            EXPECT_EQ(parse(read_file(file)), *parsed.value);
        }
        // Leaves no copy of this window behind for the next case.
        window->document_guard->closing_cleanly();
        window->has_unsaved_changes = false;
    }
}

TEST_F(DocumentGuardTest, FilesFromTheCommandLine) {
    // A missing file: the usual error over the home page.
    answerer.answer_message(QMessageBox::Ok);
    window->start({path(QStringLiteral("missing.json"))});
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_TRUE(answerer.seen[0].text.startsWith(QStringLiteral("Error opening file: ")));
    EXPECT_EQ(window->stack->currentWidget(), window->home_widget);

    // Several files: the first opens, the others are named.
    const QString a = write_file(QStringLiteral("a.json"), "[1]");
    const QString b = write_file(QStringLiteral("b.json"), "[2]");
    const QString c = write_file(QStringLiteral("c.json"), "[3]");
    answerer.answer_message(QMessageBox::Ok);
    window->open_handed_files({a, b, c});
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Open Files"));
    EXPECT_TRUE(answerer.seen[1].text.contains(b) && answerer.seen[1].text.contains(c));
    EXPECT_FALSE(answerer.seen[1].text.contains(a));
    EXPECT_EQ(window->current_filename.value_or(QString()), a);

    // A handed file after edits: the unsaved-changes question first; Cancel keeps the document.
    window->set_modified(true);
    answerer.answer_message(QMessageBox::Cancel);
    window->open_handed_files({b});
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Unsaved Changes"));
    EXPECT_EQ(window->current_filename.value_or(QString()), a);

    // An XML file goes through the conversion question.
    const QString xml = write_file(QStringLiteral("d.xml"), "<a>1</a>");
    answerer.answer_message(QMessageBox::No);
    window->set_modified(false);
    window->open_handed_files({xml});
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Convert File"));
    EXPECT_EQ(window->current_filename.value_or(QString()), a);
    EXPECT_EQ(answerer.pending(), 0);
}

}  // namespace

}  // namespace morvane
