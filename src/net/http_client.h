// The one HTTP(S) client of the program, over libcurl: GET with custom headers or POST of a body,
// redirections followed (a few at most, http and https only), server certificates verified by
// libcurl's default rules, separate time-outs for connecting, for each wait for data and (when
// set) for the whole request, and a cap on the size of the answer's body.
//
// perform() blocks its thread; PendingRequest runs the same on a worker thread so that a GUI can
// keep serving events while it waits, and can cancel it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace morvane::net {

// Default cap on the size of a body that the client accepts: 64 MiB.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{64} * 1024 * 1024;

struct HttpRequest {
    std::string method = "GET";  // "GET", "HEAD" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent as given
    std::string body;                                          // POST only
    int connect_timeout_ms = 10'000;
    // Longest wait for the next bytes of the answer once the request has been sent.
    int data_timeout_ms = 10'000;
    // Longest time for the whole request, from the start to the last byte of the answer; 0: no
    // such limit (a server that sends a byte now and then keeps the request going).
    int total_timeout_ms = 0;
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;
    int max_redirects = 5;
    // A PEM file of certificates to trust instead of the system's store (empty: the system's).
    // Verification itself is never turned off.
    std::string ca_file;
};

enum class HttpError {
    None,
    BadUrl,     // malformed address or a scheme other than http/https
    Connect,    // name resolution, refused connection, ...
    Timeout,    // connecting, waiting for data or the whole request took too long
    TooLarge,   // the body went over max_body_bytes
    Tls,        // certificate or handshake failure
    Cancelled,  // PendingRequest::cancel
    Other,
};

struct HttpResponse {
    HttpError error = HttpError::None;
    std::string error_message;  // a description of the failure when error != None
    long status = 0;            // of the last answer (after redirections)
    std::string body;
    std::string content_type;
    std::string final_url;
    bool ok() const noexcept { return error == HttpError::None; }
};

// Runs one request on the calling thread. `cancel`, when given, is looked at every few
// milliseconds; once true the request ends with HttpError::Cancelled.
HttpResponse perform(const HttpRequest& request, const std::atomic<bool>* cancel = nullptr);

// A request running on a worker thread of its own.
class PendingRequest {
public:
    // Starts the request. `on_done` runs on the worker thread once the response is ready.
    static std::shared_ptr<PendingRequest> start(HttpRequest request, std::function<void()> on_done = {});

    void cancel() noexcept { cancel_.store(true); }
    bool done() const;
    // Waits at most `ms` milliseconds; true once the response is ready.
    bool wait_for(int ms) const;
    // The response; only once done() is true.
    const HttpResponse& response() const { return response_; }

private:
    PendingRequest() = default;
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool done_ = false;
    HttpResponse response_;
};

}  // namespace morvane::net
