/*
 * Shows the running web server as one line of rich text and acts on its two links. No state is
 * kept here: serving_changed only prompts refresh, which asks the dialog anew, and a clicked link
 * goes through follow_link back to the dialog or out to the browser.
 */
#include "web/web_server_status.h"

#include <QDesktopServices>
#include <QUrl>

#include "web/web_server_dialog.h"

namespace morvane {

WebServerStatus::WebServerStatus(WebServerDialog* dialog, QWidget* parent) : QLabel(parent), dialog_(dialog) {
    setObjectName(QStringLiteral("web_server_status"));
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(dialog_, &WebServerDialog::serving_changed, this, &WebServerStatus::refresh);
    connect(this, &QLabel::linkActivated, this, &WebServerStatus::follow_link);
    refresh();
}

void WebServerStatus::refresh() {
    const bool serving = dialog_->is_serving();
    if (serving) {
        const QString address = dialog_->address().toHtmlEscaped();
        setText(QStringLiteral("Web server running at <a href=\"%1\">%1</a> &nbsp; <a href=\"%2\">Stop</a>")
                    .arg(address, QLatin1String(kStopLink)));
        setToolTip(QStringLiteral("The document is published at %1").arg(dialog_->address()));
    } else {
        clear();
        setToolTip(QString());
    }
    setVisible(serving);
}

void WebServerStatus::follow_link(const QString& link) {
    // The stop link's target is a bare word, so it is caught here before it could be opened as an
    // address.
    if (link == QLatin1String(kStopLink)) {
        dialog_->stop_server();
        return;
    }
    QDesktopServices::openUrl(QUrl(link));
}

}  // namespace morvane
