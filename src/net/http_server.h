// A small HTTP/1.0 server on the IPv4 loopback interface (POSIX sockets, no Qt).
//
// One background thread accepts connections and reads their request heads without blocking, so
// an idle or slow client costs a socket and a small buffer, never a thread. Once a request head is
// complete it is answered by one of a few worker threads (started as the load needs them, kept
// until the server stops); every connection is closed after its response.
//
// Limits (ServerLimits): at most `max_active` requests are answered at once (further complete
// requests wait for a free slot), at most `max_waiting` connections wait for their request head or
// for a slot (beyond that the oldest waiting connection is dropped), the request head must arrive
// within `head_timeout_ms` of the accept (then the connection is closed), the request line and the
// header section are capped (414 and 431), and writing a response gives up after `write_timeout_ms`
// without progress. Malformed requests get 400, a malformed request line as soon as it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::net {

struct ServerLimits {
    std::size_t max_active = 16;
    std::size_t max_waiting = 4096;
    std::size_t max_request_line = std::size_t{8} * 1024;
    std::size_t max_header_bytes = std::size_t{32} * 1024;  // all header lines together
    std::size_t max_header_count = 100;
    int head_timeout_ms = 10'000;
    int write_timeout_ms = 10'000;
    // The server's threads run this much nicer than the thread that starts the server, so that a
    // flood of requests cannot starve a GUI thread.
    int niceness = 0;
};

struct ServerRequest {
    std::string method;
    std::string target;  // as received, query and fragment included
    std::string version;
    std::string request_line;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string client_address;  // numeric IPv4 address of the peer
};

struct ServerResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Length is added
    std::shared_ptr<const std::string> body;                   // may be null: empty body
};

class HttpServer {
public:
    // Called on a worker thread for each complete, well-formed request. A HEAD request is
    // answered with the response's head only. Must not throw (an exception becomes a 500).
    using Handler = std::function<ServerResponse(const ServerRequest&)>;
    // Called with the peer's address and one log text; on the accept thread or a worker thread.
    using Logger = std::function<void(const std::string& client, const std::string& text)>;

    HttpServer(Handler handler, Logger logger, ServerLimits limits = {});
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port (0: a port chosen by the system) with address reuse on. False and
    // the reason in *error when the socket cannot be opened, bound or put to listen, or when the
    // server already runs.
    bool start(std::uint16_t port, std::string* error = nullptr);
    // Ends the accept loop and closes the listening socket and the connections that have not sent
    // a complete request; returns within a few milliseconds. Requests being answered finish.
    void stop();
    bool running() const noexcept;
    std::uint16_t port() const noexcept;  // the bound port while running

    static std::string_view reason_phrase(int status) noexcept;

private:
    struct Shared;
    struct Loop;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Loop> loop_;
    ServerLimits limits_;
};

// Decodes %XX escapes (hexadecimal, either case); a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace morvane::net
