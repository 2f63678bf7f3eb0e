// The version probe and the update button against a version server started by the test.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>

#include "app/morvane.h"
#include "net/http_server.h"
#include "support/modal_answerer.h"
#include "support/test_servers.h"
#include "support/test_settings.h"
#include "telemetry/update_checker.h"
#include "ui/settings_keys.h"

namespace morvane {

using morvane::net::HttpServer;
using morvane::net::ServerRequest;
using morvane::net::ServerResponse;
using morvane::test::ModalAnswerer;
using morvane::test::StalledServer;

namespace {

// Serves /version.json with whatever the test sets; counts the requests.
class VersionServer {
public:
    // The handler captures `this` and reads `status_` and `body_` at each request, so one running
    // server can play every case of a table: a test calls serve() and then probes. Starting on
    // port 0 lets the system pick a free port, which base() then reads back.
    VersionServer()
        : server_(
              [this](const ServerRequest& r) {
                  // Counted before the path is looked at, so a request for a wrong path shows in
                  // `requests` too, although it gets a 404.
                  ++requests;
                  // This is the lock serve() takes, so a reply cannot pair the status of one case
                  // with the body of another.
                  std::lock_guard<std::mutex> lock(mutex_);
                  if (r.target != "/version.json") {
                      return ServerResponse{404, {}, nullptr};
                  }
                  // The body is copied into a string of its own while the lock is held, so a later
                  // serve() does not change a reply still being sent.
                  return ServerResponse{status_, {}, std::make_shared<const std::string>(body_)};
              },
              nullptr) {
        EXPECT_TRUE(server_.start(0));
    }
    void serve(int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    std::atomic<int> requests{0};

private:
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    // Keep this member last. Members are destroyed in reverse order, so the server goes first,
    // while the mutex, status and body its handler uses still exist.
    HttpServer server_;
};

// Stands in for the desktop's browser. QDesktopServices calls its handler by slot name, so this
// has to be a QObject, and renaming `open` would still compile but break the handlers registered
// in SetUp().
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class UpdateCheckTest : public ::testing::Test {
protected:
    // The order matters: stored settings are cleared before a test relies on defaults, and the
    // checker comes last because it is handed the settings object and its tests expect the server
    // address to be in the environment.
    void SetUp() override {
        morvane::test::clear_settings();
        settings = std::make_unique<QSettings>(settings_keys::organisation, settings_keys::application);
        qputenv("MORVANE_UPDATE_SERVER", QByteArray::fromStdString(server.base()));
        checker = std::make_unique<UpdateChecker>(QStringLiteral("1.0"), settings.get());
        // "file" is caught as well, so a file link that got through would be recorded in
        // `catcher.opened` and not started on the machine running the test.
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        }
    }
    void TearDown() override {
        // URL handlers are global to the process. They are removed while `catcher` still exists,
        // or later code would be left with a handler pointing at a destroyed object.
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
        checker.reset();
        qunsetenv("MORVANE_UPDATE_SERVER");
    }
    // Runs one probe to its end; false when it did not end within `ms`.
    bool probe_to_end(int ms = 3000) {
        // The spy is in place before the probe starts. wait() looks for an emission that comes
        // after it is called, so this helper relies on the probe ending from the event loop and
        // not inside probe() itself.
        QSignalSpy finished(checker.get(), &UpdateChecker::probe_finished);
        if (!checker->probe()) {
            return false;
        }
        return finished.wait(ms);
    }

    VersionServer server;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<UpdateChecker> checker;
    UrlCatcher catcher;
    ModalAnswerer answerer;
};

}  // namespace

// Versions are compared for difference, not order: with "1.0" running, "0.9" is an update just as
// "1.1" is.
TEST_F(UpdateCheckTest, AnyOtherVersionThanTheRunningOneIsAnUpdate) {
    struct Case {
        int status;
        std::string body;
        bool update;
        QString version;
        QString link;
    };
    const QString dl = QStringLiteral("https://downloads.example.test/get");
    // A version that is not text is taken as its JSON text and counts as different: the number 1.0
    // is an update although it reads "1.0", and null gives "null". A missing version, a body that
    // is not an object, a byte that is not UTF-8 or a status other than 200 gives none.
    const std::vector<Case> cases = {
        {200, R"({"version": "1.0", "link": "https://downloads.example.test/get"})", false, {}, {}},
        {200, R"({"version": "1.1", "link": "https://downloads.example.test/get"})", true, "1.1", dl},
        {200, R"({"version": "0.9", "link": "https://downloads.example.test/get", "x": 1})", true, "0.9", dl},
        {200, R"({"version": 1.0, "link": "https://downloads.example.test/get"})", true, "1.0", dl},
        {200, R"({"version": null})", true, "null", {}},
        {200, R"({"version": "2.0"})", true, "2.0", {}},
        {200, R"({"link": "https://downloads.example.test/get"})", false, {}, {}},
        {200, "<html>not json</html>", false, {}, {}},
        {200, R"(["1.1"])", false, {}, {}},
        {200, "{\"version\": \"1.1\xff\"}", false, {}, {}},
        {404, R"({"version": "1.1"})", false, {}, {}},
        {500, "", false, {}, {}},
    };
    // One checker goes through all rows in order, so the row with a link but no version also shows
    // that has_update() falls back to false after the "2.0" row had set it.
    for (const auto& c : cases) {
        server.serve(c.status, c.body);
        // A fresh spy for each row makes the count that of this probe alone: one signal for an
        // update, none otherwise.
        QSignalSpy found(checker.get(), &UpdateChecker::update_available);
        ASSERT_TRUE(probe_to_end()) << c.body;
        EXPECT_EQ(checker->has_update(), c.update) << c.body;
        ASSERT_EQ(found.size(), c.update ? 1 : 0) << c.body;
        if (c.update) {
            EXPECT_EQ(found[0][0].toString(), c.version) << c.body;
            EXPECT_EQ(found[0][1].toString(), c.link) << c.body;
        }
    }
    // Twelve rows, twelve requests: a probe asks once and does not retry, even after a 404 or 500.
    EXPECT_EQ(server.requests.load(), static_cast<int>(cases.size()));
    EXPECT_TRUE(answerer.seen.isEmpty()) << "the probe never shows anything";
}

TEST_F(UpdateCheckTest, TheProbeNeverHoldsTheWindowAndAStalledServerMeansNoUpdate) {
    // An update is found first, so the false expected after the stalled probe proves that a failed
    // probe clears the earlier result.
    server.serve(200, R"({"version": "1.1"})");
    ASSERT_TRUE(probe_to_end());
    ASSERT_TRUE(checker->has_update());

    StalledServer stalled;
    // The checker already exists here, so this works because the address is looked up again for
    // each probe.
    qputenv("MORVANE_UPDATE_SERVER", QByteArray::fromStdString(stalled.url("")));
    checker->timeout_ms = 300;
    QSignalSpy finished(checker.get(), &UpdateChecker::probe_finished);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(checker->probe());
    // The bound lies well under the 300 ms time-out, so a probe that waited for the silent server
    // would exceed it.
    EXPECT_LT(t.elapsed(), 100) << "returns before the answer";
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_FALSE(checker->has_update());
    EXPECT_EQ(finished[0][0].toBool(), false);
}

TEST_F(UpdateCheckTest, TheServerAddressComesFromTheEnvironmentOrTheSettingsAndNoneMeansNoRequest) {
    // SetUp() cleared the stored settings, so with the variable gone there is no address from
    // either source.
    qunsetenv("MORVANE_UPDATE_SERVER");
    EXPECT_TRUE(checker->version_url().isEmpty());
    QSignalSpy finished(checker.get(), &UpdateChecker::probe_finished);
    EXPECT_FALSE(checker->probe());
    EXPECT_FALSE(checker->has_update());
    checker->check_update(nullptr);
    // Runs the event loop for a while, so that a request or signal that was merely delayed would
    // show up in the checks below.
    QTest::qWait(100);
    EXPECT_EQ(server.requests.load(), 0);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(answerer.seen.isEmpty());

    settings->setValue(settings_keys::update_server, QStringLiteral("updates.example.test"));
    EXPECT_EQ(checker->version_url(), QStringLiteral("https://updates.example.test/version.json"));
    settings->setValue(settings_keys::update_server, QString::fromStdString(server.base() + "/"));
    EXPECT_EQ(checker->version_url(), QString::fromStdString(server.base() + "/version.json"));
    // The settings still hold the test server's address, so both sources are set and the result
    // shows which comes first. Only the address is built here; nothing is requested from it.
    qputenv("MORVANE_UPDATE_SERVER", "http://127.0.0.1:1");
    EXPECT_EQ(checker->version_url(), QStringLiteral("http://127.0.0.1:1/version.json"))
        << "the environment wins";
}

TEST_F(UpdateCheckTest, TheButtonOpensTheDownloadPageOrSaysWhyNot) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        QString opened;  // the page handed to the desktop, if any
        QString title;   // the box shown, if any
        QString text_start;
    };
    const QString warn = QStringLiteral("Не удалось проверить обновления: ");
    // A box appears in two cases: the version is the running one, or the body is not JSON. With no
    // link, no version, a link that is not a web page or a 404, the button opens nothing and stays
    // silent, even where the 404 body names a newer version.
    const std::vector<Case> cases = {
        {"newer",
         200,
         R"({"version": "1.1", "link": "https://downloads.example.test/get"})",
         QStringLiteral("https://downloads.example.test/get"),
         {},
         {}},
        {"older",
         200,
         R"({"version": "0.9", "link": "http://downloads.example.test/old"})",
         QStringLiteral("http://downloads.example.test/old"),
         {},
         {}},
        {"same",
         200,
         R"({"version": "1.0", "link": "https://downloads.example.test/get"})",
         {},
         QStringLiteral("Обновление не требуется"),
         QStringLiteral("У вас установлена последняя версия приложения.")},
        {"no link", 200, R"({"version": "1.1"})", {}, {}, {}},
        {"no version", 200, R"({"link": "https://downloads.example.test/get"})", {}, {}, {}},
        {"not a web page", 200, R"({"version": "1.1", "link": "file:///bin/sh"})", {}, {}, {}},
        {"missing file", 404, R"({"version": "1.1", "link": "https://x.test/"})", {}, {}, {}},
        {"not json", 200, "version=1.1", {}, QStringLiteral("Ошибка"), warn + "Expecting value"},
    };
    for (const auto& c : cases) {
        server.serve(c.status, c.body);
        catcher.opened.clear();
        answerer.seen.clear();
        // The answer is queued before check_update(), which shows its box and returns after it is
        // closed. Rows without a title queue nothing, so a box there would have no answer waiting.
        if (!c.title.isEmpty()) {
            answerer.answer_message(QMessageBox::Ok);
        }
        checker->check_update(nullptr);
        EXPECT_EQ(catcher.opened.isEmpty() ? QString() : catcher.opened[0].toString(), c.opened) << c.name;
        ASSERT_EQ(answerer.seen.size(), c.title.isEmpty() ? 0 : 1) << c.name;
        if (!c.title.isEmpty()) {
            EXPECT_EQ(answerer.seen[0].title, c.title) << c.name;
            EXPECT_TRUE(answerer.seen[0].text.startsWith(c.text_start))
                << c.name << answerer.seen[0].text.toStdString();
        }
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(UpdateCheckTest, TheButtonWarnsWhenTheServerCannotBeReached) {
    StalledServer stalled;
    checker->timeout_ms = 300;
    std::string refused;
    {
        // The inner scope ends this server after its address is taken, which leaves an address
        // where a connection is refused.
        StalledServer gone;
        refused = gone.url("");
    }
    // Two ways to fail: the stalled server runs into the 300 ms time-out, the other address
    // refuses the connection. Both must give the same kind of warning.
    for (const std::string& base : {stalled.url(""), refused}) {
        qputenv("MORVANE_UPDATE_SERVER", QByteArray::fromStdString(base));
        answerer.seen.clear();
        answerer.answer_message(QMessageBox::Ok);
        QElapsedTimer t;
        t.start();
        checker->check_update(nullptr);
        EXPECT_LT(t.elapsed(), 3000);
        ASSERT_EQ(answerer.seen.size(), 1) << base;
        EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Ошибка"));
        EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(answerer.seen[0].text.startsWith(QStringLiteral("Не удалось проверить обновления: ")));
        // The fixed opening is 33 characters long, so more than 40 means that a reason of at least
        // eight characters follows it.
        EXPECT_GT(answerer.seen[0].text.size(), 40) << "names the failure";
    }
    EXPECT_TRUE(catcher.opened.isEmpty());
}

TEST(VersionFile, ReadsTheTwoMembersItNeeds) {
    // The version [1] is not text, so it is taken as "[1]", which differs from "1.0". `has_link`
    // tells that the member is there, `link` whether it is usable: the number 5 sets the first and
    // leaves the second empty.
    const auto f = read_version_file(200, R"({"version": [1], "link": 5})", QStringLiteral("1.0"));
    EXPECT_TRUE(f.readable);
    EXPECT_TRUE(f.update);
    EXPECT_EQ(f.version, QStringLiteral("[1]"));
    EXPECT_TRUE(f.has_link);
    EXPECT_TRUE(f.link.isEmpty()) << "a link that is not text is no link";
    // "2" differs from "1.0", yet the status is 201 and not 200, so there is no update.
    EXPECT_FALSE(read_version_file(201, R"({"version": "2"})", QStringLiteral("1.0")).update);
    EXPECT_FALSE(read_version_file(200, R"({"version": "2.0"})", QStringLiteral("2.0")).update);
}

#include "update_checker_test.moc"

// A server that sends a byte now and then never lets a wait for data run out: the button's request
// still ends within 5 s, however long its own time-out, and says why.
TEST_F(UpdateCheckTest, TheButtonsRequestEndsWithinFiveSecondsAgainstADrippingServer) {
    morvane::test::DripServer drip(100, 1000, 12'000);
    qputenv("MORVANE_UPDATE_SERVER", QByteArray::fromStdString(drip.url("")));
    // Far above the 5 s limit, so the checker's own time-out cannot be what ends the request.
    checker->timeout_ms = 60'000;
    answerer.answer_message(QMessageBox::Ok);
    QElapsedTimer t;
    t.start();
    checker->check_update(nullptr);
    // The two bounds enclose 5 s: an earlier end would mean some other failure, a later one that
    // the arriving bytes kept extending the wait.
    EXPECT_GE(t.elapsed(), 4500);
    EXPECT_LT(t.elapsed(), 7000);
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(answerer.seen[0].text.contains(QStringLiteral("time-out")))
        << answerer.seen[0].text.toStdString();
    // Shows that data really was flowing, which sets this case apart from the stalled server.
    EXPECT_GT(drip.bytes_sent.load(), 10);
    EXPECT_TRUE(catcher.opened.isEmpty());
}

// "Check for updates on startup" off: a window starts without asking the update server; on (the
// default), the start-up probe reaches it. The server counts what it receives.
TEST_F(UpdateCheckTest, StartUpProbeFollowsTheAutoUpdateSetting) {
    server.serve(200, R"({"version": "9.9", "link": "http://127.0.0.1/download"})");
    // Stored before the window is built, because the start-up probe follows the value it finds
    // then.
    settings->setValue(settings_keys::auto_update, false);
    EXPECT_FALSE(checker->probe_at_startup());
    auto quiet = std::make_unique<Morvane>();
    quiet->show();
    QTest::qWait(300);
    EXPECT_EQ(server.requests.load(), 0);
    // isVisibleTo() tells whether the button itself is hidden, whatever the state of the window
    // around it.
    EXPECT_FALSE(quiet->update_button->isVisibleTo(quiet.get()));
    // The first window is gone before the setting changes, so the single request counted below
    // belongs to the second one.
    quiet.reset();

    settings->setValue(settings_keys::auto_update, true);
    auto asking = std::make_unique<Morvane>();
    asking->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asking->has_update; }, 5000));
    EXPECT_EQ(server.requests.load(), 1);
    EXPECT_TRUE(asking->update_button->isVisibleTo(asking.get()));
}

}  // namespace morvane
