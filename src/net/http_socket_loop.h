// The loopback server's socket loop: one thread that accepts connections, reads their request heads
// without blocking, hands complete ones to the worker pool, and reads away what answered clients
// still send (POSIX sockets and epoll, no Qt).
#pragma once

#include "net/http_io.h"
#include "net/http_server.h"
#include "net/request_head.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

namespace morvane::net {

struct HttpServer::Loop {
    struct Waiting {
        int fd;
        std::string client;
        RequestHeadReader head;
        detail::Clock::time_point deadline;
        bool polled = false;  // registered with epoll
    };
    // An answered connection whose leftover body is read until it ends or its deadline.
    struct Draining {
        int fd;
        detail::Clock::time_point deadline;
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

    ~Loop();

    void forget(std::list<Waiting>::iterator it, bool close_fd);
    void forget_draining(std::list<Draining>::iterator it);

    // Takes the connections the workers have answered and whose clients still send.
    void adopt_draining();

    void make_room();
    void accept_all();

    // Reads what has arrived on a waiting connection; refuses or queues it once the head is done.
    // True while the connection still waits for the rest of its head.
    bool read_from(std::list<Waiting>::iterator it);

    void read_draining(std::list<Draining>::iterator it);
    void expire();
    void run();
};

}  // namespace morvane::net
