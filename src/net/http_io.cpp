#include "net/http_io.h"
#include "net/request_head.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace morvane::net::detail {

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
        has_length = has_length || ascii_iequals(name, "Content-Length");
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

namespace {

void set_timeout(int fd, int option, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace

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

Drained read_available(int fd, std::size_t* total) {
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

}  // namespace morvane::net::detail
