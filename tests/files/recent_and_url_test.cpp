// The recent-files list and its menus, the drag check, and the "Open from URL" dialog against real
// servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include "files/open_url_dialog.h"
#include "files/recent_files.h"
#include "support/answer_server.h"
#include "support/json_helpers.h"
#include "support/test_servers.h"
#include "ui/user_file.h"

namespace morvane {

using namespace morvane::files;

namespace {

// Creates a small valid JSON file and returns its path. The QFile closes when it goes out of
// scope, so the content is on disk before the caller uses the path.
QString touch(const QTemporaryDir& dir, const QString& name) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    return f.fileName();
}

// A separator has no text worth comparing, so it is written as "--"; one list comparison then
// covers the entries, their order and the place of the separator.
QStringList entry_texts(const QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions()) {
        texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
    }
    return texts;
}

}  // namespace

TEST(RecentFiles, DisplayTextShortensOnlyLongPathsOfMoreThanThreeParts) {
    // "/home/user/" has 11 characters and ".json" has 5, together 16, so 44 letters make exactly
    // 60 and 45 make 61. The two paths sit on either side of the limit: 60 is shown whole, 61 is
    // shortened.
    const QString sixty =
        QStringLiteral("/home/user/") + QString(60 - 16, QLatin1Char('a')) + QStringLiteral(".json");
    ASSERT_EQ(sixty.size(), 60);
    const QString sixty_one =
        QStringLiteral("/home/user/") + QString(61 - 16, QLatin1Char('a')) + QStringLiteral(".json");
    // The fixed pieces are again 16 characters: the leading slash and the 15 of "/data/file.json".
    const QString seventy =
        QStringLiteral("/") + QString(70 - 16, QLatin1Char('x')) + QStringLiteral("/data/file.json");
    ASSERT_EQ(seventy.size(), 70);
    // The root slash counts as a part. This path is "/", "dir" and the name, three parts, and
    // stays whole at 75 characters, while the 70-character one above has four and loses its
    // middle. The relative path in the table has four as well and keeps "rel" in front.
    const QString long_three_parts = QStringLiteral("/dir/") + QString(70, QLatin1Char('b'));
    const struct {
        QString path;
        QString shown;
    } cases[] = {
        {QStringLiteral("/tmp/a.json"), QStringLiteral("/tmp/a.json")},
        {sixty, sixty},
        {sixty_one,
         QStringLiteral("/.../user/") + QString(61 - 16, QLatin1Char('a')) + QStringLiteral(".json")},
        {seventy, QStringLiteral("/.../data/file.json")},
        {long_three_parts, long_three_parts},
        {QStringLiteral("rel/") + QString(60, QLatin1Char('c')) + QStringLiteral("/d/e.json"),
         QStringLiteral("rel/.../d/e.json")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(morvane::ui::recent_file_label(c.path), c.shown) << c.path.toStdString();
    }
}

TEST(RecentFiles, ListKeepsTheTenMostRecentWithoutDuplicates) {
    QStringList list;
    // Eleven files go into a list of ten, so /f0.json, the oldest, drops off the end.
    // with_recent_file() returns the new list, so its result has to be assigned.
    for (int i = 0; i < 11; ++i) {
        list = with_recent_file(list, QStringLiteral("/f%1.json").arg(i), 10);
    }
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), QStringLiteral("/f10.json"));
    EXPECT_FALSE(list.contains(QStringLiteral("/f0.json")));
    // The list runs f10, f9, f8, so this is /f8.json. Adding it again moves it to the front and
    // pushes f10 to second place; the size stays at ten because the old entry goes away.
    const QString third = list.at(2);
    list = with_recent_file(list, third, 10);
    EXPECT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), third);
    EXPECT_EQ(list.count(third), 1);
    EXPECT_EQ(list.at(1), QStringLiteral("/f10.json"));
}

TEST(RecentFiles, MenuListsExistingFilesThenClearHistory) {
    QTemporaryDir dir;
    const QString a = touch(dir, QStringLiteral("a.json"));
    const QString b = touch(dir, QStringLiteral("b.json"));
    const QString gone = dir.filePath(QStringLiteral("gone.json"));
    QStringList opened;
    int cleared = 0;
    QMenu menu;
    // The file in the middle was never created, so it gets no entry. That leaves b at index 0, a
    // at 1, the separator at 2 and Clear History at 3, which the checks below rely on.
    fill_recent_menu(
        &menu, {b, gone, a}, [&](const QString& p) { opened << p; }, [&] { ++cleared; });
    EXPECT_TRUE(menu.isEnabled());
    ASSERT_EQ(entry_texts(menu), QStringList({morvane::ui::recent_file_label(b),
                                              morvane::ui::recent_file_label(a), "--", "Clear History"}));
    // The label may be shortened, so the full path is kept in the tooltip and in the action's
    // data.
    EXPECT_EQ(menu.actions()[0]->toolTip(), b);
    EXPECT_EQ(menu.actions()[1]->data().toString(), a);
    menu.actions()[1]->trigger();
    menu.actions()[3]->trigger();
    EXPECT_EQ(opened, QStringList{a});
    EXPECT_EQ(cleared, 1);

    // Rebuilding replaces every entry; a list of only missing files keeps the clear entry.
    fill_recent_menu(
        &menu, {gone}, [&](const QString& p) { opened << p; }, [&] { ++cleared; });
    // The separator and the clear entry stay even with no file above them, because the stored list
    // is not empty and can still be cleared.
    EXPECT_EQ(entry_texts(menu), QStringList({"--", "Clear History"}));

    fill_recent_menu(
        &menu, {}, [&](const QString& p) { opened << p; }, [&] { ++cleared; });
    // An empty list is treated differently from one with missing files: a disabled placeholder
    // stands in, and the menu itself is disabled.
    ASSERT_EQ(entry_texts(menu), QStringList{"No Recent Files"});
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_FALSE(menu.isEnabled());
}

TEST(RecentFiles, DragMustCarryExactlyOneJsonFile) {
    QTemporaryDir dir;
    // The name ends in .json but belongs to a folder, so the suffix alone must not be enough.
    QDir(dir.path()).mkdir(QStringLiteral("folder.json"));
    // None of the files named here is created, so a path is accepted without having to exist. The
    // accepted pair also shows that the suffix is compared without regard to case.
    const auto url = [&](const QString& name) { return QUrl::fromLocalFile(dir.filePath(name)); };
    const struct {
        QList<QUrl> urls;
        bool accepted;
    } cases[] = {
        {{url("data.json")}, true},
        {{url("REPORT.JSON")}, true},
        {{url("data.json"), url("other.json")}, false},
        {{url("notes.txt")}, false},
        {{url("folder.json")}, false},
        {{QUrl(QStringLiteral("https://example.com/a.json"))}, false},
    };
    for (const auto& c : cases) {
        QMimeData mime;
        mime.setUrls(c.urls);
        const auto path = dragged_json_file(&mime);
        EXPECT_EQ(path.has_value(), c.accepted) << c.urls.first().toString().toStdString();
        if (c.accepted) {
            EXPECT_EQ(*path, c.urls.first().toLocalFile());
        }
    }
    // A path dropped as plain text is refused: just the URLs of the drag count.
    QMimeData text_only;
    text_only.setText(QStringLiteral("/tmp/a.json"));
    EXPECT_FALSE(dragged_json_file(&text_only));
}

// --- Open from URL ---------------------------------------------------------------------------------

class OpenUrlDialogTest : public ::testing::Test {
protected:
    // click() does not return until the load has ended, well or badly, so the tests can check the
    // dialog right after this call. While it waits, the dialog keeps serving events.
    void load(const std::string& address, const QString& scheme = QStringLiteral("http://")) {
        dialog.scheme_combo->setCurrentText(scheme);
        dialog.url_edit->setText(QString::fromStdString(address));
        dialog.load_button->click();
    }
    OpenUrlDialog dialog{true};
};

TEST_F(OpenUrlDialogTest, LayoutAtStart) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Open from URL"));
    EXPECT_EQ(dialog.scheme_combo->currentText(), QStringLiteral("https://"));
    EXPECT_EQ(dialog.scheme_combo->count(), 2);
    EXPECT_EQ(dialog.preview->placeholderText(), QStringLiteral("JSON preview will appear here..."));
    EXPECT_TRUE(dialog.preview->isReadOnly());
    EXPECT_FALSE(dialog.open_button->isEnabled());
    // Open is disabled exactly as long as there is no loaded value; the tests below check the two
    // together.
    EXPECT_FALSE(dialog.loaded_value());
}

TEST_F(OpenUrlDialogTest, LoadsAndPreviewsJsonThenAFailedLoadClearsIt) {
    morvane::test::AnswerServer ok(200, R"({"name":"Zoë","list":[1,2]})");
    load("  http://" + ok.address() + "  ");
    EXPECT_EQ(dialog.preview->toPlainText(),
              QStringLiteral("{\n    \"name\": \"Zoë\",\n    \"list\": [\n        1,\n        2\n    ]\n}"));
    EXPECT_TRUE(dialog.open_button->isEnabled());
    ASSERT_TRUE(dialog.loaded_value());
    EXPECT_EQ(*dialog.loaded_value(), morvane::test::J(R"({"name":"Zoë","list":[1,2]})"));
    auto heads = ok.heads();
    // One click makes one request.
    ASSERT_EQ(heads.size(), 1u);
    heads[0] += "\r\n";  // every header line ends in CRLF, the last one too
    EXPECT_NE(heads[0].find("GET /doc.json HTTP/1.1"), std::string::npos) << heads[0];
    EXPECT_NE(heads[0].find("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0.0.0\r\n"),
              std::string::npos);
    EXPECT_NE(heads[0].find("Accept: application/json\r\n"), std::string::npos);

    // The body is valid JSON, but the 404 status alone makes the load fail. The same dialog is
    // used again, so the preview, the value and the Open button of the first load all have to be
    // reset.
    morvane::test::AnswerServer missing(404, R"({"error":"none here"})");
    load(missing.address());
    EXPECT_TRUE(dialog.preview->toPlainText().startsWith(QStringLiteral("Error loading URL:\n")));
    EXPECT_TRUE(dialog.preview->toPlainText().contains(QStringLiteral("404")));
    EXPECT_FALSE(dialog.preview->toPlainText().contains(QStringLiteral("Zoë")));
    EXPECT_FALSE(dialog.open_button->isEnabled());
    EXPECT_FALSE(dialog.loaded_value());
}

// A string far longer than a preview line, without break opportunities: the preview shows the line
// cut, without wrapping; the value loaded is whole.
TEST_F(OpenUrlDialogTest, AnOverlongLineIsCutInThePreviewButLoadedWhole) {
    std::string digits;
    for (int i = 0; digits.size() < 300'000; ++i) {
        digits += "0123456789abcdef"[i % 16];
    }
    morvane::test::AnswerServer ok(200, "{\"h\": \"" + digits + "\"}");
    load(ok.address());
    EXPECT_EQ(dialog.preview->lineWrapMode(), QTextEdit::NoWrap);
    const QString shown = dialog.preview->toPlainText();
    // The limit is for the whole preview, notice and braces included, against 300,000 digits in
    // the value.
    EXPECT_LT(shown.size(), 3000);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("{\n    \"h\": \"0123456789abcdef")))
        << shown.left(80).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("more characters on this line")))
        << shown.right(200).toStdString();
    ASSERT_TRUE(dialog.loaded_value());
    EXPECT_EQ(dialog.loaded_value()->as_object().find("h")->as_string(), digits);
    EXPECT_TRUE(dialog.open_button->isEnabled());
}

TEST_F(OpenUrlDialogTest, BodiesThatAreNotUtf8JsonAreRefused) {
    // The length is given because the literal contains zero bytes; without it the string would end
    // after "{". The six bytes are a byte order mark and "{}" in little-endian UTF-16.
    const std::string utf16("\xff\xfe{\0}\0", 6);
    // The server answers 200 for each of them, so the refusal has to come from the body: other
    // text, another encoding, JSON cut short, and nothing at all.
    const std::string bodies[] = {"<html>not json</html>", utf16, "{\"a\": 1", ""};
    for (const std::string& body : bodies) {
        morvane::test::AnswerServer server(200, body);
        load(server.address());
        EXPECT_TRUE(dialog.preview->toPlainText().startsWith(QStringLiteral("Error loading URL:\n")))
            << dialog.preview->toPlainText().toStdString();
        // Longer than the heading means that a reason follows it.
        EXPECT_GT(dialog.preview->toPlainText().size(), QStringLiteral("Error loading URL:\n").size());
        EXPECT_FALSE(dialog.open_button->isEnabled());
        EXPECT_FALSE(dialog.loaded_value());
    }
}

// A body over the cap is refused, however well it would read: a hostile server cannot fill memory.
TEST_F(OpenUrlDialogTest, BodyOverTheCapIsRefused) {
    // The quotes make this a valid JSON string of two bytes more than the cap, so its size is the
    // one thing that can be held against it.
    const std::string body = "\"" + std::string(OpenUrlDialog::kMaxBodyBytes, 'a') + "\"";
    morvane::test::AnswerServer server(200, body);
    load(server.address());
    EXPECT_TRUE(dialog.preview->toPlainText().startsWith(QStringLiteral("Error loading URL:\n")))
        << dialog.preview->toPlainText().left(200).toStdString();
    EXPECT_FALSE(dialog.open_button->isEnabled());
    EXPECT_FALSE(dialog.loaded_value());
}

TEST_F(OpenUrlDialogTest, NullBodyIsPreviewedAndKeptAsNull) {
    morvane::test::AnswerServer server(200, "null");
    load(server.address());
    EXPECT_EQ(dialog.preview->toPlainText(), QStringLiteral("null"));
    EXPECT_TRUE(dialog.open_button->isEnabled());
    // A loaded null is a value and differs from having loaded nothing, so presence is tested first
    // and the content after it.
    ASSERT_TRUE(dialog.loaded_value());
    EXPECT_TRUE(dialog.loaded_value()->is_null());
}

TEST_F(OpenUrlDialogTest, SelectedSchemeWinsOverTheTypedOne) {
    // A plain HTTP server reached with "https://" sees a TLS handshake, not a GET.
    morvane::test::AnswerServer server(200, "{}");
    load("http://" + server.address(), QStringLiteral("https://"));
    EXPECT_TRUE(dialog.preview->toPlainText().startsWith(QStringLiteral("Error loading URL:\n")));
    // The server may have recorded no request at all, in which case the loop has nothing to check;
    // what it rules out is a GET sent in plain text.
    for (const std::string& head : server.heads()) {
        EXPECT_EQ(head.find("GET /doc.json"), std::string::npos);
    }
}

// TLS's "wrong version number" (a plain HTTP server answering an https:// address) is said in
// words that tell the user what to do.
TEST_F(OpenUrlDialogTest, PlainHttpServerAtAnHttpsAddressIsExplained) {
    morvane::test::AnswerServer server(200, "{}");
    load(server.address(), QStringLiteral("https://"));
    EXPECT_EQ(
        dialog.preview->toPlainText(),
        QStringLiteral("Error loading URL:\nThe server does not speak HTTPS at this address; try http://"));
    EXPECT_FALSE(dialog.open_button->isEnabled());
}

// After Load, whatever its outcome, the address field has the focus again, ready for the next one.
TEST_F(OpenUrlDialogTest, LoadGivesTheFocusBackToTheAddress) {
    dialog.show();
    // A widget has the focus only while its window is active, so the dialog must be shown and
    // activated before hasFocus() can mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000));
    morvane::test::AnswerServer ok(200, "[1]");
    morvane::test::AnswerServer missing(404, "{}");
    for (const std::string& address : {ok.address(), missing.address()}) {
        // The focus is first moved away from the address field; otherwise it might never have left
        // it, and the check would pass without the dialog doing anything.
        dialog.load_button->setFocus();
        load(address);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.url_edit->hasFocus(); }, 3000)) << address;
    }
    // The last address of the loop answered 404, so nothing is left to open.
    EXPECT_TRUE(dialog.open_button->isEnabled() == false);
    dialog.hide();
}

TEST_F(OpenUrlDialogTest, EmptyAddressDoesNothing) {
    // A load that runs replaces this text with a result or an error, so finding it unchanged shows
    // that no load was started.
    dialog.preview->setPlainText(QStringLiteral("kept"));
    // Once spaces and a leading scheme are removed, nothing remains of any of these.
    for (const char* typed : {"", "   ", "https://", "http://  "}) {
        load(typed);
        EXPECT_EQ(dialog.preview->toPlainText(), QStringLiteral("kept")) << typed;
    }
}

TEST_F(OpenUrlDialogTest, StalledServerTimesOutWhileTheWindowKeepsRunning) {
    morvane::test::StalledServer stalled;
    dialog.timeout_ms = 400;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // The timer can fire about 20 times within the 400 ms timeout. Asking for 5 leaves room for a
    // slow machine and would still fail if the wait blocked the event loop.
    tick.start(20);
    load("127.0.0.1:" + std::to_string(stalled.port()) + "/slow");
    EXPECT_TRUE(dialog.preview->toPlainText().startsWith(QStringLiteral("Error loading URL:\n")))
        << dialog.preview->toPlainText().toStdString();
    EXPECT_FALSE(dialog.open_button->isEnabled());
    EXPECT_GE(ticks, 5) << "events were not served while the request ran";
    // After a timeout the button can be pressed again for another try.
    EXPECT_TRUE(dialog.load_button->isEnabled());
}

TEST_F(OpenUrlDialogTest, ClosingTheDialogCancelsARunningRequest) {
    morvane::test::StalledServer stalled;
    // The timeout is far above the 5 seconds allowed below, so an early return can come only from
    // the dialog being closed.
    dialog.timeout_ms = 30'000;
    // Scheduled before the load because load() blocks; it fires from the events served during the
    // wait.
    QTimer::singleShot(150, &dialog, [this] { dialog.reject(); });
    QElapsedTimer clock;
    clock.start();
    load("127.0.0.1:" + std::to_string(stalled.port()) + "/slow");
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(dialog.loaded_value());
}

}  // namespace morvane
