/*
 * Loads JSON from a typed address and offers it for opening once it has parsed. load_url starts
 * the request, then turns a nested event loop until a polling timer sees it done, and only after
 * that reads the response. Each check that fails ends in show_failure, which drops any earlier
 * value; only a response that passes them all fills loaded_ and enables the Open button. Because
 * events are still handled during the wait, loading_ keeps a second load from starting and
 * cancelled_ carries a reject into the timer.
 */
#include "files/open_url_dialog.h"

#include "ui/preview_text.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "editor/json_syntax_highlighter.h"
#include "json/reader.h"
#include "net/http_client.h"
#include "ui/json_text.h"

namespace morvane {

OpenUrlDialog::OpenUrlDialog(bool is_light_theme, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Open from URL"));
    setMinimumSize(800, 600);
    auto* layout = new QVBoxLayout(this);

    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("URL:")));
    scheme_combo = new QComboBox();
    scheme_combo->setObjectName(QStringLiteral("scheme_combo"));
    scheme_combo->addItems({QStringLiteral("https://"), QStringLiteral("http://")});
    scheme_combo->setCurrentIndex(0);
    scheme_combo->setFixedWidth(80);
    row->addWidget(scheme_combo);
    url_edit = new QLineEdit();
    url_edit->setObjectName(QStringLiteral("url_edit"));
    row->addWidget(url_edit);
    load_button = new QPushButton(QStringLiteral("Load"));
    load_button->setObjectName(QStringLiteral("load_button"));
    // Return in the address field already starts a load through returnPressed. In a QDialog an
    // auto-default button would answer the same key as well, so all three buttons have this turned
    // off.
    load_button->setAutoDefault(false);
    row->addWidget(load_button);
    layout->addLayout(row);

    preview = new QTextEdit();
    preview->setObjectName(QStringLiteral("preview"));
    preview->setReadOnly(true);
    preview->setFont(QFont(QStringLiteral("Consolas"), 10));
    preview->setPlaceholderText(QStringLiteral("JSON preview will appear here..."));
    // No wrapping, as in the code editors: Qt lays out a long run without break opportunities (a
    // long string of digits) in time that grows with the square of its length. Overlong lines are
    // cut in the preview too (the document opened is the whole value).
    preview->setLineWrapMode(QTextEdit::NoWrap);
    highlighter_ = new JsonSyntaxHighlighter(preview->document(), is_light_theme);
    layout->addWidget(preview);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    open_button = new QPushButton(QStringLiteral("Open"));
    open_button->setObjectName(QStringLiteral("open_button"));
    // Stays disabled until a load succeeds, so the dialog cannot be accepted through this button
    // without a value.
    open_button->setEnabled(false);
    open_button->setAutoDefault(false);
    buttons->addWidget(open_button);
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    cancel_button->setObjectName(QStringLiteral("cancel_button"));
    cancel_button->setAutoDefault(false);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);

    connect(load_button, &QPushButton::clicked, this, &OpenUrlDialog::load_url);
    connect(url_edit, &QLineEdit::returnPressed, this, &OpenUrlDialog::load_url);
    connect(open_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &OpenUrlDialog::reject);
}

// Cancel, Escape and closing the window all come through here. The flag does not stop the request
// itself; the timer in load_url sees it on its next tick and cancels there.
void OpenUrlDialog::reject() {
    cancelled_ = true;
    QDialog::reject();
}

// Forgets the last good value along with showing the message, so that after a failed load
// loaded_value() does not return a document the preview no longer shows.
void OpenUrlDialog::show_failure(const QString& description) {
    loaded_.reset();
    open_button->setEnabled(false);
    preview->setPlainText(QStringLiteral("Error loading URL:\n%1").arg(description));
}

void OpenUrlDialog::load_url() {
    // The nested loop below can deliver another call while the first is still waiting.
    if (loading_) {
        return;
    }
    QString address = url_edit->text().trimmed();
    if (address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"))) {
        address = address.mid(address.indexOf(QLatin1String("://")) + 3);
    }
    if (address.isEmpty()) {
        return;
    }
    const QString url = scheme_combo->currentText() + address;

    preview->setPlainText(QStringLiteral("Loading..."));
    open_button->setEnabled(false);
    loading_ = true;
    // Clears a cancel left from an earlier run of the dialog, which would otherwise stop this
    // request on the first tick.
    cancelled_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{scheme_combo, url_edit, load_button}) {
        w->setEnabled(false);
    }

    morvane::net::HttpRequest request;
    request.url = url.toStdString();
    request.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0.0.0"},
                       {"Accept", "application/json"}};
    request.connect_timeout_ms = timeout_ms;
    request.data_timeout_ms = timeout_ms;
    request.max_body_bytes = kMaxBodyBytes;
    const auto pending = morvane::net::PendingRequest::start(std::move(request));

    // The window keeps painting and answering while the request runs; only the address row waits.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        // Cancelling does not leave the loop. It ends only when the request reports itself done,
        // so the response is not read while the request is still under way.
        if (cancelled_) {
            pending->cancel();
        }
        if (pending->done()) {
            loop.quit();
        }
    });
    poll.start(15);
    // A request that has already finished needs no loop.
    if (!pending->done()) {
        loop.exec();
    }
    poll.stop();

    loading_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{scheme_combo, url_edit, load_button}) {
        w->setEnabled(true);
    }
    // Disabling the address row sent the focus elsewhere: the next address is typed where the last
    // one was.
    url_edit->setFocus(Qt::OtherFocusReason);

    // The reference points into pending, which has to stay alive until the end of this method;
    // body below views the same memory.
    const morvane::net::HttpResponse& response = pending->response();
    if (!response.ok()) {
        if (response.error == morvane::net::HttpError::TooLarge) {
            show_failure(
                QStringLiteral("The answer is larger than %1 MiB.").arg(kMaxBodyBytes / (1024 * 1024)));
        } else if (response.error == morvane::net::HttpError::Timeout) {
            // Dividing by 1000.0 keeps fractions: 10000 gives 10 and 2500 gives 2.5.
            show_failure(QStringLiteral("The server did not answer in time (%1 seconds).")
                             .arg(QString::number(timeout_ms / 1000.0)));
        } else if (url.startsWith(QLatin1String("https://")) &&
                   QString::fromStdString(response.error_message)
                       .contains(QLatin1String("wrong version number"), Qt::CaseInsensitive)) {
            // TLS's words for a server that answered the handshake in plain text.
            show_failure(QStringLiteral("The server does not speak HTTPS at this address; try http://"));
        } else {
            show_failure(QString::fromStdString(response.error_message));
        }
        return;
    }
    // A completed request can still carry an error page, so a 404 is refused before its body is
    // looked at.
    if (response.status >= 400) {
        show_failure(QStringLiteral("The server answered with HTTP status %1.").arg(response.status));
        return;
    }
    const std::string_view body(response.body);
    // Checked ahead of the parser so that wrong encoding gets its own message.
    if (!morvane::json::is_valid_utf8(body)) {
        show_failure(QStringLiteral("The answer is not UTF-8 text."));
        return;
    }
    auto result = morvane::json::parse(body);
    if (!result.ok()) {
        show_failure(
            QStringLiteral("The answer is not JSON: %1").arg(QString::fromStdString(result.error.message())));
        return;
    }
    // The preview text has to be made first, because the next line moves the value out of the
    // result.
    preview->setPlainText(morvane::ui::preview_text(json_text_for_editor(*result.value)));
    loaded_ = std::move(*result.value);
    open_button->setEnabled(true);
}

}  // namespace morvane
