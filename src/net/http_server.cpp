#include "net/http_server.h"

#include "net/request_head.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace morvane::net {

namespace {

using Clock = std::chrono::steady_clock;

// An answered client's leftover body is read for at most this long and this much, then the
// connection is closed.
constexpr auto kDrainTime = std::chrono::milliseconds(1000);
constexpr std::size_t kDrainLimit = 64 * 1024;

// A request line or header for the log: control bytes escaped, cut after 200 bytes.
std::string printable(std::string_view s) {
    std::string out;
    const std::size_t limit = 200;
    for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f || c == '\\' || c == '"') {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (s.size() > limit) {
        out += "...";
    }
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string response_head(const ServerResponse& response, std::size_t body_size) {
    std::string head;
    head.reserve(256);
    head += "HTTP/1.0 ";
    head += std::to_string(response.status);
    head += ' ';
    head += HttpServer::reason_phrase(response.status);
    head += "\r\nServer: Morvane\r\nX-Content-Type-Options: nosniff\r\n";
    bool has_length = false;
    for (const auto& [name, value] : response.headers) {
        has_length = has_length || iequals(name, "Content-Length");
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    if (!has_length) {
        head += "Content-Length: ";
        head += std::to_string(body_size);
        head += "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    return head;
}

void set_timeout(int fd, int option, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// An accepted connection starts non-blocking; this makes its reads and writes wait, each for at most
// `timeout_ms` without progress.
void make_blocking(int fd, int option, int timeout_ms) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    set_timeout(fd, option, timeout_ms);
}

// Writes all of both parts; false when the peer went away or made no progress in
// `timeout_ms`. A short answer usually fits the socket's buffer at once, so the socket is made
// blocking (with the time-out) only when the buffer fills up; *blocking tells whether it was.
bool send_all(int fd, std::string_view a, std::string_view b, int timeout_ms, bool* blocking) {
    while (!a.empty() || !b.empty()) {
        iovec parts[2];
        int count = 0;
        if (!a.empty()) {
            parts[count++] = {const_cast<char*>(a.data()), a.size()};
        }
        if (!b.empty()) {
            parts[count++] = {const_cast<char*>(b.data()), b.size()};
        }
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = static_cast<std::size_t>(count);
        const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && !*blocking) {
                make_blocking(fd, SO_SNDTIMEO, timeout_ms);
                *blocking = true;
                continue;
            }
            return false;  // includes the send time-out (EAGAIN once blocking)
        }
        std::size_t sent = static_cast<std::size_t>(n);
        const std::size_t from_a = std::min(sent, a.size());
        a.remove_prefix(from_a);
        sent -= from_a;
        b.remove_prefix(std::min(sent, b.size()));
    }
    return true;
}

// Lowers the calling thread's priority by `by` steps of niceness (Linux schedules threads one by one).
void be_nicer(int by) {
    if (by <= 0) {
        return;
    }
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, tid, std::min(now + by, 19));
    }
}

// Reads and throws away what a non-blocking connection has received; Pending when it may send more.
enum class Drained { Ended, Pending };
Drained read_available(int fd, std::size_t* total = nullptr) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (total) {
                *total += static_cast<std::size_t>(n);
                if (*total >= kDrainLimit) {
                    return Drained::Ended;
                }
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Drained::Pending : Drained::Ended;
    }
}

}  // namespace

std::string_view HttpServer::reason_phrase(int status) noexcept {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 414:
            return "URI Too Long";
        case 421:
            return "Misdirected Request";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Unknown";
    }
}

std::string percent_decode(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// State that the worker threads share with the server; it outlives the server while any request
// is still being answered.
struct HttpServer::Shared {
    // A connection whose request head is complete and well formed, waiting for a worker.
    struct Ready {
        int fd;
        ServerRequest request;
        bool drain;  // the client may send more (a body): read it before closing
    };

    Handler handler;
    Logger logger;
    ServerLimits limits;
    int wake_fd = -1;  // eventfd: a stop request wakes the accept loop

    // Workers: at most `limits.max_active` threads, started as the load needs them and kept until
    // the server stops; each answers one request at a time from `queue`.
    std::mutex mutex;
    std::condition_variable work;
    std::deque<Ready> queue;
    std::size_t workers = 0;
    std::size_t idle = 0;  // workers waiting for a request
    bool stopping = false;
    // Answered connections whose client still sends (a body), handed to the accept loop to be
    // read to their end without holding a worker.
    std::vector<int> to_drain;

    ~Shared() {
        for (int fd : to_drain) {
            ::close(fd);
        }
        if (wake_fd >= 0) {
            ::close(wake_fd);
        }
    }
    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
    }

    std::size_t queued() {
        std::lock_guard<std::mutex> lock(mutex);
        return queue.size();
    }

    // Closes the connection that has waited longest for a worker; false when none waits.
    bool drop_oldest_queued() {
        std::lock_guard<std::mutex> lock(mutex);
        if (queue.empty()) {
            return false;
        }
        ::close(queue.front().fd);
        queue.pop_front();
        return true;
    }

    // Called on the accept loop. Hands the request to an idle worker, or to a new one while there
    // are fewer than `max_active`; otherwise it waits for the first worker to become free.
    static void enqueue(const std::shared_ptr<Shared>& self, Ready ready) {
        bool start_worker = false;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->queue.push_back(std::move(ready));
            if (self->queue.size() > self->idle &&
                self->workers < std::max<std::size_t>(self->limits.max_active, 1)) {
                ++self->workers;
                start_worker = true;
            }
        }
        if (!start_worker) {
            self->work.notify_one();
            return;
        }
        try {
            std::thread([self] { self->serve(); }).detach();
        } catch (...) {
            std::unique_lock<std::mutex> lock(self->mutex);
            --self->workers;
            if (self->workers == 0) {
                // No thread to answer with: turn every waiting request away.
                std::deque<Ready> refused;
                refused.swap(self->queue);
                lock.unlock();
                for (auto& r : refused) {
                    self->refuse(r.fd, r.request.client_address, r.request.request_line, 503);
                }
            }
        }
    }

    // A worker's loop: answers requests until the server stops.
    void serve() {
        be_nicer(limits.niceness);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ++idle;
            work.wait(lock, [this] { return stopping || !queue.empty(); });
            --idle;
            if (stopping) {
                --workers;
                return;
            }
            Ready r = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            answer(r.fd, r.request, r.drain);
            lock.lock();
        }
    }

    // Ends the workers once they have answered the request they hold; closes the waiting ones.
    void stop_workers() {
        std::deque<Ready> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            dropped.swap(queue);
        }
        work.notify_all();
        for (auto& r : dropped) {
            ::close(r.fd);
        }
    }

    void log(const std::string& client, const std::string& text) const {
        if (logger) {
            try {
                logger(client, text);
            } catch (...) {
            }
        }
    }

    // Sends a short error answer without blocking and closes the connection.
    void refuse(int fd, const std::string& client, const std::string& request_line, int status) const {
        const std::string reason(reason_phrase(status));
        log(client, "code " + std::to_string(status) + ", message " + reason);
        ServerResponse r;
        r.status = status;
        r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        const std::string body = std::to_string(status) + " " + reason + "\n";
        const std::string head = response_head(r, body.size());
        const std::string all = head + body;
        log(client, "\"" + printable(request_line) + "\" " + std::to_string(status) + " -");
        [[maybe_unused]] const ssize_t n = ::send(fd, all.data(), all.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
    }

    // Answers one complete request on the calling thread, then closes the connection.
    void answer(int fd, const ServerRequest& request, bool drain) {
        ServerResponse response;
        try {
            response = handler ? handler(request) : ServerResponse{404, {}, nullptr};
        } catch (...) {
            response = ServerResponse{500, {}, nullptr};
        }
        std::shared_ptr<const std::string> body = response.body;
        if (!body && response.status >= 400) {
            response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
            body = std::make_shared<const std::string>(std::to_string(response.status) + " " +
                                                       std::string(reason_phrase(response.status)) + "\n");
        }
        const std::size_t size = body ? body->size() : 0;
        if (response.status >= 400) {
            log(request.client_address, "code " + std::to_string(response.status) + ", message " +
                                            std::string(reason_phrase(response.status)));
        }
        const std::string head = response_head(response, size);
        const bool head_only = request.method == "HEAD";
        // Logged before the answer goes out, so that a client never sees an answer whose line is
        // not in the log yet.
        log(request.client_address, "\"" + printable(request.request_line) + "\" " +
                                        std::to_string(response.status) + " " +
                                        (head_only || size == 0 ? std::string("-") : std::to_string(size)));
        bool blocking = false;
        send_all(fd, head, head_only || !body ? std::string_view() : std::string_view(*body),
                 limits.write_timeout_ms, &blocking);
        ::shutdown(fd, SHUT_WR);
        if (drain) {
            // Read what the client still sends (a request body) so that closing does not reset
            // the connection before the client has read the answer. What has not arrived yet is
            // read by the accept loop, within a deadline, so a slow client never holds a worker.
            const int flags = ::fcntl(fd, F_GETFL);
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
            std::size_t total = 0;
            if (read_available(fd, &total) == Drained::Pending) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!stopping) {
                        to_drain.push_back(fd);
                        fd = -1;
                    }
                }
                if (fd < 0) {
                    wake();
                    return;
                }
            }
        }
        ::close(fd);
    }
};

struct HttpServer::Loop {
    struct Waiting {
        int fd;
        std::string client;
        RequestHeadReader head;
        Clock::time_point deadline;
        bool polled = false;  // registered with epoll
    };
    // An answered connection whose leftover body is read until it ends or its deadline.
    struct Draining {
        int fd;
        Clock::time_point deadline;
        std::size_t total = 0;
    };
    std::shared_ptr<Shared> shared;
    int listen_fd = -1;
    int epoll_fd = -1;
    int spare_fd = -1;  // given up when the process runs out of descriptors, to shed a connection
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;

    std::list<Waiting> waiting;  // in order of arrival, which is also the order of their deadlines
    std::unordered_map<int, std::list<Waiting>::iterator> by_fd;
    std::list<Draining> draining;  // in order of their deadlines
    std::unordered_map<int, std::list<Draining>::iterator> draining_by_fd;

    ~Loop() {
        for (auto& w : waiting) {
            ::close(w.fd);
        }
        for (auto& d : draining) {
            ::close(d.fd);
        }
        if (listen_fd >= 0) {
            ::close(listen_fd);
        }
        if (epoll_fd >= 0) {
            ::close(epoll_fd);
        }
        if (spare_fd >= 0) {
            ::close(spare_fd);
        }
    }

    void forget(std::list<Waiting>::iterator it, bool close_fd) {
        if (it->polled) {
            ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, it->fd, nullptr);
        }
        if (close_fd) {
            ::close(it->fd);
        }
        by_fd.erase(it->fd);
        waiting.erase(it);
    }

    void forget_draining(std::list<Draining>::iterator it) {
        ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, it->fd, nullptr);
        ::close(it->fd);
        draining_by_fd.erase(it->fd);
        draining.erase(it);
    }

    // Takes the connections the workers have answered and whose clients still send.
    void adopt_draining() {
        std::vector<int> fds;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            fds.swap(shared->to_drain);
        }
        const auto deadline = Clock::now() + kDrainTime;
        for (int fd : fds) {
            while (draining.size() >= shared->limits.max_waiting) {
                forget_draining(draining.begin());
            }
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.fd = fd;
            if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) {
                ::close(fd);
                continue;
            }
            draining.push_back(Draining{fd, deadline});
            draining_by_fd.emplace(fd, std::prev(draining.end()));
        }
    }

    void make_room() {
        while (waiting.size() + shared->queued() >= shared->limits.max_waiting) {
            if (!waiting.empty()) {
                forget(waiting.begin(), true);
            } else if (!shared->drop_oldest_queued()) {
                break;
            }
        }
    }

    void accept_all() {
        for (;;) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int fd =
                ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if ((errno == EMFILE || errno == ENFILE) && spare_fd >= 0) {
                    // Out of descriptors: take the connection with the spare one and drop it, and
                    // drop the oldest waiting connection so that the next one fits.
                    ::close(spare_fd);
                    const int dropped = ::accept(listen_fd, nullptr, nullptr);
                    if (dropped >= 0) {
                        ::close(dropped);
                    }
                    if (!waiting.empty()) {
                        forget(waiting.begin(), true);
                    }
                    spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                    continue;
                }
                return;  // EAGAIN or a persistent failure: wait for the next event
            }
            make_room();
            char address[INET_ADDRSTRLEN] = "";
            ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            waiting.push_back(
                Waiting{fd, address, RequestHeadReader(shared->limits),
                        Clock::now() + std::chrono::milliseconds(shared->limits.head_timeout_ms)});
            auto it = std::prev(waiting.end());
            by_fd.emplace(fd, it);
            // A client usually sends its request right after connecting: read it now, and wait
            // for readiness only when it has not all arrived.
            if (!read_from(it)) {
                continue;
            }
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) {
                forget(it, true);
            } else {
                it->polled = true;
            }
        }
    }

    // Reads what has arrived on a waiting connection; refuses or queues it once the head is done.
    // True while the connection still waits for the rest of its head.
    bool read_from(std::list<Waiting>::iterator it) {
        Waiting& w = *it;
        char buf[8192];
        for (;;) {
            const ssize_t n = ::recv(w.fd, buf, sizeof buf, 0);
            if (n == 0) {
                forget(it, true);  // gone before sending a whole request
                return false;
            }
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    return true;
                }
                forget(it, true);
                return false;
            }
            const RequestHeadReader::State state =
                w.head.feed(std::string_view(buf, static_cast<std::size_t>(n)));
            if (state == RequestHeadReader::State::Reading) {
                continue;
            }
            const int fd = w.fd;
            const std::string client = w.client;
            if (state == RequestHeadReader::State::Refused) {
                const int status = w.head.status();
                const std::string line = w.head.log_line();
                forget(it, false);
                shared->refuse(fd, client, line, status);
                return false;
            }
            ServerRequest request = std::move(w.head.request());
            request.client_address = client;
            const bool more = w.head.more_follows();
            forget(it, false);
            Shared::enqueue(shared, Shared::Ready{fd, std::move(request), more});
            return false;
        }
    }

    void read_draining(std::list<Draining>::iterator it) {
        if (read_available(it->fd, &it->total) == Drained::Ended) {
            forget_draining(it);
        }
    }

    void expire() {
        const auto now = Clock::now();
        while (!waiting.empty() && waiting.front().deadline <= now) {
            forget(waiting.begin(), true);
        }
        while (!draining.empty() && draining.front().deadline <= now) {
            forget_draining(draining.begin());
        }
    }

    void run() {
        epoll_event events[64];
        while (!stopping.load()) {
            int timeout = 500;
            for (const Clock::time_point* next : {waiting.empty() ? nullptr : &waiting.front().deadline,
                                                  draining.empty() ? nullptr : &draining.front().deadline}) {
                if (next) {
                    const auto left =
                        std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
                    timeout = std::min(timeout, static_cast<int>(std::clamp<long long>(left + 1, 0, 500)));
                }
            }
            const int n = ::epoll_wait(epoll_fd, events, 64, timeout);
            if (stopping.load()) {
                break;
            }
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == listen_fd) {
                    accept_all();
                } else if (fd == shared->wake_fd) {
                    std::uint64_t count = 0;
                    [[maybe_unused]] const ssize_t r = ::read(fd, &count, sizeof count);
                    adopt_draining();
                } else if (const auto found = by_fd.find(fd); found != by_fd.end()) {
                    read_from(found->second);
                } else if (const auto drained = draining_by_fd.find(fd); drained != draining_by_fd.end()) {
                    read_draining(drained->second);
                }
            }
            expire();
        }
    }
};

HttpServer::HttpServer(Handler handler, Logger logger, ServerLimits limits) : limits_(limits) {
    shared_ = std::make_shared<Shared>();
    shared_->handler = std::move(handler);
    shared_->logger = std::move(logger);
    shared_->limits = limits;
    shared_->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::running() const noexcept {
    return loop_ != nullptr;
}

std::uint16_t HttpServer::port() const noexcept {
    return loop_ ? loop_->port : 0;
}

bool HttpServer::start(std::uint16_t port, std::string* error) {
    // The system's description of what went wrong ("Address already in use").
    const auto fail = [&](const char*) {
        if (error) {
            *error = std::strerror(errno);
        }
        return false;
    };
    if (loop_) {
        if (error) {
            *error = "already running";
        }
        return false;
    }
    if (shared_->wake_fd < 0) {
        return fail("eventfd");
    }
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = false;
    }
    auto loop = std::make_unique<Loop>();
    loop->shared = shared_;
    loop->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (loop->listen_fd < 0) {
        return fail("socket");
    }
    const int one = 1;
    ::setsockopt(loop->listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(loop->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("bind");
    }
    if (::listen(loop->listen_fd, 1024) != 0) {
        return fail("listen");
    }
    socklen_t len = sizeof address;
    ::getsockname(loop->listen_fd, reinterpret_cast<sockaddr*>(&address), &len);
    loop->port = ntohs(address.sin_port);
    loop->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (loop->epoll_fd < 0) {
        return fail("epoll");
    }
    for (int fd : {loop->listen_fd, shared_->wake_fd}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(loop->epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) {
            return fail("epoll");
        }
    }
    loop->spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    try {
        Loop* raw = loop.get();
        loop->thread = std::thread([raw] {
            be_nicer(raw->shared->limits.niceness);
            raw->run();
        });
    } catch (const std::exception& e) {
        if (error) {
            *error = std::string("thread: ") + e.what();
        }
        return false;
    }
    loop_ = std::move(loop);
    return true;
}

void HttpServer::stop() {
    if (!loop_) {
        return;
    }
    loop_->stopping.store(true);
    shared_->wake();
    if (loop_->thread.joinable()) {
        loop_->thread.join();
    }
    shared_->stop_workers();  // closes the connections still waiting for a worker
    loop_.reset();            // closes the listening socket and every connection still reading
}

}  // namespace morvane::net
