// The Web entry of the window: one web server dialog, kept and shown again, and its server stopped
// when the window closes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/raw_socket.h"
#include "support/test_servers.h"
#include "support/window_fixture.h"
#include "web/web_server_dialog.h"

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

}  // namespace
