/*
 * Runs the single thread that owns each connection until its request head is complete, and again
 * after the answer if the client is still sending. run() waits in epoll and passes each event to
 * accept_all(), read_from(), adopt_draining() or read_draining(), then expire() closes what has
 * passed its deadline. A complete head leaves through Shared::enqueue and a bad one through
 * Shared::refuse; both take over the descriptor. The lists and maps are used without a lock
 * because just this thread touches them while it runs, whereas the queue and to_drain are shared
 * with the workers under the mutex in Shared.
 */
#include "net/http_socket_loop.h"

#include "net/http_worker_pool.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

namespace morvane::net {

using detail::Clock;
using detail::Drained;
using detail::kDrainTime;
using detail::read_available;

// Needs the loop thread to have ended, since it walks the lists without a lock. Descriptors
// already handed to the workers are no longer in these lists, so they are not closed here.
HttpServer::Loop::~Loop() {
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

// With close_fd false the descriptor stays open and the caller must pass it on. It still has to
// leave epoll, or this loop would keep getting events for a socket that a worker is using.
void HttpServer::Loop::forget(std::list<Waiting>::iterator it, bool close_fd) {
    if (it->polled) {
        ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, it->fd, nullptr);
    }
    if (close_fd) {
        ::close(it->fd);
    }
    // The map entry goes first because its key is read from the list node. A stale entry would
    // also block a later connection that gets the same descriptor number, as emplace does not
    // overwrite.
    by_fd.erase(it->fd);
    waiting.erase(it);
}

void HttpServer::Loop::forget_draining(std::list<Draining>::iterator it) {
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, it->fd, nullptr);
    ::close(it->fd);
    draining_by_fd.erase(it->fd);
    draining.erase(it);
}

void HttpServer::Loop::adopt_draining() {
    std::vector<int> fds;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // Swapping keeps the lock short: the epoll calls below run without holding up the workers.
        fds.swap(shared->to_drain);
    }
    // One fixed delay added to a steady clock, with new entries put at the back, keeps the list
    // sorted by deadline; expire() relies on that.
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

// Leaves a place for the connection just accepted. With a limit of 4096, 4000 reading and 96
// queued make 4096, so one is dropped and 4095 remain. Connections still reading their head go
// before queued requests.
void HttpServer::Loop::make_room() {
    while (waiting.size() + shared->queued() >= shared->limits.max_waiting) {
        if (!waiting.empty()) {
            forget(waiting.begin(), true);
        } else if (!shared->drop_oldest_queued()) {
            // Nothing is left to drop, so a limit of 0 ends here instead of looping forever.
            break;
        }
    }
}

void HttpServer::Loop::accept_all() {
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
                // Taken back for the next shortage. If this fails, spare_fd is negative and the
                // next shortage ends at the return below.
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
        waiting.push_back(Waiting{fd, address, RequestHeadReader(shared->limits),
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
        // Epoll is level-triggered here, so bytes that arrived between the read above and this
        // call are still reported.
        if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) {
            forget(it, true);
        } else {
            it->polled = true;
        }
    }
}

// Reads until the socket is empty or the head is decided. On false the entry is gone, whether its
// descriptor was closed, refused or queued.
bool HttpServer::Loop::read_from(std::list<Waiting>::iterator it) {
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
        // Copied because forget() destroys the entry that w refers to.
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

void HttpServer::Loop::read_draining(std::list<Draining>::iterator it) {
    if (read_available(it->fd, &it->total) == Drained::Ended) {
        forget_draining(it);
    }
}

// Both lists are sorted by deadline, so the check can stop at the first entry that still has time.
void HttpServer::Loop::expire() {
    const auto now = Clock::now();
    while (!waiting.empty() && waiting.front().deadline <= now) {
        forget(waiting.begin(), true);
    }
    while (!draining.empty() && draining.front().deadline <= now) {
        forget_draining(draining.begin());
    }
}

void HttpServer::Loop::run() {
    epoll_event events[64];
    while (!stopping.load()) {
        int timeout = 500;
        for (const Clock::time_point* next : {waiting.empty() ? nullptr : &waiting.front().deadline,
                                              draining.empty() ? nullptr : &draining.front().deadline}) {
            if (next) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
                // The cast drops part of a millisecond, so 1 is added to avoid waking just before
                // the deadline: 120.7 ms left becomes 120, then 121. A deadline already past gives
                // 0, and with no deadlines the wait is 500 ms.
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
                // Resets the eventfd counter; otherwise epoll would report it again at once.
                // Several wakes may merge into one read, which is fine because adopt_draining()
                // takes the whole list.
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

}  // namespace morvane::net
