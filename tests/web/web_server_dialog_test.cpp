// The web server dialog driven through its named widgets, with a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <memory>
#include <thread>

#include "json/writer.h"
#include "net/http_server.h"
#include "support/json_helpers.h"
#include "support/modal_answerer.h"
#include "support/raw_socket.h"
#include "web/web_server_dialog.h"
#include "web_test_helpers.h"

namespace morvane {

using morvane::test::fetch;
using morvane::test::J;
using morvane::test::ModalAnswerer;
using morvane::test::wait_until;

namespace {

// Receives the addresses that the dialog asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses are kept in order of arrival, so a test can check both how many were opened and
    // which ones.
    QList<QUrl> opened;
public slots:
    // Qt finds this slot at run time by the text "open" given to setUrlHandler, so a rename here
    // must be made there too; the compiler would not notice a mismatch.
    void open(const QUrl& url) { opened.append(url); }
};

// A port that is free right now: bind port 0, note what the system chose, release it.
int free_port() {
    morvane::net::HttpServer probe(nullptr, nullptr);
    EXPECT_TRUE(probe.start(0));
    // The port number is read before the probe is destroyed, and that destruction is what frees
    // the port for the caller.
    return probe.port();
}

// Googletest builds a new fixture for each test, so every test begins with a stopped dialog, the
// hello/world document and no file name. Tests steer the dialog by assigning to the members below,
// which it reads through callbacks.
class WebServerDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        document = J(R"({"hello": "world"})");
        // Both callbacks read the fixture's members at the moment they are called. A test can
        // therefore change the document or file after the dialog exists, and the dialog sees the
        // new value the next time it asks.
        dialog = std::make_unique<WebServerDialog>(
            [this]() -> const morvane::json::Value& { return document; }, [this] { return file; });
        dialog->show();
    }
    // The answerer and the temporary directory are declared after the dialog and would be
    // destroyed before it. Resetting here ends the dialog, and a server still running in it, while
    // all the members are alive.
    void TearDown() override { dialog.reset(); }

    template <typename T>
    T* child(const char* name) {
        // The lookup needs both the object name and the widget type to match, and gives null
        // otherwise. The expectation prints the name that failed but does not end the test.
        T* w = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Checks "Custom Port" and sets the spin box to a free port; returns it.
    int use_free_port() {
        const int port = free_port();
        // The box has to be checked for the spin value to count: unchecked, the dialog uses 8000
        // whatever the spin box holds.
        child<QCheckBox>("custom_port_checkbox")->setChecked(true);
        child<QSpinBox>("port_spinbox")->setValue(port);
        return port;
    }
    // The spin box is left out on purpose, because in the stopped state it is enabled or not
    // depending on the custom port checkbox.
    bool looks_stopped() {
        return child<QLabel>("status_label")->text() == QStringLiteral("Web Server is stopped") &&
               child<QPushButton>("toggle_button")->text() == QStringLiteral("Start") &&
               child<QLabel>("status_indicator")->styleSheet().contains(QStringLiteral("gray")) &&
               child<QCheckBox>("custom_port_checkbox")->isEnabled() &&
               !child<QPushButton>("open_browser_btn")->isEnabled();
    }
    // While running, both port controls are locked, even with the custom port checked, so the
    // address shown cannot drift from the port being served.
    bool looks_running() {
        return child<QLabel>("status_label")->text() == QStringLiteral("Web Server is running") &&
               child<QPushButton>("toggle_button")->text() == QStringLiteral("Stop") &&
               child<QLabel>("status_indicator")->styleSheet().contains(QStringLiteral("#2ecc71")) &&
               !child<QCheckBox>("custom_port_checkbox")->isEnabled() &&
               !child<QSpinBox>("port_spinbox")->isEnabled() &&
               child<QPushButton>("open_browser_btn")->isEnabled();
    }
    // An empty console gives a list with one empty string, not an empty list, so taking the last
    // line works even before anything is logged.
    QStringList log_lines() {
        return child<QPlainTextEdit>("log_console")->toPlainText().split(QLatin1Char('\n'));
    }

    morvane::json::Value document;
    // Without a value the served name is demo-json.json. With one, only the last part of the path
    // is used: /docs/report.json is served as /report.json.
    std::optional<QString> file;
    std::unique_ptr<WebServerDialog> dialog;
    // Answers must be queued before the click that opens a modal window, because the click does
    // not return until that window is closed.
    ModalAnswerer answerer;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(WebServerDialogTest, PortControlsAndTheAddressFollowEachOther) {
    auto* spin = child<QSpinBox>("port_spinbox");
    auto* custom = child<QCheckBox>("custom_port_checkbox");
    auto* url = child<QLineEdit>("url_field");
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Web Server"));
    EXPECT_TRUE(looks_stopped());
    EXPECT_FALSE(spin->isEnabled());
    EXPECT_EQ(spin->minimum(), 1024);
    EXPECT_EQ(spin->maximum(), 65535);
    EXPECT_EQ(spin->value(), 8000);
    EXPECT_TRUE(url->isReadOnly());
    // No file is set yet, so the address falls back to the demo name and the default port.
    EXPECT_EQ(url->text(), QStringLiteral("http://localhost:8000/demo-json.json"));
    EXPECT_TRUE(child<QWidget>("log_container")->isHidden());

    custom->setChecked(true);
    EXPECT_TRUE(spin->isEnabled());
    spin->setValue(9123);
    EXPECT_EQ(url->text(), QStringLiteral("http://localhost:9123/demo-json.json"));
    // A spin box clamps a value set from code to its range, so 80 becomes 1024 and the address
    // follows the clamped value.
    spin->setValue(80);
    EXPECT_EQ(spin->value(), 1024) << "below the range";
    file = QStringLiteral("/docs/my data.json");
    EXPECT_EQ(url->text(), QStringLiteral("http://localhost:1024/demo-json.json")) << "no refresh on its own";
    // Unchecking recomputes the whole address, so it also picks up the file name assigned above.
    // The port goes back to 8000 although the spin box was at 1024.
    custom->setChecked(false);
    EXPECT_FALSE(spin->isEnabled());
    EXPECT_EQ(url->text(), QStringLiteral("http://localhost:8000/my data.json"))
        << "unchecked: 8000, no escaping";
}

TEST_F(WebServerDialogTest, StartServesTheDocumentAndStopEndsIt) {
    file = QStringLiteral("/docs/report.json");
    const int port = use_free_port();
    child<QPushButton>("toggle_button")->click();
    ASSERT_TRUE(looks_running());
    EXPECT_TRUE(dialog->server->is_running);
    EXPECT_EQ(child<QLineEdit>("url_field")->text(),
              QStringLiteral("http://localhost:%1/report.json").arg(port));

    document = J(R"({"changed": true})");  // edits after the start are not served
    const auto r = fetch(port, "/report.json");
    EXPECT_EQ(r.status, 200);
    // The body is the document as it stood at the click on Start, written with four spaces of
    // indentation.
    EXPECT_EQ(r.body, "{\n    \"hello\": \"world\"\n}");

    // Log lines reach the console through the event loop, so the test has to keep it running.
    // Three lines are expected: the start, the request and its answer.
    ASSERT_TRUE(wait_until([&] { return log_lines().size() >= 3; }));
    const QStringList lines = log_lines();
    const QRegularExpression stamped(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    for (const QString& line : lines) {
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
    }
    // Matching from the closing bracket on checks the whole message while leaving the time stamp
    // free.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] Server started on port %1").arg(port)));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] GET request received: /report.json")));
    EXPECT_FALSE(child<QWidget>("log_container")->isHidden());

    child<QPushButton>("toggle_button")->click();
    EXPECT_TRUE(looks_stopped());
    EXPECT_TRUE(child<QSpinBox>("port_spinbox")->isEnabled()) << "custom port still checked";
    // A failure to connect, rather than an error status, shows that the port is no longer listened
    // on.
    EXPECT_EQ(fetch(port, "/report.json").error, morvane::net::HttpError::Connect);

    child<QPushButton>("toggle_button")->click();  // the same port again, the new document
    ASSERT_TRUE(looks_running());
    EXPECT_EQ(fetch(port, "/report.json").body, "{\n    \"changed\": true\n}");
    EXPECT_TRUE(answerer.seen.isEmpty());
}

TEST_F(WebServerDialogTest, AStartOnABusyPortWarnsAndKeepsTheStoppedLook) {
    const int port = use_free_port();
    // This server holds the port until the test ends, so the dialog's own attempt to bind it must
    // fail.
    morvane::net::HttpServer other(nullptr, nullptr);
    ASSERT_TRUE(other.start(static_cast<std::uint16_t>(port)));
    answerer.answer_message(QMessageBox::Ok);
    child<QPushButton>("toggle_button")->click();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Error"));
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Could not start server on port %1").arg(port));
    EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(looks_stopped());
    // The log panel stays hidden until there is something to show, so its appearance tells that
    // the failure line has arrived.
    ASSERT_TRUE(wait_until([&] { return !child<QWidget>("log_container")->isHidden(); }));
    EXPECT_TRUE(
        log_lines().last().endsWith(QStringLiteral("] Failed to start server: Address already in use")));
}

TEST_F(WebServerDialogTest, ClosingStopsTheServerButEscapeOnlyHides) {
    const int port = use_free_port();
    child<QPushButton>("toggle_button")->click();
    ASSERT_TRUE(looks_running());

    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->server->is_running);
    EXPECT_EQ(fetch(port, "/demo-json.json").status, 200);

    // Showing the dialog again must not reset it: the server ran on while hidden, and the widgets
    // still have to say so.
    dialog->show();
    EXPECT_TRUE(looks_running());
    dialog->close();
    EXPECT_FALSE(dialog->server->is_running);
    EXPECT_EQ(fetch(port, "/demo-json.json").error, morvane::net::HttpError::Connect);
    // Closing does not use the dialog up. It comes back in the stopped state and can start the
    // server again.
    dialog->show();
    EXPECT_TRUE(looks_stopped());
    child<QPushButton>("toggle_button")->click();
    EXPECT_TRUE(looks_running());

    dialog->stop_server();  // what the main window does when it closes
    EXPECT_FALSE(dialog->server->is_running);
    EXPECT_TRUE(looks_stopped());
}

TEST_F(WebServerDialogTest, TheIconIsChosenThroughTheFileDialogAndServedWhileRunning) {
    QImage image(64, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QString picture = dir.filePath(QStringLiteral("tab.png"));
    ASSERT_TRUE(image.save(picture));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    // The name ends in .png but the content is no image, so setting the icon fails on reading the
    // picture and not on a missing file.
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("nope");
    f.close();

    answerer.answer_file(QString());  // cancelled: nothing happens
    child<QPushButton>("favicon_btn")->click();
    EXPECT_EQ(child<QLabel>("favicon_path_label")->text(), QStringLiteral("No favicon set"));
    EXPECT_TRUE(child<QWidget>("log_container")->isHidden());

    answerer.answer_file(picture);
    child<QPushButton>("favicon_btn")->click();
    // The cancelled file dialog was recorded too, as entry 0, so this one is entry 1.
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Select Favicon Image"));
    EXPECT_EQ(answerer.seen[1].filters,
              (QStringList{QStringLiteral("Image Files (*.png *.jpg *.jpeg *.gif *.bmp)"),
                           QStringLiteral("All Files (*.*)")}));
    EXPECT_EQ(child<QLabel>("favicon_path_label")->text(), QStringLiteral("tab.png"));
    const QPixmap preview = child<QLabel>("favicon_preview")->pixmap();
    // The 64x32 picture is divided by 4 to fit the width of 16, which makes the height 8.
    EXPECT_EQ(preview.size(), QSize(16, 8)) << "fits 16x16, aspect ratio kept";
    ASSERT_TRUE(wait_until([&] { return !child<QWidget>("log_container")->isHidden(); }));
    EXPECT_TRUE(log_lines().last().endsWith(QStringLiteral("] Favicon successfully created")));

    answerer.answer_file(broken);
    // One click opens two windows here, first the file dialog and then the error box, so both
    // answers are queued beforehand. They become entries 2 and 3.
    answerer.answer_message(QMessageBox::Ok);
    child<QPushButton>("favicon_btn")->click();
    ASSERT_EQ(answerer.seen.size(), 4);
    EXPECT_EQ(answerer.seen[3].title, QStringLiteral("Error"));
    EXPECT_EQ(answerer.seen[3].text, QStringLiteral("Failed to set favicon"));
    // A failed choice leaves the earlier icon in place, and the server started below still serves
    // it.
    EXPECT_EQ(child<QLabel>("favicon_path_label")->text(), QStringLiteral("tab.png"));

    const int port = use_free_port();
    child<QPushButton>("toggle_button")->click();
    ASSERT_TRUE(looks_running());
    EXPECT_EQ(fetch(port, "/favicon.ico").status, 200);
    child<QPushButton>("toggle_button")->click();
    // The second click of the pair starts the server again on the same port, now without an icon.
    child<QPushButton>("toggle_button")->click();
    EXPECT_EQ(fetch(port, "/favicon.ico").status, 404) << "forgotten at the stop";
    EXPECT_EQ(child<QLabel>("favicon_path_label")->text(), QStringLiteral("tab.png"))
        << "the row keeps showing it";
}

TEST_F(WebServerDialogTest, CopiesTheAddressAndOpensItOnlyWhileRunning) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    file = QStringLiteral("/d/x.json");
    // Assigning the file does not refresh the address, and no port control is touched before the
    // copy, so the refresh is asked for directly.
    dialog->update_url();

    child<QPushButton>("copy_btn")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://localhost:8000/x.json"));
    // The button is disabled while stopped, and clicking it would prove nothing. Calling the
    // method directly tests its own check for a running server.
    dialog->open_in_browser();
    EXPECT_TRUE(catcher.opened.isEmpty()) << "stopped: nothing opens";

    const int port = use_free_port();
    child<QPushButton>("toggle_button")->click();
    ASSERT_TRUE(looks_running());
    child<QPushButton>("open_browser_btn")->click();
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("http://localhost:%1/x.json").arg(port)));
    // The handler applies to the whole process, so it is removed before the catcher goes out of
    // scope and before other tests run.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

#include "web_server_dialog_test.moc"

TEST_F(WebServerDialogTest, TheLogKeepsOnlyItsLastLinesUnderAFloodOfRequests) {
    const int port = use_free_port();
    child<QPushButton>("toggle_button")->click();
    ASSERT_TRUE(looks_running());
    // Each request logs at least two lines (what was asked and the answer), so this floods the log
    // past what it keeps.
    constexpr int kRequests = WebServerDialog::kLogLines * 6 / 10;
    // The requests run on their own thread so that this one can keep processing events and move
    // the log lines into the console. With a limit of 1000, for example, 600 requests give at
    // least 1200 lines.
    std::thread flood([port] {
        for (int i = 0; i < kRequests; ++i) {
            morvane::test::raw_exchange(static_cast<std::uint16_t>(port),
                                        "GET /n" + std::to_string(i) + " HTTP/1.0\r\n\r\n", 2000);
        }
    });
    auto* console = child<QPlainTextEdit>("log_console");
    // Requests are sent in rising order, so the highest number marks the end of the flood.
    const QString last = QStringLiteral("/n%1").arg(kRequests - 1);
    const bool seen = wait_until(
        [&] {
            // The last request logs more than one line, so its path may stand in the final line or
            // in the one before it.
            return console->document()->lastBlock().text().contains(last) ||
                   console->document()->lastBlock().previous().text().contains(last);
        },
        60'000);
    // The join comes before the assertion, which may leave the test early: destroying a thread
    // that is still joinable ends the whole program.
    flood.join();
    ASSERT_TRUE(seen);
    EXPECT_LE(console->document()->blockCount(), WebServerDialog::kLogLines);
    // The lower bound makes sure that trimming removes old lines bit by bit and does not empty the
    // console.
    EXPECT_GE(console->document()->blockCount(), WebServerDialog::kLogLines / 2);
    EXPECT_FALSE(console->document()->firstBlock().text().contains(QStringLiteral("Server started")))
        << "the oldest lines went first";
}

}  // namespace morvane
