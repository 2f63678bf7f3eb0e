// The request head of the loopback server, read as its bytes arrive (no sockets here).
//
// The request line is checked as soon as it is complete (400 when malformed, 505 for an HTTP
// version other than 1.0 and 1.1, 414 when it is longer than allowed), the header section is capped
// (431) and checked once the blank line that ends it has arrived (400 when malformed). A request
// whose Host header names anything but this machine's loopback interface gets 421: a web page
// cannot reach the server through a name of its own that it made resolve to 127.0.0.1.
#pragma once

#include "net/http_server.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::net {

// Header names and host names compare without regard to ASCII case.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept;

class RequestHeadReader {
public:
    enum class State { Reading, Complete, Refused };

    explicit RequestHeadReader(const ServerLimits& limits) : limits_(limits) {}

    // Appends what has arrived; returns the state after it. Once complete or refused, further
    // bytes are ignored.
    State feed(std::string_view bytes);
    State state() const noexcept { return state_; }
    // The status of the refusal (400, 414, 421, 431, 505) once refused.
    int status() const noexcept { return status_; }
    // The request once complete (client_address is left to the caller).
    ServerRequest& request() noexcept { return request_; }
    // True once complete when the client may send more than the head (a body).
    bool more_follows() const noexcept { return more_follows_; }
    // The request line for the log (at most a few hundred bytes; may be partial once refused).
    std::string log_line() const;

private:
    State refuse(int status);

    ServerLimits limits_;
    State state_ = State::Reading;
    int status_ = 0;
    std::string buffer_;
    std::size_t line_end_ = std::string::npos;  // index of the request line's '\n'
    std::size_t lines_ = 0;                     // header lines seen so far
    std::size_t scanned_ = 0;                   // index of the last '\n' searched past
    bool more_follows_ = false;
    ServerRequest request_;
};

// True when a Host header value names the loopback interface: "localhost", an address of
// 127.0.0.0/8 or "[::1]", each with or without a port.
bool is_loopback_host(std::string_view host);

}  // namespace morvane::net
