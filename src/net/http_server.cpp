// The server object: starting and stopping it over its socket loop (http_socket_loop) and worker
// pool (http_worker_pool); the reading of request heads is in request_head.
#include "net/http_server.h"

#include "net/http_io.h"
#include "net/http_socket_loop.h"
#include "net/http_worker_pool.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace morvane::net {

using detail::be_nicer;

// The returned views point at string literals, so they stay valid for the whole run. The worker
// pool puts these words in log lines and in error bodies it makes up, where a status missing here
// reads "Unknown".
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

// Works in one pass and does not look at decoded bytes again, so "%2541" gives "%41" and not "A".
// The result is never longer than the input, so one reserve is enough.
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
        // The length test comes first so that both digits exist before they are read. "%4a" has
        // size 3 and 0 + 2 < 3 holds, giving 4 * 16 + 10 = 74, 'J'; "%4" has size 2 and is copied
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

HttpServer::HttpServer(Handler handler, Logger logger, ServerLimits limits) : limits_(limits) {
    shared_ = std::make_shared<Shared>();
    shared_->handler = std::move(handler);
    shared_->logger = std::move(logger);
    shared_->limits = limits;
    // A failure stays here as a negative value until start() refuses to run. Shared owns the
    // descriptor, so a worker that outlives a stop can still write to it.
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
        // An earlier stop() leaves this flag set, and new workers would leave at once if it were
        // not cleared.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = false;
    }
    // Held locally until every step has worked: an early return destroys it, and ~Loop closes
    // whatever was opened so far.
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
    // With port 0 the system picks the number at bind, so it has to be read back.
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
        // The thread's plain pointer survives the move into loop_ below, because only ownership
        // moves and the Loop object stays where it is. stop() joins the thread before freeing that
        // object.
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
    // Set before the wake, so that the loop thread finds the flag when epoll_wait returns.
    loop_->stopping.store(true);
    shared_->wake();
    if (loop_->thread.joinable()) {
        loop_->thread.join();
    }
    // Comes after the join because the loop thread is what fills the queue: once it has ended,
    // nothing can be added behind the emptied queue.
    shared_->stop_workers();  // closes the connections still waiting for a worker
    loop_.reset();            // closes the listening socket and every connection still reading
}

}  // namespace morvane::net
