// The Web entry of the window: one web server dialog, kept and shown again, and its server stopped
// when the window closes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/raw_socket.h"
#include "support/test_servers.h"
#include "support/window_fixture.h"
#include "web/web_server_dialog.h"
#include "web/web_server_status.h"

#include <QStatusBar>

namespace morvane {

using morvane::test::WindowTest;

namespace {

// A port on 127.0.0.1 that nothing listens on right now (>= 1024, as the dialog's field asks).
int free_port() {
    std::uint16_t port = 0;
    ::close(morvane::test::listen_on_loopback(&port));
    return port;
}

bool accepts_connections(int port) {
    return morvane::test::RawSocket(static_cast<std::uint16_t>(port)).connected();
}

TEST_F(WindowTest, WebEntryKeepsOneDialogAndClosingStopsItsServer) {
    window->_open_file(write_file(QStringLiteral("doc.json"), R"({"a":1})"));
    ASSERT_TRUE(window->web_action->isEnabled());
    window->web_action->trigger();
    WebServerDialog* first = window->web_dialog;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    first->hide();
    window->web_action->trigger();
    EXPECT_EQ(window->web_dialog, first);
    EXPECT_TRUE(first->isVisible());

    const int port = free_port();
    first->custom_port_checkbox->setChecked(true);
    first->port_spinbox->setValue(port);
    first->toggle_button->click();
    ASSERT_TRUE(first->server != nullptr && first->server->is_running);
    EXPECT_TRUE(accepts_connections(port));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(first->server != nullptr && first->server->is_running);
    EXPECT_FALSE(accepts_connections(port));
}

// While the server runs the status bar says so, with the address and a link that stops it, also
// once the dialog is closed with Escape (which hides it and leaves the server running).
TEST_F(WindowTest, RunningServerShowsInTheStatusBarUntilItsStopLink) {
    window->_open_file(write_file(QStringLiteral("doc.json"), R"({"a":1})"));
    window->web_action->trigger();
    WebServerDialog* dialog = window->web_dialog;
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(window->web_status, nullptr);
    EXPECT_FALSE(window->statusBar()->isVisible());

    const int port = free_port();
    dialog->custom_port_checkbox->setChecked(true);
    dialog->port_spinbox->setValue(port);
    dialog->toggle_button->click();
    ASSERT_TRUE(dialog->is_serving());
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 3000));
    ASSERT_TRUE(dialog->is_serving());

    EXPECT_TRUE(window->statusBar()->isVisible());
    EXPECT_TRUE(window->web_status->isVisible());
    const QString text = window->web_status->text();
    const QString address = QStringLiteral("http://localhost:%1/doc.json").arg(port);
    EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"%1\">").arg(address))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"stop\">Stop</a>"))) << text.toStdString();
    EXPECT_TRUE(accepts_connections(port));

    emit window->web_status->linkActivated(QStringLiteral("stop"));
    EXPECT_FALSE(dialog->is_serving());
    EXPECT_FALSE(accepts_connections(port));
    EXPECT_FALSE(window->statusBar()->isVisible());
    EXPECT_EQ(dialog->toggle_button->text(), QStringLiteral("Start"));
}

}  // namespace

}  // namespace morvane
