#include "telemetry/request_wait.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <memory>
#include <mutex>

namespace morvane {

morvane::net::HttpResponse run_with_event_loop(morvane::net::HttpRequest request) {
    if (request.total_timeout_ms <= 0 || request.total_timeout_ms > kMaxWaitMs) {
        request.total_timeout_ms = kMaxWaitMs;
    }
    const int deadline_ms = request.total_timeout_ms;
    // The worker reaches the loop only through this, and only while the loop exists.
    struct Waiter {
        std::mutex mutex;
        QEventLoop* loop = nullptr;
    };
    auto waiter = std::make_shared<Waiter>();
    QEventLoop loop;
    {
        std::lock_guard<std::mutex> lock(waiter->mutex);
        waiter->loop = &loop;
    }
    auto pending = morvane::net::PendingRequest::start(std::move(request), [waiter] {
        std::lock_guard<std::mutex> lock(waiter->mutex);
        if (waiter->loop) {
            QMetaObject::invokeMethod(waiter->loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    });
    // User input waits until the answer is there (no second click starts a second request);
    // painting, timers and the network go on.
    // The client keeps the deadline itself; this one also ends a wait that the client cannot cut
    // short (a name lookup that hangs).
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(deadline_ms + 500);
    if (!pending->done()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    {
        std::lock_guard<std::mutex> lock(waiter->mutex);
        waiter->loop = nullptr;
    }
    if (!pending->done()) {  // past the deadline, or the application is quitting
        pending->cancel();
        pending->wait_for(100);
    }
    if (pending->done()) {
        return pending->response();
    }
    morvane::net::HttpResponse late;
    late.error = morvane::net::HttpError::Timeout;
    late.error_message = "no whole answer within " + std::to_string(deadline_ms) + " ms (time-out)";
    return late;
}

}  // namespace morvane
