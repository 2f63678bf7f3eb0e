// The loopback HTTP server core, spoken to by libcurl and by raw sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/raw_socket.h"
#include "net/http_client.h"
#include "net/http_server.h"

using morvane::net::HttpServer;
using morvane::net::ServerLimits;
using morvane::net::ServerRequest;
using morvane::net::ServerResponse;
using morvane::test::raw_exchange;
using morvane::test::RawSocket;
using morvane::test::status_of;

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down. The bounds in these tests are wide, because a loaded machine
// can delay either side.
long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Serves "hello" at /hello for GET and HEAD, 501 for other methods, 404 otherwise; records the log.
struct Fixture {
    // Guards log, which the server's log callback fills while the test reads it through lines().
    std::mutex mutex;
    std::vector<std::string> log;
    // Declared last, so the server is destroyed before the log and the mutex its callback uses.
    std::unique_ptr<HttpServer> server;

    // The log callback keeps a pointer to this object, so a Fixture has to stay where it was
    // built; its mutex member already rules out copying and moving.
    explicit Fixture(ServerLimits limits = {}) {
        server = std::make_unique<HttpServer>(
            [](const ServerRequest& r) {
                // The method is checked before the target, so a DELETE of /hello gets 501 although
                // the target exists.
                if (r.method != "GET" && r.method != "HEAD") {
                    return ServerResponse{501, {}, nullptr};
                }
                if (r.target == "/hello") {
                    return ServerResponse{
                        200, {{"Content-Type", "text/plain"}}, std::make_shared<const std::string>("hello")};
                }
                return ServerResponse{404, {}, nullptr};
            },
            [this](const std::string& client, const std::string& text) {
                std::lock_guard<std::mutex> lock(mutex);
                log.push_back(client + " - " + text);
            },
            limits);
    }
    // Starts on a port chosen by the system and returns it. EXPECT is used because a fatal ASSERT
    // can only stand in a function that returns void.
    std::uint16_t start() {
        std::string error;
        EXPECT_TRUE(server->start(0, &error)) << error;
        return server->port();
    }
    // Returns a copy under the lock, so a test can index it while the server may still be logging.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
};

// The health check that other tests run after misusing the server. It sends no Host header, which
// HTTP/1.0 permits, and requires the body to follow the blank line directly and end the answer.
bool normal_get_works(std::uint16_t port) {
    const std::string answer = raw_exchange(port, "GET /hello HTTP/1.0\r\n\r\n", 1000);
    return status_of(answer) == 200 && answer.ends_with("\r\n\r\nhello");
}

}  // namespace

TEST(HttpServer, AnswersGetAndHeadOverHttp10AndLogsEachResponse) {
    Fixture f;
    const std::uint16_t port = f.start();

    morvane::net::HttpRequest get;
    get.url = "http://127.0.0.1:" + std::to_string(port) + "/hello";
    const auto r = morvane::net::perform(get);
    ASSERT_TRUE(r.ok()) << r.error_message;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(r.content_type, "text/plain");

    // A HEAD answer must announce the 5 bytes of "hello" without sending them. The status line
    // says HTTP/1.0 even though this request came as 1.1.
    const std::string head = raw_exchange(port, "HEAD /hello HTTP/1.1\r\nHost: localhost\r\n\r\n");
    // The 17 characters are the whole status line with its line end: 8 for the version, a space, 3
    // for the code, a space, "OK" and CR LF.
    EXPECT_EQ(head.substr(0, 17), "HTTP/1.0 200 OK\r\n");
    EXPECT_NE(head.find("Content-Length: 5\r\n"), std::string::npos);
    EXPECT_NE(head.find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(head.ends_with("\r\n\r\n")) << "HEAD has no body";

    EXPECT_EQ(status_of(raw_exchange(port, "GET / HTTP/1.0\r\n\r\n")), 404);
    const std::string refused = raw_exchange(port, "DELETE /hello HTTP/1.0\r\n\r\n");
    EXPECT_EQ(status_of(refused), 501);

    const auto log = f.lines();
    // Four requests give six lines: one each for GET and HEAD, two each for the 404 and the 501.
    // The check is fatal because the list is indexed next.
    ASSERT_GE(log.size(), 6u);
    // The last field is the number of body bytes sent: 5 for "hello", "-" for HEAD, and 14 for the
    // "404 Not Found\n" text further down.
    EXPECT_EQ(log[0], "127.0.0.1 - \"GET /hello HTTP/1.1\" 200 5");
    EXPECT_EQ(log[1], "127.0.0.1 - \"HEAD /hello HTTP/1.1\" 200 -");
    // An error answer is preceded by a line naming its status and reason.
    EXPECT_EQ(log[2], "127.0.0.1 - code 404, message Not Found");
    EXPECT_EQ(log[3], "127.0.0.1 - \"GET / HTTP/1.0\" 404 14");
    EXPECT_EQ(log[4], "127.0.0.1 - code 501, message Not Implemented");
}

TEST(HttpServer, RefusesMalformedAndOversizedRequestsAndKeepsServing) {
    // Low limits let short requests cross them: a target of 2000 characters against 1024, 50
    // headers against 20, and a 5000-byte value against 4096.
    ServerLimits limits;
    limits.max_request_line = 1024;
    limits.max_header_count = 20;
    limits.max_header_bytes = 4096;
    Fixture f(limits);
    const std::uint16_t port = f.start();

    // The 50 short headers add up to well under the 4096-byte limit, so only the header count can
    // cause the 431. The single large header below tests the byte limit the other way round.
    std::string many_headers = "GET /hello HTTP/1.0\r\n";
    for (int i = 0; i < 50; ++i) {
        many_headers += "X-" + std::to_string(i) + ": 1\r\n";
    }
    many_headers += "\r\n";
    const std::string big_header = "GET /hello HTTP/1.0\r\nX-Big: " + std::string(5000, 'a') + "\r\n\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;  // 0: the connection is closed without an answer
    };
    // The binary case is given an explicit length because it contains zero bytes. The unfinished
    // requests must be refused on what has arrived: a request line that is already too long or
    // malformed gets its answer without waiting for the rest of the head. Lines ended by a bare
    // line feed are accepted.
    const std::vector<Case> cases = {
        {"binary garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 16), 400},
        {"two words", "GET /hello\r\n\r\n", 400},
        {"bad version", "GET /hello HTTP/x\r\n\r\n", 400},
        {"space in target", "GET /he llo HTTP/1.0\r\n\r\n", 400},
        {"header without colon", "GET /hello HTTP/1.0\r\nbroken\r\n\r\n", 400},
        {"folded header", "GET /hello HTTP/1.0\r\nA: b\r\n  c\r\n\r\n", 400},
        {"control byte in value", std::string("GET /hello HTTP/1.0\r\nA: \x01\r\n\r\n"), 400},
        {"request line over the cap", "GET /" + std::string(2000, 'a') + " HTTP/1.0\r\n\r\n", 414},
        {"request line over the cap, no end", "GET /" + std::string(2000, 'a'), 414},
        {"too many headers", many_headers, 431},
        {"header section over the cap", big_header, 431},
        {"bad request line, head never finished", "GET /a b c\r\nX-A: 1\r\n", 400},
        {"bare line feeds", "GET /hello HTTP/1.0\n\n", 200},
    };
    for (const auto& c : cases) {
        const std::string answer = raw_exchange(port, c.request, 2000);
        EXPECT_EQ(status_of(answer), c.status) << c.name << ": " << answer.substr(0, 60);
        // A fresh connection after each case shows that the bad request harmed only its own
        // connection.
        EXPECT_TRUE(normal_get_works(port)) << "after " << c.name;
    }
    // The log never carries raw control bytes.
    for (const auto& line : f.lines()) {
        // Read as unsigned because char may be signed: a byte such as FC would then be -4 and fail
        // the comparison, though it is no control byte.
        for (unsigned char ch : line) {
            EXPECT_GE(ch, 0x20) << line;
        }
    }
}

TEST(HttpServer, DropsAHeadThatTakesTooLongAndTheOldestIdleConnectionWhenFull) {
    ServerLimits limits;
    // Short enough that the slow head expires well inside the 1500 ms bound below.
    limits.head_timeout_ms = 300;
    limits.max_waiting = 8;
    Fixture f(limits);
    const std::uint16_t port = f.start();

    RawSocket slow(port);
    ASSERT_TRUE(slow.send("GET /hello HTTP/1.0\r\nX-A: 1\r\n"));  // cut off mid-head, left open
    const auto t0 = Clock::now();
    bool closed = false;
    // An empty read with the closed flag set means the connection was dropped without any answer;
    // the flag separates that from a read that merely ran out of time.
    EXPECT_EQ(slow.read_all(3000, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_LT(ms_since(t0), 1500);

    // Twenty idle connections against room for eight: the newest still get their answer.
    std::vector<std::unique_ptr<RawSocket>> idle;
    // The connections are opened one after another and kept in order, so front() is the oldest.
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<RawSocket>(port));
        ASSERT_TRUE(idle.back()->connected());
    }
    const auto t1 = Clock::now();
    // The server is already full of silent connections, so this request is served only if an older
    // one makes way, and sooner than the bound of one second.
    EXPECT_TRUE(normal_get_works(port));
    EXPECT_LT(ms_since(t1), 1000);
    bool first_closed = false;
    idle.front()->read_all(200, &first_closed);
    EXPECT_TRUE(first_closed) << "the oldest idle connection was dropped";
}

TEST(HttpServer, AnswersAtMostMaxActiveRequestsAtOnce) {
    ServerLimits limits;
    limits.max_active = 2;
    // Guards release; the two counters are atomic because handlers change them outside this lock.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    HttpServer server(
        [&](const ServerRequest&) {
            // Each handler counts itself in, raises the recorded peak if needed and then blocks
            // until the test releases it, so that requests pile up.
            const int now = ++inside;
            int seen = most.load();
            // A failed exchange loads the current peak into seen, and the loop stops once that is
            // no smaller than now. With now 2 and a peak of 1 it stores 2; if another thread
            // stored 2 first, seen becomes 2 and nothing is left to do.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::unique_lock<std::mutex> lock(m);
            // The predicate also serves the requests that start after the release: they find the
            // flag set and do not wait for a notification that has already gone out.
            cv.wait(lock, [&] { return release; });
            --inside;
            return ServerResponse{200, {}, std::make_shared<const std::string>("ok")};
        },
        nullptr, limits);
    ASSERT_TRUE(server.start(0));
    const std::uint16_t port = server.port();

    std::vector<std::unique_ptr<RawSocket>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<RawSocket>(port));
        // Five requests are sent before any answer is read, so three are left over for the two
        // workers.
        ASSERT_TRUE(clients.back()->send("GET / HTTP/1.0\r\n\r\n"));
    }
    // Two requests get in; the others wait for a free worker however long the two take.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Polls for up to 5 s, so a slow start does not fail the test and a server that admits too few
    // cannot hang it.
    while (inside.load() < 2 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(inside.load(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a third to (wrongly) start
    EXPECT_EQ(inside.load(), 2);
    {
        // Set under the lock, so the change cannot fall between a handler's test of the flag and
        // its going to sleep.
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    // All five must get an answer, including the three that had to wait for a worker.
    for (auto& c : clients) {
        EXPECT_EQ(status_of(c->read_all(3000)), 200);
    }
    // The peak covers the time after the release as well, when the waiting requests moved in.
    EXPECT_EQ(most.load(), 2);
}

TEST(HttpServer, StopsPromptlyAndStartsAgainOnTheSamePortButNotOnABusyOne) {
    Fixture f;
    const std::uint16_t port = f.start();
    ASSERT_TRUE(normal_get_works(port));  // leaves a closed connection behind (TIME_WAIT)
    RawSocket idle(port);
    ASSERT_TRUE(idle.send("GET /hel"));
    // Gives the server time to accept the connection and read the partial head before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto t0 = Clock::now();
    f.server->stop();
    // A stop that waited for the idle connection would take its 10 s head deadline.
    EXPECT_LT(ms_since(t0), 2000);
    EXPECT_FALSE(f.server->running());
    bool closed = false;
    idle.read_all(1000, &closed);
    EXPECT_TRUE(closed) << "a connection still waiting for its head is closed by the stop";
    // With the server stopped, a new connection to its port must be refused.
    EXPECT_FALSE(RawSocket(port).connected());

    std::string error;
    // Binds the very port that was just in use. A closed connection in TIME_WAIT would normally
    // block that unless the listening socket permits address reuse.
    ASSERT_TRUE(f.server->start(port, &error)) << error;
    EXPECT_TRUE(normal_get_works(port));
    EXPECT_FALSE(f.server->start(port, &error)) << "already running";

    // The missing handler does not matter, because this server fails to start and so gets no
    // request.
    HttpServer other(nullptr, nullptr);
    EXPECT_FALSE(other.start(port, &error));
    // The system's own text for the bind error must reach the caller through error.
    EXPECT_NE(error.find("Address already in use"), std::string::npos) << error;
    EXPECT_FALSE(other.running());
}

TEST(HttpServer, ReadsARequestBodyItDoesNotWantBeforeClosing) {
    Fixture f;
    const std::uint16_t port = f.start();
    // A POST with a body gets its 501 intact instead of a reset connection.
    const std::string body(20000, 'x');
    // Closing a TCP socket while received data is still unread makes the system send a reset,
    // which can destroy an answer the client has not read yet. The server therefore has to take in
    // the 20,000 bytes first.
    const std::string answer = raw_exchange(
        port, "POST /hello HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(status_of(answer), 501);
    EXPECT_TRUE(answer.ends_with("501 Not Implemented\n")) << answer;
}

TEST(PercentDecode, DecodesEscapesAndLeavesBrokenOnesAlone) {
    // Hex digits count in either case. An escape that is cut short or has other characters stays
    // as written, so "/a%2" must not be read past its end. A plus stays a plus, since this is path
    // decoding and not form decoding. The result for "%00" is built with a length because it is a
    // single zero byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/my%20file.json", "/my file.json"},
        {"/%C3%A9t%c3%a9", "/\xc3\xa9t\xc3\xa9"},
        {"/100%", "/100%"},
        {"/a%2", "/a%2"},
        {"/a%zz", "/a%zz"},
        {"/a+b", "/a+b"},
        {"%2F%2f", "//"},
        {"%00", std::string(1, '\0')},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(morvane::net::percent_decode(in), out) << in;
    }
}

TEST(HttpServer, SendsABodyLargerThanTheSocketBuffersWholeAndGivesUpOnAClientThatNeverReads) {
    ServerLimits limits;
    // With a single worker, the second request can be answered only after the first one has been
    // given up.
    limits.max_active = 1;
    limits.write_timeout_ms = 300;
    // Far more than the loopback socket buffers hold, so every answer has to wait for its reader.
    const auto body = std::make_shared<const std::string>(std::string(32 << 20, 'b') + "end");
    HttpServer server([&](const ServerRequest&) { return ServerResponse{200, {}, body}; }, nullptr, limits);
    ASSERT_TRUE(server.start(0));
    const std::uint16_t port = server.port();

    RawSocket stalled(port);  // asks first and never reads: holds the only worker until it gives up
    ASSERT_TRUE(stalled.send("GET /a HTTP/1.0\r\n\r\n"));
    // Lets the stalled client's request reach the worker first; otherwise the reader might be
    // served without waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawSocket reader(port);
    ASSERT_TRUE(reader.send("GET /b HTTP/1.0\r\n\r\n"));
    const auto t0 = Clock::now();
    bool closed = false;
    const std::string answer = reader.read_all(10'000, &closed);
    EXPECT_TRUE(closed);
    // The clock starts about 100 ms after the stalled request was sent, so roughly 200 of its 300
    // ms remain. The bound of 150 leaves some slack.
    EXPECT_GE(ms_since(t0), 150) << "the second request waited for the first one's write to give up";
    ASSERT_EQ(status_of(answer), 200);
    const std::size_t head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(body->size())), std::string::npos);
    // The 4 is the length of the blank line that ends the head; everything after it must be body.
    EXPECT_EQ(answer.size() - head_end - 4, body->size());
    EXPECT_TRUE(answer.ends_with("bend"));

    // Reads what was already on its way when the server gave up: the head and a part of the body.
    // The size compared below even includes the head.
    const std::string cut = stalled.read_all(5000, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(status_of(cut), 200);
    EXPECT_LT(cut.size(), body->size()) << "the stalled client's answer was abandoned part way";
}

TEST(HttpServer, TricklingBodiesHoldNoWorkerAndEachIsCutOffAfterItsDeadline) {
    Fixture f;  // 16 workers
    const std::uint16_t port = f.start();
    // 32 clients announce a large body and send it a byte every 50 ms, for at most 4 s.
    constexpr int kClients = 32;
    std::vector<std::unique_ptr<RawSocket>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawSocket>(port));
        // Only one byte of the announced 100,000 comes with the head. At one more every 50 ms, 4 s
        // bring about 80, so no body is ever completed.
        ASSERT_TRUE(clients.back()->send("POST /hello HTTP/1.0\r\nContent-Length: 100000\r\n\r\nx"));
    }
    std::atomic<bool> stop{false};
    // The trickle thread sets a flag when a send fails and the test thread reads it. Atomics
    // cannot be copied or moved, so the vector gets its full size here.
    std::vector<std::atomic<bool>> cut_off(kClients);
    std::thread trickle([&] {
        const auto end = Clock::now() + std::chrono::seconds(4);
        while (!stop && Clock::now() < end) {
            for (int i = 0; i < kClients; ++i) {
                // A client that was cut off is skipped from then on.
                if (!cut_off[i] && !clients[i]->send("x")) {
                    cut_off[i] = true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Every trickling client gets its answer at once.
    for (auto& c : clients) {
        // The 501 must come while the body is still incomplete, so the answer does not depend on
        // reading it.
        EXPECT_EQ(status_of(c->read_all(2000)), 501);
    }
    const auto t0 = Clock::now();
    // There are twice as many clients as workers. If reading a leftover body occupied a worker,
    // this GET would have none.
    EXPECT_TRUE(normal_get_works(port));
    EXPECT_LT(ms_since(t0), 1000) << "a GET waits for no trickling body";

    // The server reads a leftover body for about a second, then closes the connection: the
    // client's sends then fail (reset).
    const auto all_cut = [&] {
        for (auto& c : cut_off) {
            if (!c) {
                return false;
            }
        }
        return true;
    };
    // Leaves generous room above the server's limit of about a second.
    const auto deadline = Clock::now() + std::chrono::milliseconds(3500);
    while (!all_cut() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ends the thread early instead of letting it run its full time. The join must come before the
    // sockets and flags it uses are destroyed.
    stop = true;
    trickle.join();
    EXPECT_TRUE(all_cut()) << "a trickling body is read for a bounded time only";
}

TEST(HttpServer, AnswersOnlyRequestsNamingTheLoopbackHostAndHttp10Or11) {
    Fixture f;
    const std::uint16_t port = f.start();
    const std::string p = std::to_string(port);
    struct Case {
        std::string head;
        int status;
    };
    const std::vector<Case> cases = {
        {"GET /hello HTTP/1.1\r\nHost: localhost:" + p + "\r\n\r\n", 200},
        {"GET /hello HTTP/1.1\r\nHost: LOCALHOST\r\n\r\n", 200},
        {"GET /hello HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 200},
        {"GET /hello HTTP/1.1\r\nHost: 127.1.2.3\r\n\r\n", 200},
        {"GET /hello HTTP/1.1\r\nHost: [::1]:" + p + "\r\n\r\n", 200},
        {"GET /hello HTTP/1.0\r\n\r\n", 200},  // no Host: not a browser
        // A name that a web page made resolve to 127.0.0.1 (DNS rebinding).
        {"GET /hello HTTP/1.1\r\nHost: attacker.example:" + p + "\r\n\r\n", 421},
        {"GET /hello HTTP/1.1\r\nHost: localhost.attacker.example\r\n\r\n", 421},
        {"GET /hello HTTP/1.1\r\nHost: 127.0.0.1.attacker.example\r\n\r\n", 421},
        {"GET /hello HTTP/1.1\r\nHost: 128.0.0.1\r\n\r\n", 421},
        {"GET /hello HTTP/1.1\r\nHost: 127.0.0.256\r\n\r\n", 421},
        {"GET /hello HTTP/1.1\r\nHost: localhost:80x\r\n\r\n", 421},
        {"GET /hello HTTP/1.1\r\nHost: \r\n\r\n", 421},
        {"GET /hello HTTP/1.1\r\nHost: localhost\r\nHost: attacker.example\r\n\r\n", 400},
        // Versions other than 1.0 and 1.1.
        {"GET /hello HTTP/2.0\r\n\r\n", 505},
        {"GET /hello HTTP/1.2\r\nHost: localhost\r\n\r\n", 505},
        {"GET /hello HTTP/0.9\r\n\r\n", 505},
    };
    for (const Case& c : cases) {
        const std::string answer = raw_exchange(port, c.head, 2000);
        EXPECT_EQ(status_of(answer), c.status) << c.head;
        // Required on refusals as well as on the 200 answers.
        EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << answer;
        if (c.status != 200) {
            // A refused request must not reveal the content that the target would have given.
            EXPECT_EQ(answer.find("hello"), std::string::npos) << answer;
        }
    }
    const auto log = f.lines();
    // Searched for anywhere in the log, so the check does not depend on the order of the cases
    // above.
    EXPECT_NE(std::find(log.begin(), log.end(), "127.0.0.1 - code 421, message Misdirected Request"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "127.0.0.1 - code 505, message HTTP Version Not Supported"),
              log.end());
}
