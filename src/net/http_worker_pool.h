// The loopback server's worker pool: the threads that answer complete requests, and the state they
// share with the server and its socket loop (POSIX sockets, no Qt).
#pragma once

#include "net/http_server.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::net {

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

    ~Shared();
    void wake() const;

    std::size_t queued();

    // Closes the connection that has waited longest for a worker; false when none waits.
    bool drop_oldest_queued();

    // Called on the accept loop. Hands the request to an idle worker, or to a new one while there
    // are fewer than `max_active`; otherwise it waits for the first worker to become free.
    static void enqueue(const std::shared_ptr<Shared>& self, Ready ready);

    // A worker's loop: answers requests until the server stops.
    void serve();

    // Ends the workers once they have answered the request they hold; closes the waiting ones.
    void stop_workers();

    void log(const std::string& client, const std::string& text) const;

    // Sends a short error answer without blocking and closes the connection.
    void refuse(int fd, const std::string& client, const std::string& request_line, int status) const;

    // Answers one complete request on the calling thread, then closes the connection.
    void answer(int fd, const ServerRequest& request, bool drain);
};

}  // namespace morvane::net
