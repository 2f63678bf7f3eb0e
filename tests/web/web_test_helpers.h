// Helpers for the web server tests: waiting while the event loop runs, fetching from 127.0.0.1.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <string>

#include "net/http_client.h"

namespace morvane {

namespace test {

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
inline bool wait_until(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return done();
}

inline net::HttpResponse fetch(int port, const std::string& target, const std::string& method = "GET") {
    net::HttpRequest r;
    r.method = method;
    r.url = "http://127.0.0.1:" + std::to_string(port) + target;
    r.max_redirects = 0;
    r.data_timeout_ms = 3000;
    return net::perform(r);
}

}  // namespace test

}  // namespace morvane
