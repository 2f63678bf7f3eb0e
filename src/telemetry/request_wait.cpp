#include "telemetry/request_wait.h"

#include <QEventLoop>
#include <QMetaObject>
#include <memory>
#include <mutex>

morvane::net::HttpResponse run_with_event_loop(morvane::net::HttpRequest request) {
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
    if (!pending->done()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    {
        std::lock_guard<std::mutex> lock(waiter->mutex);
        waiter->loop = nullptr;
    }
    if (!pending->done()) {  // the application is quitting
        pending->cancel();
        pending->wait_for(1000);
    }
    return pending->done() ? pending->response() : morvane::net::HttpResponse{};
}
