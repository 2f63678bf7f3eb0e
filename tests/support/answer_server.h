// A server on 127.0.0.1 that answers every request with one fixed status and body, and records the
// request heads it received.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_servers.h"

namespace morvane {

namespace test {

// One background thread takes connections one at a time, reads each request until the blank line
// that ends its head, stores that head and sends the fixed answer. The constructor has the
// listening socket and port ready before it starts the thread, and the test reads the heads as a
// copy made under the mutex.
class AnswerServer {
public:
    AnswerServer(int status, std::string body) : status_(status), body_(std::move(body)) {
        fd_ = listen_on_loopback(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~AnswerServer() {
        // Set before the join, since run() returns only once it sees the flag; the socket is
        // closed last because the thread polls it until then.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    // The address without its scheme, as typed into an address field.
    std::string address(const std::string& path = "/doc.json") const {
        return "127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> heads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heads_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms limit lets an idle loop come back to check stop_, so the join can finish.
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) {
                continue;
            }
            std::string data;
            char buf[4096];
            // The blank line may be split across two reads, so the search covers everything
            // received so far.
            while (data.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0) {
                    break;
                }
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                data.append(buf, static_cast<std::size_t>(n));
            }
            {
                // Stored before the answer goes out, so a client holding its answer finds its head
                // in heads(). Without a blank line, find() gives npos and substr() keeps all that
                // arrived.
                std::lock_guard<std::mutex> lock(mutex_);
                heads_.push_back(data.substr(0, data.find("\r\n\r\n")));
            }
            const std::string answer = "HTTP/1.0 " + std::to_string(status_) +
                                       " Status\r\nContent-Type: application/json\r\nContent-Length: " +
                                       std::to_string(body_.size()) + "\r\n\r\n" + body_;
            ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int status_;
    std::string body_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

}  // namespace test

}  // namespace morvane
