/*
 * Fetches version.json in two ways that share the address, the request limits and
 * read_version_file(). probe() returns at once; its completion callback goes through the Inbox to
 * queue finish_probe() on the checker's thread, which drops outdated results, stores has_update_
 * and emits the signals. check_update() instead waits in a local event loop and answers with
 * message boxes or by opening the link, leaving has_update_ and the signals alone.
 */
#include "telemetry/update_checker.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QMetaObject>
#include <QUrl>
#include <mutex>

#include "json/reader.h"
#include "json/writer.h"
#include "net/http_client.h"
#include "telemetry/request_wait.h"
#include "telemetry/service_config.h"
#include "ui/settings_keys.h"

namespace morvane {

VersionFile read_version_file(long status, const std::string& body, const QString& running_version) {
    VersionFile file;
    // Every early return leaves the defaults in place, so an unusable answer also reads as "no
    // update".
    if (status != 200 || !morvane::json::is_valid_utf8(body)) {
        return file;
    }
    const auto parsed = morvane::json::parse(body);
    if (!parsed.ok() || !parsed.value->is_object()) {
        return file;
    }
    file.readable = true;
    const auto& object = parsed.value->as_object();
    if (const auto* version = object.find("version")) {
        file.has_version = true;
        // This compares text, not order: with "2.0.0" running, a file saying "1.9.0" counts as an
        // update, and so does any version that is not a string.
        file.update = !(version->is_string() && version->as_string() == running_version.toStdString());
        file.version = QString::fromStdString(
            version->is_string() ? version->as_string()
                                 : morvane::json::write(*version, {morvane::json::Layout::Compact}));
    }
    if (const auto* link = object.find("link")) {
        // Set even when the link is not a string; the link then stays empty and no page can be
        // opened from it.
        file.has_link = true;
        if (link->is_string()) {
            file.link = QString::fromStdString(link->as_string());
        }
    }
    return file;
}

// Carries a finished probe back to the checker's thread, while the checker exists.
struct UpdateChecker::Inbox {
    std::mutex mutex;
    UpdateChecker* owner = nullptr;
};

UpdateChecker::UpdateChecker(QString running_version, QSettings* settings, QObject* parent)
    : QObject(parent),
      running_version_(std::move(running_version)),
      settings_(settings),
      inbox_(std::make_shared<Inbox>()) {
    inbox_->owner = this;
}

UpdateChecker::~UpdateChecker() {
    {
        // The lock is released before cancel(), so a callback running at that moment can take the
        // mutex, finds no owner and posts nothing.
        std::lock_guard<std::mutex> lock(inbox_->mutex);
        inbox_->owner = nullptr;
    }
    if (pending_) {
        pending_->cancel();
    }
}

QString UpdateChecker::version_url() const {
    const QString base =
        service_base_url(configured_value(settings_, settings_keys::update_server, "MORVANE_UPDATE_SERVER"));
    return base.isEmpty() ? QString() : base + QStringLiteral("/version.json");
}

namespace {

morvane::net::HttpRequest version_request(const QString& url, int timeout_ms) {
    morvane::net::HttpRequest request;
    request.url = url.toStdString();
    request.connect_timeout_ms = timeout_ms;
    request.data_timeout_ms = timeout_ms;
    // The whole request too: a server that sends a byte now and then would otherwise hold it (and,
    // behind the button, the window's input) for as long as it likes.
    request.total_timeout_ms = timeout_ms;
    request.max_body_bytes = 1024 * 1024;  // a version file is a few dozen bytes
    return request;
}

}  // namespace

bool UpdateChecker::probe() {
    if (pending_) {
        pending_->cancel();
        pending_.reset();
    }
    // Numbers each probe so that a late result can be recognised. If probe 1 has already queued
    // its finish_probe(1) when probe 2 starts, that call sees generation_ at 2 and leaves the new
    // request alone.
    const unsigned generation = ++generation_;
    const QString url = version_url();
    if (url.isEmpty()) {
        has_update_ = false;
        return false;
    }
    // The callback holds the shared Inbox rather than the checker, so the mutex still exists if
    // the request ends after the checker is destroyed.
    std::shared_ptr<Inbox> inbox = inbox_;
    pending_ = morvane::net::PendingRequest::start(version_request(url, timeout_ms), [inbox, generation] {
        // Held until the call is posted, so the destructor cannot finish between the test of owner
        // and its use.
        std::lock_guard<std::mutex> lock(inbox->mutex);
        if (UpdateChecker* owner = inbox->owner) {
            // Queued, so finish_probe() runs from the checker's event loop after probe() has
            // stored pending_, even when the request ends at once.
            QMetaObject::invokeMethod(
                owner, [owner, generation] { owner->finish_probe(generation); }, Qt::QueuedConnection);
        }
    });
    return true;
}

bool UpdateChecker::probe_at_startup() {
    // Without a settings store the probe goes ahead, as the environment variable may still name a
    // server.
    if (settings_ != nullptr &&
        !settings_->value(settings_keys::auto_update, settings_keys::default_auto_update).toBool()) {
        return false;
    }
    return probe();
}

void UpdateChecker::finish_probe(unsigned generation) {
    if (generation != generation_ || !pending_) {
        return;  // an abandoned probe
    }
    const morvane::net::HttpResponse response = pending_->response();
    // Released before the signals are emitted, so a slot that calls probe() again starts from a
    // clear state.
    pending_.reset();
    // A failed request becomes an empty VersionFile: has_update_ turns false and
    // probe_finished(false) still follows.
    const VersionFile file =
        response.ok() ? read_version_file(response.status, response.body, running_version_) : VersionFile{};
    has_update_ = file.update;
    if (has_update_) {
        emit update_available(file.version, file.link);
    }
    emit probe_finished(has_update_);
}

void UpdateChecker::check_update(QWidget* parent) {
    const QString url = version_url();
    // Timers and queued calls keep running in the nested event loop below, so this function can be
    // entered again; checking_ turns such a second call away.
    if (url.isEmpty() || checking_) {
        return;
    }
    checking_ = true;
    const morvane::net::HttpResponse response = run_with_event_loop(version_request(url, timeout_ms));
    checking_ = false;

    const auto warn = [&](const QString& error) {
        QMessageBox::warning(parent, QStringLiteral("Ошибка"),
                             QStringLiteral("Не удалось проверить обновления: %1").arg(error));
    };
    if (!response.ok()) {
        warn(QString::fromStdString(response.error_message));
        return;
    }
    if (response.status != 200) {
        return;
    }
    if (!morvane::json::is_valid_utf8(response.body)) {
        warn(QStringLiteral("the version file is not UTF-8 text"));
        return;
    }
    // Parsed here for the error text, which read_version_file() does not pass on.
    const auto parsed = morvane::json::parse(response.body);
    if (!parsed.ok()) {
        warn(QString::fromStdString(parsed.error.message()));
        return;
    }
    const VersionFile file = read_version_file(response.status, response.body, running_version_);
    if (!file.has_version || !file.has_link) {
        return;
    }
    if (!file.update) {
        QMessageBox::information(parent, QStringLiteral("Обновление не требуется"),
                                 QStringLiteral("У вас установлена последняя версия приложения."));
        return;
    }
    // Only web addresses are handed to the desktop: a version file cannot start other programs.
    const QUrl link(file.link);
    // An empty link makes an invalid QUrl, so nothing is opened for it.
    if (link.isValid() &&
        (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http"))) {
        QDesktopServices::openUrl(link);
    }
}

}  // namespace morvane
