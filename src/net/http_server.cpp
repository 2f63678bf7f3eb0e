#include "net/http_server.h"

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

bool is_tchar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (unsigned char c : s) {
        if (!is_tchar(c)) {
            return false;
        }
    }
    return true;
}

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

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view strip_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// Parses the request line (without its line end). Returns 0 on success or 400.
int parse_request_line(std::string_view line, ServerRequest& request) {
    request.request_line = std::string(line);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
        return 400;
    }
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!is_token(method) || target.empty()) {
        return 400;
    }
    for (unsigned char c : target) {
        if (c <= 0x20 || c == 0x7f) {
            return 400;
        }
    }
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[5] < '0' || version[5] > '9' ||
        version[6] != '.' || version[7] < '0' || version[7] > '9') {
        return 400;
    }
    request.method = std::string(method);
    request.target = std::string(target);
    request.version = std::string(version);
    return 0;
}

// Parses a complete request head (request line and header lines, without the blank line).
// Returns 0 on success or the status of the error answer (400).
int parse_head(std::string_view head, ServerRequest& request) {
    std::size_t eol = head.find('\n');
    std::string_view line;
    if (const int status = parse_request_line(strip_cr(head.substr(0, eol)), request); status != 0) {
        return status;
    }

    while (eol != std::string_view::npos && eol + 1 < head.size()) {
        const std::size_t start = eol + 1;
        eol = head.find('\n', start);
        line = strip_cr(head.substr(start, eol == std::string_view::npos ? eol : eol - start));
        if (line.empty()) {
            break;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            return 400;  // folded header lines are not accepted
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
            return 400;
        }
        const std::string_view value = trim_ows(line.substr(colon + 1));
        for (unsigned char c : value) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) {
                return 400;
            }
        }
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return 0;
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

const std::string* find_header(const std::vector<std::pair<std::string, std::string>>& headers,
                               std::string_view name) {
    for (const auto& h : headers) {
        if (iequals(h.first, name)) {
            return &h.second;
        }
    }
    return nullptr;
}

std::string response_head(const ServerResponse& response, std::size_t body_size) {
    std::string head;
    head.reserve(256);
    head += "HTTP/1.0 ";
    head += std::to_string(response.status);
    head += ' ';
    head += HttpServer::reason_phrase(response.status);
    head += "\r\nServer: Morvane\r\n";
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
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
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

    ~Shared() {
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
    void answer(int fd, const ServerRequest& request, bool drain) const {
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
            // the connection before the client has read the answer.
            make_blocking(fd, SO_RCVTIMEO, 100);
            char buf[4096];
            std::size_t total = 0;
            while (total < 64 * 1024) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                total += static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    }
};

struct HttpServer::Loop {
    struct Waiting {
        int fd;
        std::string client;
        std::string buffer;
        Clock::time_point deadline;
        std::size_t line_end = std::string::npos;  // index of the request line's '\n'
        std::size_t lines = 0;                     // header lines seen so far
        std::size_t scanned = 0;                   // bytes already searched for the head's end
        bool polled = false;                       // registered with epoll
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

    ~Loop() {
        for (auto& w : waiting) {
            ::close(w.fd);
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
            waiting.push_back(Waiting{
                fd, address, {}, Clock::now() + std::chrono::milliseconds(shared->limits.head_timeout_ms)});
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
        const ServerLimits& limits = shared->limits;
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
            w.buffer.append(buf, static_cast<std::size_t>(n));

            if (w.line_end == std::string::npos) {
                w.line_end = w.buffer.find('\n');
                const std::size_t line_length =
                    w.line_end == std::string::npos ? w.buffer.size() : w.line_end;
                if (line_length > limits.max_request_line) {
                    const std::string line = w.buffer.substr(0, 64);
                    const int fd = w.fd;
                    const std::string client = w.client;
                    forget(it, false);
                    shared->refuse(fd, client, line, 414);
                    return false;
                }
                if (w.line_end == std::string::npos) {
                    continue;
                }
                // A malformed request line is answered at once, without waiting for the rest.
                ServerRequest first;
                const std::string_view line = strip_cr(std::string_view(w.buffer).substr(0, w.line_end));
                if (parse_request_line(line, first) != 0) {
                    const std::string text(line);
                    const int fd = w.fd;
                    const std::string client = w.client;
                    forget(it, false);
                    shared->refuse(fd, client, text, 400);
                    return false;
                }
                w.scanned = w.line_end;
            }
            // Look for the blank line that ends the head, counting header lines on the way.
            std::size_t head_end = std::string::npos;
            std::size_t body_start = 0;
            std::size_t pos = w.scanned;
            while (true) {
                const std::size_t nl = w.buffer.find('\n', pos + 1);
                if (nl == std::string::npos) {
                    break;
                }
                const std::size_t line_len = nl - pos - 1;
                if (line_len == 0 || (line_len == 1 && w.buffer[pos + 1] == '\r')) {
                    head_end = pos;
                    body_start = nl + 1;
                    break;
                }
                ++w.lines;
                pos = nl;
            }
            w.scanned = pos;
            const std::size_t header_bytes =
                (head_end == std::string::npos ? w.buffer.size() : head_end) - w.line_end;
            if (header_bytes > limits.max_header_bytes || w.lines > limits.max_header_count) {
                const std::string line = w.buffer.substr(0, std::min<std::size_t>(w.line_end, 256));
                const int fd = w.fd;
                const std::string client = w.client;
                forget(it, false);
                shared->refuse(fd, client, line, 431);
                return false;
            }
            if (head_end == std::string::npos) {
                continue;
            }

            ServerRequest request;
            request.client_address = w.client;
            const int status = parse_head(std::string_view(w.buffer).substr(0, head_end + 1), request);
            const int fd = w.fd;
            const std::string client = w.client;
            const std::string line = w.buffer.substr(0, std::min<std::size_t>(w.line_end, 256));
            const bool extra = body_start < w.buffer.size() ||
                               find_header(request.headers, "Content-Length") != nullptr ||
                               find_header(request.headers, "Transfer-Encoding") != nullptr;
            forget(it, false);
            if (status != 0) {
                shared->refuse(fd, client, std::string(strip_cr(line)), status);
                return false;
            }
            Shared::enqueue(shared, Shared::Ready{fd, std::move(request), extra});
            return false;
        }
    }

    void expire() {
        const auto now = Clock::now();
        while (!waiting.empty() && waiting.front().deadline <= now) {
            forget(waiting.begin(), true);
        }
    }

    void run() {
        epoll_event events[64];
        while (!stopping.load()) {
            int timeout = 500;
            if (!waiting.empty()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      waiting.front().deadline - Clock::now())
                                      .count();
                timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, 500));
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
                } else {
                    const auto found = by_fd.find(fd);
                    if (found != by_fd.end()) {
                        read_from(found->second);
                    }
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
