// Small servers on 127.0.0.1 for tests of HTTP clients: one that never answers, one that records
// whole requests (head and body) and answers each with a fixed status, and one that sends its
// answer a byte at a time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvane {

namespace test {

// Opens listening sockets on loopback and builds three servers on them. The stalled one has no
// thread and leaves its connections unaccepted in the kernel. The other two each run one
// background thread that polls the listener, serves one connection at a time and closes it. Their
// destructors set the atomic stop flag, join the thread and only then close the listening
// descriptor, because the thread uses it until it ends. Captured requests pass to the test thread
// under a mutex.
inline int listen_on_loopback(std::uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 16);
    // The zeroed address asked for port 0, so the kernel picked a free port at bind; getsockname
    // writes that choice back into the address.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// Listens and never accepts: connections complete, no answer ever comes.
class StalledServer {
public:
    // The kernel finishes handshakes into the backlog set by listen, so a client connects and can
    // send its request without an accept here.
    StalledServer() { fd_ = listen_on_loopback(&port_); }
    ~StalledServer() { ::close(fd_); }
    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/slow") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Records each request (head and the body its Content-Length announces) and answers it with
// `status` and an empty body.
class CaptureServer {
public:
    struct Request {
        std::string head;
        std::string body;
    };

    explicit CaptureServer(int status = 204) : status_(status) {
        fd_ = listen_on_loopback(&port_);
        // Started last, since run() reads the descriptor. A client may connect before the thread
        // first polls; the backlog holds it until then.
        thread_ = std::thread([this] { run(); });
    }
    ~CaptureServer() {
        // An idle thread sees the flag within its 50 ms poll; one that is reading a request
        // finishes that connection first.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> requests() {
        // The copy is made under the lock, so the caller can walk it while the thread appends
        // more.
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Waits until `n` requests have arrived or `ms` pass.
    bool wait_for(std::size_t n, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (requests().size() >= n) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // One last look, for a request that arrived during the final sleep or when `ms` is 0.
        return requests().size() >= n;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The short timeout lets the loop look at the stop flag again even when nobody
            // connects.
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) {
                continue;
            }
            std::string data;
            std::size_t head_end = std::string::npos;
            std::size_t want = 0;
            char buf[8192];
            while (true) {
                pollfd q{c, POLLIN, 0};
                // Two seconds of silence end the reading; whatever has arrived by then is used.
                if (::poll(&q, 1, 2000) <= 0) {
                    break;
                }
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                data.append(buf, static_cast<std::size_t>(n));
                if (head_end == std::string::npos) {
                    // Searches all the data so far, because the blank line may be split between
                    // two reads.
                    head_end = data.find("\r\n\r\n");
                    if (head_end != std::string::npos) {
                        const std::size_t at = data.find("Content-Length: ");
                        // 16 is the length of "Content-Length: ", and stoul stops at the carriage
                        // return, so "Content-Length: 12" gives 12. A match beyond the head
                        // belongs to the body and counts as no header, which means no body.
                        want =
                            at != std::string::npos && at < head_end ? std::stoul(data.substr(at + 16)) : 0;
                    }
                }
                // The 4 covers the blank line's "\r\n\r\n": with head_end at 100 and a body of 12,
                // reading stops at 116 bytes.
                if (head_end != std::string::npos && data.size() >= head_end + 4 + want) {
                    break;
                }
            }
            // Recorded before the answer is sent, so a client that has its answer can count on
            // finding its request in requests().
            if (head_end != std::string::npos) {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back({data.substr(0, head_end), data.substr(head_end + 4)});
            }
            const std::string answer =
                "HTTP/1.0 " + std::to_string(status_) + " Whatever\r\nContent-Length: 0\r\n\r\n";
            ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int status_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// Answers every request with a 200 head announcing `length` bytes of "{...}" body, then sends the
// body one byte every `interval_ms`: each wait for data is short, the whole answer takes long. A
// connection is served for at most `max_ms`, then closed.
class DripServer {
public:
    DripServer(int interval_ms, std::size_t length = 1000, int max_ms = 8000)
        : interval_ms_(interval_ms), length_(length), max_ms_(max_ms) {
        fd_ = listen_on_loopback(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~DripServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string& path = "/drip") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Grows by one per pass of the loop in run(), over all connections; the opening brace travels
    // with the head and is not counted. Atomic because a test may read it while the thread is
    // sending.
    std::atomic<int> bytes_sent{0};

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) {
                continue;
            }
            char buf[8192];
            pollfd q{c, POLLIN, 0};
            // One read is enough here, as the answer does not depend on the request.
            if (::poll(&q, 1, 2000) > 0) {
                [[maybe_unused]] const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            }
            const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(length_) + "\r\n\r\n{";
            bool alive = ::send(c, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms_);
            // Starts at 1 because the head already carried the first body byte. With the default
            // length of 1000, passes 1 to 998 send spaces and pass 999 the closing brace, so a
            // complete body is valid JSON. At 10 ms a byte that takes about 10 s, so the default
            // limit of 8 s closes the connection before the brace.
            for (std::size_t i = 1; alive && i < length_ && !stop_ && std::chrono::steady_clock::now() < end;
                 ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms_));
                const char byte = i + 1 == length_ ? '}' : ' ';
                alive = ::send(c, &byte, 1, MSG_NOSIGNAL) == 1;
                ++bytes_sent;
            }
            ::close(c);
        }
    }

    int interval_ms_;
    std::size_t length_;
    int max_ms_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace test

}  // namespace morvane
