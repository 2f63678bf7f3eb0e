/*
 * Serves one JSON text and an icon through HttpServer, and carries log lines back to the thread of
 * this object. start() writes the document into constant shared data, which the request handler
 * reads without touching this object. Lines from any thread go into Relay, which posts a single
 * event; schedule_delivery() then hands them over at once or by timer, and deliver_logs() passes
 * them on in batches whose size follows the measured cost. Relay and Favicon are held by shared
 * pointers, so a handler can still use them after this object is gone.
 */
#include "web/json_web_server.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>

#include "json/writer.h"
#include "net/http_server.h"
#include "web/ico_file.h"

namespace morvane {

using morvane::net::HttpServer;
using morvane::net::ServerRequest;
using morvane::net::ServerResponse;

namespace {

const QString kDefaultName = QStringLiteral("demo-json.json");

// Goes by the last suffix in any letter case, so "Data.JSON" gives application/json; a name with
// no known suffix is sent as plain bytes.
std::string content_type_for(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("json")) {
        return "application/json";
    }
    if (suffix == QLatin1String("txt")) {
        return "text/plain";
    }
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        return "text/html";
    }
    if (suffix == QLatin1String("xml")) {
        return "application/xml";
    }
    if (suffix == QLatin1String("csv")) {
        return "text/csv";
    }
    if (suffix == QLatin1String("js")) {
        return "text/javascript";
    }
    return "application/octet-stream";
}

}  // namespace

// Hands log lines from any thread to the owner's thread, in order and with a bounded backlog.
struct JsonWebServer::Relay {
    // Guards all the fields below, which are shared by the threads that log and the owner's
    // thread.
    std::mutex mutex;
    JsonWebServer* owner = nullptr;  // cleared when the owner goes
    std::deque<QString> pending;
    std::size_t dropped = 0;
    // True from the push that posts an event until deliver_logs() finds the backlog empty. While
    // it is set, push() only appends, so a burst costs one event and the timer is not started
    // twice.
    bool posted = false;

    void push(QString message) {
        std::lock_guard<std::mutex> lock(mutex);
        if (owner == nullptr) {
            return;
        }
        if (pending.size() >= kMaxPendingLogLines) {
            ++dropped;
            return;
        }
        pending.push_back(std::move(message));
        if (!posted) {
            posted = true;
            // Posted under the lock, so the destructor cannot clear the owner in between. The call
            // must be queued: run directly on the owner's thread, it would reach deliver_logs()
            // and lock the same mutex again.
            QMetaObject::invokeMethod(owner, &JsonWebServer::schedule_delivery, Qt::QueuedConnection);
        }
    }
};

// The icon, replaced as a whole; a reader keeps the buffer it took.
struct JsonWebServer::Favicon {
    mutable std::mutex mutex;
    std::shared_ptr<const std::string> data;

    std::shared_ptr<const std::string> get() const {
        std::lock_guard<std::mutex> lock(mutex);
        return data;
    }
    void set(std::shared_ptr<const std::string> d) {
        std::lock_guard<std::mutex> lock(mutex);
        data = std::move(d);
    }
};

JsonWebServer::JsonWebServer(FileNameProvider current_filename, QObject* parent, int port)
    : QObject(parent),
      port(port),
      current_filename_(std::move(current_filename)),
      relay_(std::make_shared<Relay>()),
      favicon_(std::make_shared<Favicon>()) {
    relay_->owner = this;
    deliver_timer_ = new QTimer(this);
    deliver_timer_->setSingleShot(true);
    deliver_timer_->setTimerType(Qt::PreciseTimer);
    connect(deliver_timer_, &QTimer::timeout, this, &JsonWebServer::deliver_logs);
}

// Clears the owner first, so that lines logged while the server stops are discarded instead of
// being posted to a dying object. The lock is released before stop(), so that threads still
// logging can get through.
JsonWebServer::~JsonWebServer() {
    {
        std::lock_guard<std::mutex> lock(relay_->mutex);
        relay_->owner = nullptr;
    }
    if (server_) {
        server_->stop();
    }
}

void JsonWebServer::set_log_callback(std::function<void(const QString&)> callback) {
    log_callback_ = std::move(callback);
}

void JsonWebServer::log(const QString& message) {
    relay_->push(message);
}

void JsonWebServer::set_log_batch_callback(std::function<void(const QStringList&)> callback) {
    log_batch_callback_ = std::move(callback);
}

void JsonWebServer::schedule_delivery() {
    // The first line after a quiet spell is shown at once; lines that follow closely are gathered.
    const qint64 since = last_delivery_.isValid() ? last_delivery_.elapsed() : kLogIntervalMs;
    if (since >= kLogIntervalMs) {
        deliver_logs();
    } else {
        // A line that comes 20 ms after the last hand-over waits another 50 - 20 = 30 ms.
        deliver_timer_->start(static_cast<int>(kLogIntervalMs - since));
    }
}

void JsonWebServer::deliver_logs() {
    last_delivery_.start();
    // A batch sized so that handing it over takes a few milliseconds keeps the window responsive
    // under a flood: the next batch waits for the next turn of the event loop.
    const std::size_t limit = deliver_batch_;
    QStringList batch;
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(relay_->mutex);
        const std::size_t n = std::min(limit, relay_->pending.size());
        // One place more than the lines taken, for the note about dropped lines.
        batch.reserve(static_cast<qsizetype>(n) + 1);
        for (std::size_t i = 0; i < n; ++i) {
            batch.append(std::move(relay_->pending.front()));
            relay_->pending.pop_front();
        }
        // The flag is cleared under the same lock as the test for emptiness; otherwise a line
        // pushed in between would wait with no event to fetch it. The dropped count is reported
        // once, with the batch that empties the backlog.
        if (relay_->pending.empty()) {
            dropped = relay_->dropped;
            relay_->dropped = 0;
            relay_->posted = false;
        } else {
            QMetaObject::invokeMethod(this, &JsonWebServer::deliver_logs, Qt::QueuedConnection);
        }
    }
    if (dropped > 0) {
        batch.append(QStringLiteral("%1 log lines dropped while the log could not keep up").arg(dropped));
    }
    QElapsedTimer took;
    took.start();
    // The callbacks run with the mutex released, so they may call log() themselves without
    // blocking.
    if (log_batch_callback_) {
        log_batch_callback_(batch);
    } else if (log_callback_) {
        for (const QString& line : batch) {
            log_callback_(line);
        }
    }
    // Aim at about 2 ms per turn, so that the window stays responsive: grow the batch while a full
    // one is cheap, and shrink it as soon as any turn takes longer (on a busy machine each line can
    // cost several times more).
    const double target_ns = 2e6;
    const double ns = static_cast<double>(std::max<qint64>(took.nsecsElapsed(), 1));
    // A quick batch below the limit says little about the cost per line and leaves the size alone.
    // Otherwise the size is scaled to the target: 128 lines in 4 ms give 128 * 2 / 4 = 64, and 128
    // lines in 0.5 ms give 512.
    if (!batch.isEmpty() && (batch.size() >= static_cast<qsizetype>(limit) || ns > target_ns)) {
        const double scaled = static_cast<double>(batch.size()) * target_ns / ns;
        deliver_batch_ = static_cast<std::size_t>(
            std::clamp(scaled, static_cast<double>(kMinLogBatch), static_cast<double>(kMaxLogBatch)));
    }
}

// Differs from the `port` field when that is 0 and the system chose the port.
int JsonWebServer::bound_port() const {
    return server_ && server_->running() ? server_->port() : 0;
}

QByteArray JsonWebServer::favicon_data() const {
    const auto data = favicon_->get();
    return data ? QByteArray(data->data(), static_cast<qsizetype>(data->size())) : QByteArray();
}

// The new icon takes the old one's place only once it is complete, so a failed call leaves the old
// one in use. It works with or without a running server.
bool JsonWebServer::set_favicon(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    QString error;
    QByteArray ico;
    if (image.isNull()) {
        error = reader.errorString();
    } else {
        ico = favicon_from_image(image, &error);
    }
    if (ico.isEmpty()) {
        log(QStringLiteral("Failed to create favicon: %1").arg(error));
        return false;
    }
    favicon_->set(std::make_shared<const std::string>(ico.constData(), static_cast<std::size_t>(ico.size())));
    log(QStringLiteral("Favicon successfully created"));
    return true;
}

bool JsonWebServer::start(const morvane::json::Value& document) {
    if (is_running) {
        return false;
    }
    const std::optional<QString> file = current_filename_ ? current_filename_() : std::nullopt;
    const QString name = file && !file->isEmpty() ? QFileInfo(*file).fileName() : kDefaultName;

    struct Published {
        std::string path;  // "/" + the name in UTF-8
        std::string content_type;
        std::shared_ptr<const std::string> text;
    };
    // The text is made here, on the calling thread, so later edits of the document neither show up
    // in replies nor race with the threads that read it.
    auto published = std::make_shared<const Published>(
        Published{"/" + name.toStdString(), content_type_for(name),
                  std::make_shared<const std::string>(morvane::json::write(document))});

    std::shared_ptr<Relay> relay = relay_;
    std::shared_ptr<Favicon> favicon = favicon_;
    auto handler = [published, relay, favicon](const ServerRequest& r) -> ServerResponse {
        if (r.method == "GET") {
            relay->push(QStringLiteral("GET request received: %1").arg(QString::fromStdString(r.target)));
        }
        if (r.method != "GET" && r.method != "HEAD") {
            return {501, {}, nullptr};
        }
        if (r.target == "/favicon.ico") {
            // The handler holds its own reference to the icon, so a set_favicon() during the reply
            // does not free the bytes being sent.
            if (auto icon = favicon->get()) {
                return {200, {{"Content-Type", "image/x-icon"}}, icon};
            }
            return {404, {}, nullptr};
        }
        // The query is cut off before decoding, so an encoded "?" in a file name stays part of the
        // name. For example, "/my%20file.json?x=1" becomes "/my file.json". Without a query, `end`
        // is npos and the whole target is kept.
        const std::size_t end = r.target.find_first_of("?#");
        const std::string path = morvane::net::percent_decode(std::string_view(r.target).substr(0, end));
        if (path == published->path) {
            return {200, {{"Content-Type", published->content_type}}, published->text};
        }
        return {404, {}, nullptr};
    };
    auto logger = [relay](const std::string& client, const std::string& text) {
        relay->push(QString::fromStdString(client + " - " + text));
    };

    auto server = std::make_unique<HttpServer>(std::move(handler), std::move(logger));
    std::string error;
    // The range is tested before the cast, which would turn 65536 into 0. In that case start() is
    // not called and `error` is still empty, hence the text set below.
    if (port < 0 || port > 65535 || !server->start(static_cast<std::uint16_t>(port), &error)) {
        if (error.empty()) {
            error = "invalid port";
        }
        log(QStringLiteral("Failed to start server: %1").arg(QString::fromStdString(error)));
        return false;
    }
    // The server moves into the member only after it has started, so a failed start leaves this
    // object stopped and ready for another try.
    server_ = std::move(server);
    published_name = name;
    is_running = true;
    log(QStringLiteral("Server started on port %1").arg(port));
    return true;
}

// Drops the icon along with the server, so a later start has none until set_favicon() is called
// again. When nothing is running it returns before that, and an icon set ahead of the start
// survives.
void JsonWebServer::stop() {
    if (!is_running) {
        return;
    }
    if (server_) {
        server_->stop();
        server_.reset();
    }
    is_running = false;
    published_name.clear();
    favicon_->set(nullptr);
}

}  // namespace morvane
