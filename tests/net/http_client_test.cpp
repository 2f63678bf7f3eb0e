// The libcurl client against servers started by the test on 127.0.0.1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/test_servers.h"
#include "net/http_client.h"
#include "net/http_server.h"

using morvane::net::HttpError;
using morvane::net::HttpRequest;
using morvane::net::HttpServer;
using morvane::net::PendingRequest;
using morvane::net::ServerRequest;
using morvane::net::ServerResponse;
using morvane::test::StalledServer;

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock cannot be set back or forward, so a change of the system time during a test
// does not alter a measured span. The cast drops fractions: 499.9 ms counts as 499.
long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The string is moved into a shared, read-only body, the form in which a ServerResponse carries
// its content.
std::shared_ptr<const std::string> text(std::string s) {
    return std::make_shared<const std::string>(std::move(s));
}

// A server with a few fixed answers; it records the last request it saw.
class TestServer {
public:
    // The handler runs on the server's side while the test runs on its own, so it copies the
    // request into last_ under the lock. The copy is made before the answer is built: once a
    // client holds its response, last() already shows the request that led to it.
    TestServer()
        : server_(
              [this](const ServerRequest& r) {
                  {
                      std::lock_guard<std::mutex> lock(mutex_);
                      last_ = r;
                  }
                  return answer(r);
              },
              nullptr) {
        // Port 0 lets the system choose a free port, so test programs running side by side do not
        // collide. url() asks the server for that port and is therefore useful only after this
        // start.
        EXPECT_TRUE(server_.start(0));
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    // Returns a copy made under the lock, so the caller can go through the headers even if another
    // request replaces last_ meanwhile. After a redirect it holds the request for the final
    // target.
    ServerRequest last() {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }

private:
    ServerResponse answer(const ServerRequest& r) {
        const std::string& t = r.target;
        if (t == "/doc.json") {
            return {200, {{"Content-Type", "application/json"}}, text("{\"a\": [1, 2]}")};
        }
        if (t == "/latin1") {
            // The byte E9 is "é" in Latin-1 but not valid UTF-8 on its own here. A client that
            // converted or checked text would change it.
            return {200, {}, text("{\"caf\xe9\": 1}")};
        }
        if (t == "/utf16") {
            // The length 6 has to be given because the text holds zero bytes: FF FE, then "{" 00
            // and "}" 00. Built from the bare literal, the string would end after "{".
            return {200, {}, text(std::string("\xff\xfe{\0}\0", 6))};
        }
        if (t == "/html") {
            return {200, {{"Content-Type", "text/html"}}, text("<html>not json</html>")};
        }
        if (t == "/moved") {
            // The Location is relative, so the client has to resolve it against the URL it asked
            // for.
            return {302, {{"Location", "/doc.json"}}, nullptr};
        }
        if (t == "/loop") {
            // Points back to itself, so following it ends only when the client gives up on
            // redirects.
            return {302, {{"Location", "/loop"}}, nullptr};
        }
        if (t == "/big") {
            return {200, {}, text(std::string(100'000, 'x'))};
        }
        // The prefix match accepts whatever query follows "/echo?". A request with another method
        // falls through to the 404.
        if (t.rfind("/echo?", 0) == 0 && r.method == "POST") {
            return {200, {}, text("posted")};
        }
        // No body is given here; the server fills in the text "404 Not Found\n" that the /missing
        // case expects.
        return {404, {}, nullptr};
    }

    std::mutex mutex_;
    ServerRequest last_;
    // Declared after the mutex and last_, so it is destroyed before them and the handler's
    // captured state outlives the server.
    HttpServer server_;
};

HttpRequest get(const std::string& url) {
    HttpRequest r;
    r.url = url;
    r.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0.0.0"},
                 {"Accept", "application/json"}};
    return r;
}

}  // namespace

TEST(HttpClient, FetchesFollowsRedirectsAndHandsBackStatusAndBytesUntouched) {
    TestServer server;
    struct Case {
        std::string path;
        long status;
        std::string body;
        std::string final_path;
    };
    // The /moved case starts as a 302 and must end as a 200 whose final_url names /doc.json. The
    // /missing case shows that an HTTP error status is still a successful exchange: ok() holds and
    // the status carries the 404.
    const std::vector<Case> cases = {
        {"/doc.json", 200, "{\"a\": [1, 2]}", "/doc.json"},
        {"/moved", 200, "{\"a\": [1, 2]}", "/doc.json"},
        {"/missing", 404, "404 Not Found\n", "/missing"},
        {"/latin1", 200, "{\"caf\xe9\": 1}", "/latin1"},
        {"/utf16", 200, std::string("\xff\xfe{\0}\0", 6), "/utf16"},
        {"/html", 200, "<html>not json</html>", "/html"},
    };
    for (const auto& c : cases) {
        const auto r = morvane::net::perform(get(server.url(c.path)));
        ASSERT_TRUE(r.ok()) << c.path << ": " << r.error_message;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.final_url, server.url(c.final_path)) << c.path;
    }
    // Exactly the headers asked for reach the server (plus Host).
    const ServerRequest seen = server.last();
    std::vector<std::string> names;
    for (const auto& h : seen.headers) {
        names.push_back(h.first + ": " + h.second);
    }
    // An exact count catches headers the library might add by itself. It is an ASSERT because the
    // next lines index the list; Host is compared by prefix since the port differs from run to
    // run.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].rfind("Host: 127.0.0.1:", 0), 0u);
    EXPECT_EQ(names[1], "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0.0.0");
    EXPECT_EQ(names[2], "Accept: application/json");
}

TEST(HttpClient, ReportsEachKindOfFailure) {
    TestServer server;
    StalledServer stalled;

    HttpRequest capped = get(server.url("/big"));
    // The /big answer is 100,000 bytes, twice this cap.
    capped.max_body_bytes = 50'000;
    HttpRequest slow = get(stalled.url());
    slow.data_timeout_ms = 300;
    // A port nothing listens on: bind one, note it, close it.
    std::string closed_url;
    {
        // The closing brace destroys this server and frees its port, while closed_url keeps the
        // address. A connection there is then refused at once.
        StalledServer gone;
        closed_url = gone.url();
    }
    struct Case {
        const char* name;
        HttpRequest request;
        HttpError error;
    };
    // The ftp case matters because libcurl may speak that scheme itself: the client has to turn it
    // down as a bad URL. The malformed case leaves the bracket of an IPv6 host open.
    const std::vector<Case> cases = {
        {"over the cap", capped, HttpError::TooLarge},
        {"stalled", slow, HttpError::Timeout},
        {"redirect loop", get(server.url("/loop")), HttpError::Other},
        {"other scheme", get("ftp://127.0.0.1/x"), HttpError::BadUrl},
        {"malformed", get("http://[::1/x"), HttpError::BadUrl},
        {"refused", get(closed_url), HttpError::Connect},
    };
    for (const auto& c : cases) {
        const auto t0 = Clock::now();
        const auto r = morvane::net::perform(c.request);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.error_message;
        EXPECT_FALSE(r.error_message.empty()) << c.name;
        // Holds for the capped request too, although its server had a body to send: a failed
        // request hands out no partial data.
        EXPECT_TRUE(r.body.empty()) << c.name;
        // The stalled case sets a 300 ms limit, so 2000 ms leaves room for a slow machine and
        // still shows that the limit worked.
        EXPECT_LT(ms_since(t0), 2000) << c.name;
    }
    // The control for the first case: the same URL without the lowered cap succeeds, so the cap
    // alone caused TooLarge.
    const auto under = morvane::net::perform(get(server.url("/big")));
    EXPECT_EQ(under.body.size(), 100'000u) << "the default cap lets it through";
}

TEST(HttpClient, PostsABodyWithItsContentType) {
    TestServer server;
    HttpRequest post;
    post.method = "POST";
    post.url = server.url("/echo?a=1&b=2");
    post.headers = {{"Content-Type", "application/json"}};
    post.body = "{\"k\": \"v\"}";
    const auto r = morvane::net::perform(post);
    ASSERT_TRUE(r.ok()) << r.error_message;
    EXPECT_EQ(r.body, "posted");
    const ServerRequest seen = server.last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/echo?a=1&b=2");
    bool typed = false;
    for (const auto& h : seen.headers) {
        typed = typed || (h.first == "Content-Type" && h.second == "application/json");
        // libcurl can add "Expect: 100-continue" to a POST, which makes it wait for an interim
        // reply before it sends the body.
        EXPECT_NE(h.first, "Expect");
    }
    EXPECT_TRUE(typed);
}

TEST(PendingRequest, RunsInTheBackgroundAndCanBeCancelled) {
    TestServer server;
    std::atomic<bool> called{false};
    // The callback refers to the local flag, which is declared before the request object and so is
    // destroyed after it.
    auto ok = PendingRequest::start(get(server.url("/doc.json")), [&] { called = true; });
    ASSERT_TRUE(ok->wait_for(3000));
    EXPECT_TRUE(ok->done());
    EXPECT_EQ(ok->response().status, 200);
    // The callback runs on the worker right after the waiters are woken: give it a moment.
    for (int i = 0; i < 200 && !called.load(); ++i) {
        // At most 200 rounds of 5 ms, about one second, and the loop ends as soon as the flag is
        // set.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(called.load());

    StalledServer stalled;
    auto slow = PendingRequest::start(get(stalled.url()));
    // A wait that runs out returns false and leaves the request going, which gives cancel()
    // something to stop.
    EXPECT_FALSE(slow->wait_for(100));
    const auto t0 = Clock::now();
    slow->cancel();
    // cancel() is followed by a wait because the response is read only once the request has ended.
    // The 500 ms bound shows that the cancel ended it and not some longer timeout.
    ASSERT_TRUE(slow->wait_for(2000));
    EXPECT_LT(ms_since(t0), 500);
    EXPECT_EQ(slow->response().error, HttpError::Cancelled);
}

namespace {

// An HTTPS server on 127.0.0.1 (Python's ssl module) with a certificate made for this run.
class TlsServer {
public:
    // Each step that fails leaves port_ at 0, so running() is false and the test can skip where
    // the tools are absent.
    TlsServer() {
        // The process id separates parallel test programs and the counter separates servers within
        // one program.
        dir_ = std::filesystem::temp_directory_path() /
               ("morvane-tls-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
        std::filesystem::create_directories(dir_);
        cert_ = (dir_ / "cert.pem").string();
        const std::string key = (dir_ / "key.pem").string();
        // The address is listed as a subject alternative name because clients match an IP host
        // against those entries. With -nodes the key is stored unencrypted, so no passphrase is
        // asked for.
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert_ + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            return;
        }
        // With exec, python3 replaces the shell that popen starts, so no shell is left in between.
        const std::string run = std::string("exec python3 '") + MORVANE_SOURCE_DIR +
                                "/tests/support/tls_server.py' '" + cert_ + "' '" + key + "'";
        pipe_ = ::popen(run.c_str(), "r");
        // Blocks until the script has printed its port and process id. A count other than 2 resets
        // port_, which may already have been filled by the first number.
        if (pipe_ != nullptr && std::fscanf(pipe_, "%d %d", &port_, &pid_) != 2) {
            port_ = 0;
        }
    }
    ~TlsServer() {
        // Must stay above zero: kill with 0 would signal the test's whole process group.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
        }
        // pclose waits for the child to exit, so the SIGTERM has to come first or this could
        // block.
        if (pipe_ != nullptr) {
            ::pclose(pipe_);
        }
        std::error_code ignored;
        // The error_code overload does not throw on a failed removal; an exception leaving a
        // destructor would end the program.
        std::filesystem::remove_all(dir_, ignored);
    }
    bool running() const { return port_ > 0; }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& certificate() const { return cert_; }

private:
    static inline int count_ = 0;
    std::filesystem::path dir_;
    std::string cert_;
    FILE* pipe_ = nullptr;
    int port_ = 0;
    int pid_ = 0;
};

}  // namespace

// Certificates are verified: a server whose certificate nobody vouches for is refused, the same
// server is read once its certificate is trusted, and a certificate for another name is refused.
TEST(HttpClient, HttpsVerifiesTheServersCertificate) {
    TlsServer server;
    if (!server.running()) {
        GTEST_SKIP() << "openssl or python3 with ssl is not available";
    }
    const auto untrusted = morvane::net::perform(get(server.url("/doc.json")));
    EXPECT_EQ(untrusted.error, HttpError::Tls) << untrusted.error_message;
    EXPECT_TRUE(untrusted.body.empty());

    HttpRequest trusted = get(server.url("/doc.json"));
    // A self-signed certificate is its own issuer, so naming it as the CA file is enough to
    // complete the chain.
    trusted.ca_file = server.certificate();
    const auto r = morvane::net::perform(trusted);
    ASSERT_TRUE(r.ok()) << r.error_message;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"secure\": true}");
    EXPECT_EQ(r.content_type, "application/json");

    // Copies the trusted request, CA file included, so that only the host name differs and a
    // failure must come from the name check.
    HttpRequest other_name = trusted;
    other_name.url =
        "https://localhost:" + server.url("").substr(std::string("https://127.0.0.1:").size()) + "/doc.json";
    const auto wrong = morvane::net::perform(other_name);
    EXPECT_EQ(wrong.error, HttpError::Tls) << wrong.error_message;
}

TEST(HttpClient, AWholeRequestDeadlineCutsAnAnswerThatComesAByteAtATime) {
    morvane::test::DripServer drip(50);  // each wait is short; the whole answer takes 50 s
    HttpRequest r;
    r.url = drip.url();
    // The limit on waiting for data is longer than the total one, so it cannot be what ends the
    // request at 600 ms.
    r.data_timeout_ms = 1000;
    r.total_timeout_ms = 600;
    const auto t0 = std::chrono::steady_clock::now();
    const morvane::net::HttpResponse response = morvane::net::perform(r);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(response.error, HttpError::Timeout);
    // Both limits report Timeout; the number in the message tells which one ended the request.
    EXPECT_NE(response.error_message.find("600 ms"), std::string::npos) << response.error_message;
    // The lower bound allows 50 ms of timer slack below the 600 ms deadline.
    EXPECT_GE(took, std::chrono::milliseconds(550));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_GT(drip.bytes_sent.load(), 2)
        << "the data kept coming, so only the whole deadline can have ended it";
}
