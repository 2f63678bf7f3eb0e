// Publishes a snapshot of the current document over HTTP on 127.0.0.1, with an optional icon for
// the browser tab. The published name and text are fixed at start; the icon can change at any time.
// Log messages may come from the server's threads; they reach the log callback on this object's
// thread, in order.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "json/value.h"

class QTimer;

namespace morvane {

namespace net {
class HttpServer;
}

class JsonWebServer : public QObject {
    Q_OBJECT
public:
    // The current document file's path, or nothing when the document has none; read at start.
    using FileNameProvider = std::function<std::optional<QString>()>;

    explicit JsonWebServer(FileNameProvider current_filename = {}, QObject* parent = nullptr,
                           int port = 8000);
    ~JsonWebServer() override;

    // TCP port to listen on (0: one chosen by the system, for tests); set before start.
    int port = 8000;
    bool is_running = false;
    // Valid while running.
    QString published_name;

    bool set_favicon(const QString& path);
    bool start(const morvane::json::Value& document);
    void stop();
    void set_log_callback(std::function<void(const QString&)> callback);
    // Takes the place of the one-line callback: receives the lines that arrived together, in order
    // (a log widget appends them in one go, which keeps it fast under a flood of requests).
    void set_log_batch_callback(std::function<void(const QStringList&)> callback);
    // Thread-safe: the message reaches the callback on this object's thread.
    void log(const QString& message);

    // The port actually listened on while running, 0 otherwise.
    int bound_port() const;
    // The current icon file (empty when none).
    QByteArray favicon_data() const;

    // Messages waiting for the GUI thread beyond this many are dropped (and counted in the log), so
    // that a flood of requests cannot grow memory without bound or freeze the window.
    static constexpr std::size_t kMaxPendingLogLines = 20'000;
    // Lines that arrive within this long of the previous hand-over wait for the next one, so that
    // a stream of requests reaches the log in a few large batches a second instead of one small
    // (and, per line, far more expensive) batch per turn of the event loop.
    static constexpr int kLogIntervalMs = 50;
    // Bounds of the number of lines handed over in one turn of the event loop (adapted in between).
    static constexpr std::size_t kMinLogBatch = 16;
    static constexpr std::size_t kMaxLogBatch = 512;

private:
    struct Relay;
    struct Favicon;
    void schedule_delivery();
    void deliver_logs();

    FileNameProvider current_filename_;
    std::function<void(const QString&)> log_callback_;
    std::function<void(const QStringList&)> log_batch_callback_;
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<Favicon> favicon_;
    std::unique_ptr<morvane::net::HttpServer> server_;
    std::size_t deliver_batch_ = 128;  // lines handed over per turn of the event loop, adapted
    QTimer* deliver_timer_ = nullptr;  // single shot: the next hand-over of a waiting line
    QElapsedTimer last_delivery_;
};

}  // namespace morvane
