/*
 * Lets the user start and stop a JsonWebServer, choose its port and icon, and read its log. The
 * dialog owns the server and takes the running state from its is_running flag; show_running_look()
 * and show_stopped_look() bring the widgets in line after each change. The address shown is put
 * together here from the port and the current file name, by the same rule that the server uses for
 * the published path. Log lines come back through callbacks and end up in add_log_lines().
 */
#include "web/web_server_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QTime>
#include <QUrl>
#include <QVBoxLayout>

namespace morvane {

namespace {

const QString kStoppedIndicator = QStringLiteral("color: gray;");
const QString kRunningIndicator = QStringLiteral("color: #2ecc71;");

}  // namespace

WebServerDialog::WebServerDialog(DocumentProvider document, JsonWebServer::FileNameProvider current_filename,
                                 QWidget* parent)
    : QDialog(parent), document_(std::move(document)), current_filename_(std::move(current_filename)) {
    // The server is made before the widgets, because their slots read its state.
    server = new JsonWebServer(current_filename_, this);
    server->set_log_callback([this](const QString& message) { add_log(message); });
    // With this callback set, the server no longer uses the one-line callback above.
    server->set_log_batch_callback([this](const QStringList& messages) { add_log_lines(messages); });
    setup_ui();
}

// The callbacks hold `this` and write to the log widgets, so they are removed before the server
// stops and before the child widgets are destroyed.
WebServerDialog::~WebServerDialog() {
    server->set_log_callback({});
    server->set_log_batch_callback({});
    server->stop();
}

void WebServerDialog::setup_ui() {
    setWindowTitle(QStringLiteral("Web Server"));
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    auto* status_row = new QHBoxLayout();
    status_indicator = new QLabel(QStringLiteral("\u25CF"), this);
    status_indicator->setObjectName(QStringLiteral("status_indicator"));
    status_label = new QLabel(this);
    status_label->setObjectName(QStringLiteral("status_label"));
    toggle_button = new QPushButton(this);
    toggle_button->setObjectName(QStringLiteral("toggle_button"));
    toggle_button->setFixedWidth(80);
    status_row->addWidget(status_indicator);
    status_row->addWidget(status_label);
    status_row->addStretch();
    status_row->addWidget(toggle_button);
    layout->addLayout(status_row);

    auto* port_row = new QHBoxLayout();
    port_row->addWidget(new QLabel(QStringLiteral("Port:"), this));
    port_spinbox = new QSpinBox(this);
    port_spinbox->setObjectName(QStringLiteral("port_spinbox"));
    // Ports below 1024 need special rights on many systems.
    port_spinbox->setRange(1024, 65535);
    port_spinbox->setValue(kDefaultPort);
    port_spinbox->setEnabled(false);
    custom_port_checkbox = new QCheckBox(QStringLiteral("Custom Port"), this);
    custom_port_checkbox->setObjectName(QStringLiteral("custom_port_checkbox"));
    port_row->addWidget(port_spinbox);
    port_row->addWidget(custom_port_checkbox);
    port_row->addStretch();
    layout->addLayout(port_row);

    layout->addWidget(new QLabel(QStringLiteral("Current JSON URL:"), this));
    url_field = new QLineEdit(this);
    url_field->setObjectName(QStringLiteral("url_field"));
    url_field->setReadOnly(true);
    layout->addWidget(url_field);
    auto* url_row = new QHBoxLayout();
    open_browser_btn = new QPushButton(QStringLiteral("Open in Browser"), this);
    open_browser_btn->setObjectName(QStringLiteral("open_browser_btn"));
    copy_btn = new QPushButton(QStringLiteral("Copy"), this);
    copy_btn->setObjectName(QStringLiteral("copy_btn"));
    url_row->addWidget(open_browser_btn);
    url_row->addWidget(copy_btn);
    url_row->addStretch();
    layout->addLayout(url_row);

    auto* icon_row = new QHBoxLayout();
    icon_row->addWidget(new QLabel(QStringLiteral("Favicon:"), this));
    favicon_preview = new QLabel(this);
    favicon_preview->setObjectName(QStringLiteral("favicon_preview"));
    favicon_preview->setFixedSize(16, 16);
    favicon_preview->setStyleSheet(
        QStringLiteral("background: transparent; border: 1px solid #666; border-radius: 2px;"));
    icon_row->addWidget(favicon_preview);
    icon_row->addSpacing(5);
    favicon_path_label = new QLabel(QStringLiteral("No favicon set"), this);
    favicon_path_label->setObjectName(QStringLiteral("favicon_path_label"));
    icon_row->addWidget(favicon_path_label);
    favicon_btn = new QPushButton(QStringLiteral("Set Favicon"), this);
    favicon_btn->setObjectName(QStringLiteral("favicon_btn"));
    icon_row->addWidget(favicon_btn);
    icon_row->addStretch();
    layout->addLayout(icon_row);

    log_container = new QWidget(this);
    log_container->setObjectName(QStringLiteral("log_container"));
    auto* log_layout = new QVBoxLayout(log_container);
    log_layout->setContentsMargins(0, 0, 0, 0);
    log_layout->addWidget(new QLabel(QStringLiteral("Server Log:"), log_container));
    log_console = new QPlainTextEdit(log_container);
    log_console->setObjectName(QStringLiteral("log_console"));
    log_console->setReadOnly(true);
    // A read-only log has nothing to undo; keeping undo steps would cost memory and time per line.
    log_console->setUndoRedoEnabled(false);
    // Beyond this many lines the console discards its oldest ones, so a long session does not grow
    // it without end.
    log_console->setMaximumBlockCount(kLogLines);
    log_console->setMaximumHeight(200);
    log_console->setStyleSheet(
        QStringLiteral("background-color: #1e1e1e; color: #ffffff; font-family: Consolas, monospace; "
                       "font-size: 12px; padding: 5px;"));
    log_layout->addWidget(log_console);
    // Hidden until the first log line arrives; add_log_lines() then shows it and enlarges the
    // dialog.
    log_container->hide();
    layout->addWidget(log_container);

    // Connected after all widgets exist: the setValue() call on the port box above would otherwise
    // run update_url() before url_field is created.
    connect(toggle_button, &QPushButton::clicked, this, &WebServerDialog::toggle_server);
    connect(custom_port_checkbox, &QCheckBox::toggled, this, &WebServerDialog::toggle_port_input);
    connect(port_spinbox, &QSpinBox::valueChanged, this, &WebServerDialog::update_url);
    connect(open_browser_btn, &QPushButton::clicked, this, &WebServerDialog::open_in_browser);
    connect(copy_btn, &QPushButton::clicked, this, &WebServerDialog::copy_url);
    connect(favicon_btn, &QPushButton::clicked, this, &WebServerDialog::set_favicon);

    // Fills in the status text, the button label and the enabled states that were left open above.
    show_stopped_look();
    update_url();
}

// The number in the port box counts only while the custom port is ticked; unticking it goes back
// to the default without losing the number.
int WebServerDialog::port_in_use() const {
    return custom_port_checkbox->isChecked() ? port_spinbox->value() : kDefaultPort;
}

void WebServerDialog::update_url() {
    const std::optional<QString> file = current_filename_ ? current_filename_() : std::nullopt;
    const QString name =
        file && !file->isEmpty() ? QFileInfo(*file).fileName() : QStringLiteral("demo-json.json");
    // The name is put in last, so a "%1" inside a file name is not taken for a place marker.
    url_field->setText(QStringLiteral("http://localhost:%1/%2").arg(port_in_use()).arg(name));
}

void WebServerDialog::toggle_port_input(bool checked) {
    port_spinbox->setEnabled(checked && !server->is_running);
    update_url();
}

// Locks the port controls, since the server reads its port only at the start and a change now
// would make the address wrong.
void WebServerDialog::show_running_look() {
    status_indicator->setStyleSheet(kRunningIndicator);
    status_label->setText(QStringLiteral("Web Server is running"));
    toggle_button->setText(QStringLiteral("Stop"));
    port_spinbox->setEnabled(false);
    custom_port_checkbox->setEnabled(false);
    open_browser_btn->setEnabled(true);
}

void WebServerDialog::show_stopped_look() {
    status_indicator->setStyleSheet(kStoppedIndicator);
    status_label->setText(QStringLiteral("Web Server is stopped"));
    toggle_button->setText(QStringLiteral("Start"));
    // The port box comes back only if the custom port is ticked, as in toggle_port_input().
    port_spinbox->setEnabled(custom_port_checkbox->isChecked());
    custom_port_checkbox->setEnabled(true);
    open_browser_btn->setEnabled(false);
}

// Starts or stops depending on the server's own flag, not on the button text. serving_changed is
// emitted only when the state really changes, so a failed start gives a warning and no signal.
void WebServerDialog::toggle_server() {
    if (server->is_running) {
        stop_server();
        return;
    }
    const int port = port_in_use();
    // Must come before start(), which reads this field.
    server->port = port;
    // Published when the dialog was given no document provider.
    static const morvane::json::Value empty;
    if (!server->start(document_ ? document_() : empty)) {
        show_stopped_look();
        QMessageBox::warning(this, QStringLiteral("Error"),
                             QStringLiteral("Could not start server on port %1").arg(port));
        return;
    }
    show_running_look();
    // The document may have been saved under another name since the address was last built; this
    // brings it in line with the name that start() has just read.
    update_url();
    emit serving_changed(true);
}

// Can be called in either state: closing a dialog whose server is idle resets the look but emits
// nothing.
void WebServerDialog::stop_server() {
    const bool was_serving = server->is_running;
    server->stop();
    show_stopped_look();
    if (was_serving) {
        emit serving_changed(false);
    }
}

QString WebServerDialog::address() const {
    return url_field->text();
}

// The server does not outlive the open window: closing the dialog ends the serving as the Stop
// button does.
void WebServerDialog::closeEvent(QCloseEvent* event) {
    stop_server();
    QDialog::closeEvent(event);
}

void WebServerDialog::open_in_browser() {
    if (server->is_running) {
        QDesktopServices::openUrl(QUrl(url_field->text()));
    }
}

void WebServerDialog::copy_url() {
    QApplication::clipboard()->setText(url_field->text());
}

void WebServerDialog::set_favicon() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Favicon Image"), QString(),
        QStringLiteral("Image Files (*.png *.jpg *.jpeg *.gif *.bmp);;All Files (*.*)"));
    // The file dialog gives an empty path when the user cancels, so the present icon and preview
    // stay.
    if (path.isEmpty()) {
        return;
    }
    // The server decodes and converts the image first, and the label and preview change only once
    // it has accepted the file.
    if (!server->set_favicon(path)) {
        QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("Failed to set favicon"));
        return;
    }
    favicon_path_label->setText(QFileInfo(path).fileName());
    const QPixmap picture = QPixmap::fromImage(QImageReader(path).read());
    // The preview keeps the proportions while the served icon is stretched to a square: a 100x50
    // picture is previewed at 16x8 but served at 16x16.
    favicon_preview->setPixmap(picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void WebServerDialog::add_log(const QString& message) {
    add_log_lines({message});
}

void WebServerDialog::add_log_lines(const QStringList& messages) {
    if (messages.isEmpty()) {
        return;
    }
    // isHidden() tells whether the container itself was hidden. isVisible() would also be false
    // while the dialog is closed, and the size would then be adjusted for every batch.
    if (log_container->isHidden()) {
        log_container->show();
        adjustSize();
    }
    // All lines of a batch get one time, that of their arrival here, which can be slightly later
    // than the request itself.
    const QString stamp =
        QStringLiteral("[%1] ").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    QString text;
    text.reserve(messages.size() * 64);
    for (const QString& message : messages) {
        // Line breaks go only between messages, because appendPlainText() starts a new paragraph
        // by itself.
        if (!text.isEmpty()) {
            text += QLatin1Char('\n');
        }
        text += stamp;
        text += message;
    }
    // One append for the whole batch makes the console update its layout and scroll position once
    // instead of once per line.
    log_console->appendPlainText(text);
}

}  // namespace morvane
