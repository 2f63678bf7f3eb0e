/*
 * Answers complete requests on detached threads and keeps the state they share with the socket
 * loop. enqueue() runs on the loop thread and either wakes a worker or starts one; serve() takes
 * requests from the front of the queue and answer() runs the handler, logs, sends and closes. A
 * connection whose client is still sending goes back to the loop through to_drain and wake(). The
 * mutex guards the queue, the counters, the stopping flag and to_drain, and is released while a
 * request is answered. Each descriptor has one owner at a time, and the last owner closes it.
 */
#include "net/http_worker_pool.h"

#include "net/http_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace morvane::net {

using detail::be_nicer;
using detail::Drained;
using detail::printable;
using detail::read_available;
using detail::response_head;
using detail::send_all;

// Runs when the last shared_ptr goes, which may be on a detached worker after the server is gone.
// No other thread can then reach to_drain, so no lock is taken.
HttpServer::Shared::~Shared() {
    for (int fd : to_drain) {
        ::close(fd);
    }
    if (wake_fd >= 0) {
        ::close(wake_fd);
    }
}
void HttpServer::Shared::wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
}

std::size_t HttpServer::Shared::queued() {
    std::lock_guard<std::mutex> lock(mutex);
    return queue.size();
}

bool HttpServer::Shared::drop_oldest_queued() {
    std::lock_guard<std::mutex> lock(mutex);
    if (queue.empty()) {
        return false;
    }
    ::close(queue.front().fd);
    queue.pop_front();
    return true;
}

void HttpServer::Shared::enqueue(const std::shared_ptr<Shared>& self, Ready ready) {
    bool start_worker = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->queue.push_back(std::move(ready));
        // A notified worker counts as idle until it holds the mutex, and its request is still
        // queued until then, so the two numbers match. With one idle worker, a first request gives
        // 1 > 1, false, and wakes it; a second arriving before it runs gives 2 > 1 and starts
        // another thread. The maximum with 1 lets a max_active of 0 still answer.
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
        // The thread's own copy of self keeps this state alive after the server has been
        // destroyed.
        std::thread([self] { self->serve(); }).detach();
    } catch (...) {
        std::unique_lock<std::mutex> lock(self->mutex);
        // Takes back the count made above for a thread that did not start. If other workers exist,
        // the request stays queued for them.
        --self->workers;
        if (self->workers == 0) {
            // No thread to answer with: turn every waiting request away.
            std::deque<Ready> refused;
            refused.swap(self->queue);
            // Logging and sending happen without the mutex, so they cannot hold up other threads.
            lock.unlock();
            for (auto& r : refused) {
                self->refuse(r.fd, r.request.client_address, r.request.request_line, 503);
            }
        }
    }
}

void HttpServer::Shared::serve() {
    be_nicer(limits.niceness);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        ++idle;
        // The condition is tested before sleeping, so a new or just finished worker takes a queued
        // request without needing a notification.
        work.wait(lock, [this] { return stopping || !queue.empty(); });
        --idle;
        // Tested before the queue is touched, since stopping may have ended the wait with the
        // queue empty.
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

// Does not wait for the workers: those busy with a request see the flag when they come back to
// serve().
void HttpServer::Shared::stop_workers() {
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

void HttpServer::Shared::log(const std::string& client, const std::string& text) const {
    if (logger) {
        try {
            logger(client, text);
        } catch (...) {
        }
    }
}

void HttpServer::Shared::refuse(int fd, const std::string& client, const std::string& request_line,
                                int status) const {
    const std::string reason(reason_phrase(status));
    log(client, "code " + std::to_string(status) + ", message " + reason);
    ServerResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    const std::string body = std::to_string(status) + " " + reason + "\n";
    const std::string head = response_head(r, body.size());
    const std::string all = head + body;
    log(client, "\"" + printable(request_line) + "\" " + std::to_string(status) + " -");
    // One attempt only, since this can run on the loop thread, where waiting would hold up the
    // other connections. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
    [[maybe_unused]] const ssize_t n = ::send(fd, all.data(), all.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

void HttpServer::Shared::answer(int fd, const ServerRequest& request, bool drain) {
    ServerResponse response;
    try {
        response = handler ? handler(request) : ServerResponse{404, {}, nullptr};
    } catch (...) {
        response = ServerResponse{500, {}, nullptr};
    }
    std::shared_ptr<const std::string> body = response.body;
    // Only a null body is filled in; an empty string from the handler stays empty. A 404 without a
    // body gets "404 Not Found" and a newline, 14 bytes.
    if (!body && response.status >= 400) {
        response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        body = std::make_shared<const std::string>(std::to_string(response.status) + " " +
                                                   std::string(reason_phrase(response.status)) + "\n");
    }
    // Computed for HEAD too, so its response head is built with the same size as for the full
    // answer.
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
                // Once stopping is set the loop may no longer collect this descriptor, so it is
                // closed below instead. Setting fd to -1 marks that the loop now owns it.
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

}  // namespace morvane::net
