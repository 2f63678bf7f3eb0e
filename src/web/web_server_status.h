// The line in the main window's status bar that says the local web server runs: the document's
// address, which opens in the browser, and a link that stops the server. It stays while the server
// runs, whether or not the web server dialog is shown, and hides when it stops.
#pragma once

#include <QLabel>

namespace morvane {

class WebServerDialog;

class WebServerStatus : public QLabel {
    Q_OBJECT
public:
    // The link text that stops the server.
    static constexpr const char* kStopLink = "stop";

    WebServerStatus(WebServerDialog* dialog, QWidget* parent = nullptr);

    // Follows the server's state: the text and whether the line shows.
    void refresh();

private:
    void follow_link(const QString& link);

    WebServerDialog* dialog_;
};

}  // namespace morvane
