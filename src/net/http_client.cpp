/*
 * Runs an HTTP request through libcurl and turns its outcome into one HttpResponse, whether it
 * succeeds or fails. perform() sets up the handles, drives the transfer in its own loop, then
 * picks the error and releases everything. During that loop libcurl calls on_body and on_header on
 * the same thread, and they share a Transfer with it, so that state needs no lock. PendingRequest
 * runs perform() on a detached thread; an atomic flag carries cancellation in, and a mutex with a
 * condition variable carries the response out.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace morvane::net {

namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init must run before other libcurl use, and workers may arrive here together;
// call_once makes the late ones wait until it has finished.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on perform()'s stack and is reached from the callbacks by raw pointer, so it must outlast
// the transfer.
struct Transfer {
    const HttpRequest* request = nullptr;
    std::string body;
    bool too_large = false;
    Clock::time_point last_data;
};

// A body of exactly the cap passes: with a cap of 100 and 60 bytes stored, a chunk of 40 is kept,
// while one of 41 sets too_large and is dropped whole. The flag is needed because classify() would
// turn the resulting write error into Other.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->last_data = Clock::now();
    if (t->body.size() + n > t->request->max_body_bytes) {
        t->too_large = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    t->body.append(data, n);
    return n;
}

// Header lines count as progress for the data time-out. Returning any other number than the size
// received would abort the transfer.
std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->last_data = Clock::now();
    return size * count;
}

// The time-out code here comes from the connect limit given to libcurl; perform() detects the data
// and total time-outs itself and reports them without this function.
HttpError classify(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return HttpError::None;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpError::BadUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return HttpError::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::Timeout;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpError::TooLarge;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return HttpError::Tls;
        default:
            return HttpError::Other;
    }
}

std::string size_text(std::size_t bytes) {
    return std::to_string(bytes) + " bytes";
}

}  // namespace

HttpResponse perform(const HttpRequest& request, const std::atomic<bool>* cancel) {
    global_init();
    HttpResponse response;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (easy == nullptr || multi == nullptr) {
        if (easy) {
            curl_easy_cleanup(easy);
        }
        if (multi) {
            curl_multi_cleanup(multi);
        }
        response.error = HttpError::Other;
        response.error_message = "the HTTP client could not be set up";
        return response;
    }

    Transfer transfer;
    transfer.request = &request;
    char error_buffer[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        std::string line = name;
        line.append(": ").append(value);
        // libcurl copies the line into the list, so the temporary string may go; the list itself
        // must stay until the transfer is over.
        headers = curl_slist_append(headers, line.c_str());
    }
    if (request.method == "POST") {
        headers = curl_slist_append(headers, "Expect:");  // send the body without waiting for 100
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the body, so `request` must stay unchanged
        // during the transfer. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    // Keeps libcurl from using signals for time-outs, which would be unsafe with perform() running
    // on several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With max_redirects at 0 a redirection is not followed, and its own 3xx answer becomes the
    // response.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.ca_file.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout_ms));
    // Lets libcurl refuse a body from its announced length; on_body still counts what arrives, for
    // answers that announce none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_multi_add_handle(multi, easy);

    // Drive the transfer ourselves so that the wait for data and a cancellation are noticed
    // within a few milliseconds (libcurl's own low-speed limit counts in whole seconds).
    CURLcode result = CURLE_OK;
    bool finished = false;
    bool sent = false;  // the request has gone out: from now on the data time-out applies
    bool timed_out = false;
    bool over_time = false;  // the whole request took longer than total_timeout_ms
    bool cancelled = false;
    const auto started = Clock::now();
    while (!finished) {
        int still_running = 0;
        // Runs before the cancel and time-out checks, so a transfer that completes in this pass is
        // reported as complete even if cancel was just set.
        curl_multi_perform(multi, &still_running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        if (finished || still_running == 0) {
            break;
        }
        if (cancel != nullptr && cancel->load()) {
            cancelled = true;
            break;
        }
        if (request.total_timeout_ms > 0 &&
            Clock::now() - started > std::chrono::milliseconds(request.total_timeout_ms)) {
            over_time = true;
            break;
        }
        // The pretransfer time stays 0 during name resolution, connecting and the TLS handshake,
        // so those fall under the connect limit. last_data is set at the switch because otherwise
        // its initial value would look like a very long silence.
        if (!sent) {
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            if (pretransfer > 0) {
                sent = true;
                transfer.last_data = Clock::now();
            }
        } else if (Clock::now() - transfer.last_data > std::chrono::milliseconds(request.data_timeout_ms)) {
            timed_out = true;
            break;
        }
        // Wakes early on socket activity, otherwise after 20 ms, which bounds how late a
        // cancellation or time-out is noticed.
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    // These strings belong to the easy handle, so they are copied into the response before the
    // cleanup below.
    char* content_type = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
        response.content_type = content_type;
    }
    char* final_url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url) {
        response.final_url = final_url;
    }

    // The flags come before `result`, which is still CURLE_OK when the loop was left early.
    if (cancelled) {
        response.error = HttpError::Cancelled;
        response.error_message = "the request was cancelled";
    } else if (over_time) {
        response.error = HttpError::Timeout;
        response.error_message =
            "no whole answer within " + std::to_string(request.total_timeout_ms) + " ms (time-out)";
    } else if (timed_out) {
        response.error = HttpError::Timeout;
        response.error_message =
            "no data received for " + std::to_string(request.data_timeout_ms) + " ms (time-out)";
    } else if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED) {
        response.error = HttpError::TooLarge;
        response.error_message = "the answer is larger than " + size_text(request.max_body_bytes);
    } else if (result != CURLE_OK) {
        response.error = classify(result);
        response.error_message = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(result);
    } else if (!finished) {
        response.error = HttpError::Other;
        response.error_message = "the transfer ended unexpectedly";
    }
    // A partial body is discarded on failure. An HTTP status such as 404 is no error here: ok() is
    // true and the body is kept.
    if (response.ok()) {
        response.body = std::move(transfer.body);
    }

    // The easy handle leaves the multi handle before either is destroyed, and the header list goes
    // last because the easy handle refers to it.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    return response;
}

// The thread holds its own reference, so the object survives a caller that drops the returned
// pointer; dropping it does not cancel the request.
std::shared_ptr<PendingRequest> PendingRequest::start(HttpRequest request, std::function<void()> on_done) {
    std::shared_ptr<PendingRequest> pending(new PendingRequest());
    std::thread([pending, request = std::move(request), on_done = std::move(on_done)]() {
        HttpResponse response = perform(request, &pending->cancel_);
        {
            // The response is stored before done_ becomes true under the same lock, and is not
            // written again, which is why response() can read it unlocked afterwards. on_done runs
            // after the unlock, so it may call done() without deadlock.
            std::lock_guard<std::mutex> lock(pending->mutex_);
            pending->response_ = std::move(response);
            pending->done_ = true;
        }
        pending->cv_.notify_all();
        if (on_done) {
            on_done();
        }
    }).detach();
    return pending;
}

bool PendingRequest::done() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

// The predicate covers spurious wake-ups and a response that was ready before the call; on a
// time-out it returns the current done_.
bool PendingRequest::wait_for(int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
}

}  // namespace morvane::net
