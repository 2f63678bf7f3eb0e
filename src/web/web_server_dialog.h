// The small window that starts and stops the local web server, shows the document's address,
// chooses the browser-tab icon and shows the server's log. Built once and kept by the main window.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <functional>
#include <optional>

#include "json/value.h"
#include "web/json_web_server.h"

namespace morvane {

class WebServerDialog : public QDialog {
    Q_OBJECT
public:
    // The document value to publish, read when the server starts.
    using DocumentProvider = std::function<const morvane::json::Value&()>;

    WebServerDialog(DocumentProvider document, JsonWebServer::FileNameProvider current_filename,
                    QWidget* parent = nullptr);
    ~WebServerDialog() override;

    static constexpr int kDefaultPort = 8000;
    // The log keeps this many last lines: a flood of requests cannot grow it without end.
    static constexpr int kLogLines = 10'000;

    JsonWebServer* server = nullptr;
    QLabel* status_indicator = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* toggle_button = nullptr;
    QSpinBox* port_spinbox = nullptr;
    QCheckBox* custom_port_checkbox = nullptr;
    QLineEdit* url_field = nullptr;
    QPushButton* open_browser_btn = nullptr;
    QPushButton* copy_btn = nullptr;
    QLabel* favicon_preview = nullptr;
    QLabel* favicon_path_label = nullptr;
    QPushButton* favicon_btn = nullptr;
    QWidget* log_container = nullptr;
    QPlainTextEdit* log_console = nullptr;

    // The port that a start uses: the spin box's value with "Custom Port" checked, else 8000.
    int port_in_use() const;

    void toggle_server();
    void toggle_port_input(bool checked);
    void update_url();
    void open_in_browser();
    void copy_url();
    void set_favicon();
    void add_log(const QString& message);
    // Several lines at once, all stamped with the current time.
    void add_log_lines(const QStringList& messages);
    // Stops a running server and shows the stopped look; what the main window calls when it closes.
    void stop_server();
    // Whether the server runs, and the document's address on it.
    bool is_serving() const { return server != nullptr && server->is_running; }
    QString address() const;

signals:
    // The server started or stopped; told whether or not the dialog is shown.
    void serving_changed(bool serving);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setup_ui();
    void show_running_look();
    void show_stopped_look();

    DocumentProvider document_;
    JsonWebServer::FileNameProvider current_filename_;
};

}  // namespace morvane
