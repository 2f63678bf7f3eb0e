// JsonWebServer answered by real HTTP clients on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "json/writer.h"
#include "support/json_helpers.h"
#include "support/raw_socket.h"
#include "web/ico_file.h"
#include "web/json_web_server.h"
#include "web_test_helpers.h"

namespace morvane {

using morvane::test::fetch;
using morvane::test::J;
using morvane::test::raw_exchange;
using morvane::test::status_of;
using morvane::test::wait_until;

namespace {

// A server with its file name source and its log. Both callbacks capture this, so the struct has
// to stay where it was built, and file and log are declared before the server so that they outlive
// it.
struct Server {
    std::optional<QString> file;
    QStringList log;
    JsonWebServer server{[this] { return file; }};

    Server() {
        // Port 0 asks the system for a free port, which keeps tests from colliding. The port
        // really in use comes from bound_port() once the server has started.
        server.port = 0;
        server.set_log_callback([this](const QString& m) { log.append(m); });
    }
    int port() const { return server.bound_port(); }
    // The log once `n` lines have arrived.
    QStringList log_after(int n) {
        // The result of the wait is dropped, so after a timeout the log may be shorter than n; it
        // may also be longer, since lines past n are returned too.
        wait_until([&] { return log.size() >= n; });
        return log;
    }
};

// A plain opaque image, so that scaling leaves the colour in the middle unchanged. QImage::save
// picks the format from the suffix of the name.
QString make_image(const QTemporaryDir& dir, const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30, 255));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

}  // namespace

// Compares a complete answer with the writer's output, then goes through request targets and
// methods in raw form, and ends with the log those requests left.
TEST(JsonWebServer, PublishesTheBeautifiedDocumentUnderItsFileNameAndNothingElse) {
    Server s;
    s.file = QStringLiteral("/some/folder/report.json");
    const auto doc = J(R"({"name": "caf\u00e9", "list": [1, 2.5, null]})");
    ASSERT_TRUE(s.server.start(doc));
    ASSERT_GT(s.port(), 0);
    EXPECT_EQ(s.server.published_name, QStringLiteral("report.json"));

    const auto ok = fetch(s.port(), "/report.json");
    ASSERT_TRUE(ok.ok()) << ok.error_message;
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.content_type, "application/json");
    EXPECT_EQ(ok.body, morvane::json::write(doc));
    EXPECT_NE(ok.body.find("caf\xc3\xa9"), std::string::npos) << "non-ASCII written as itself, in UTF-8";
    EXPECT_NE(ok.body.find("\n    \"list\": ["), std::string::npos) << "beautified, 4 spaces";

    struct Case {
        std::string request;
        int status;
    };
    // Queries and fragments are cut off and percent escapes decoded before the name is compared,
    // and the comparison is exact in case and path. Raw requests are used because an HTTP client
    // would normally not send a fragment. Methods other than GET and HEAD in this test answer 501,
    // even for the published name.
    const std::vector<Case> cases = {
        {"GET /report.json?download=1 HTTP/1.0\r\n\r\n", 200},
        {"GET /report.json#top HTTP/1.0\r\n\r\n", 200},
        {"GET /report%2Ejson HTTP/1.0\r\n\r\n", 200},
        {"GET / HTTP/1.0\r\n\r\n", 404},
        {"GET /other.json HTTP/1.0\r\n\r\n", 404},
        {"GET /REPORT.JSON HTTP/1.0\r\n\r\n", 404},
        {"GET /folder/report.json HTTP/1.0\r\n\r\n", 404},
        {"GET /favicon.ico HTTP/1.0\r\n\r\n", 404},
        {"POST /report.json HTTP/1.0\r\n\r\n", 501},
        {"PUT /report.json HTTP/1.0\r\n\r\n", 501},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_of(raw_exchange(s.port(), c.request)), c.status) << c.request;
    }
    // HEAD announces the length of the full body but sends none, so the answer has to end with the
    // blank line after the headers.
    const std::string head = raw_exchange(s.port(), "HEAD /report.json HTTP/1.0\r\n\r\n");
    EXPECT_EQ(status_of(head), 200);
    EXPECT_NE(head.find("Content-Length: " + std::to_string(ok.body.size()) + "\r\n"), std::string::npos);
    EXPECT_TRUE(head.ends_with("\r\n\r\n"));

    // Waits for four lines because the checks index up to log[3]: the start, two lines for the
    // fetch, and the first raw request. The start line shows the configured port 0, not the bound
    // one.
    const QStringList log = s.log_after(4);
    EXPECT_EQ(log[0], QStringLiteral("Server started on port %1").arg(0));
    EXPECT_EQ(log[1], QStringLiteral("GET request received: /report.json"));
    EXPECT_EQ(log[2], QStringLiteral("127.0.0.1 - \"GET /report.json HTTP/1.1\" 200 %1").arg(ok.body.size()));
    EXPECT_EQ(log[3], QStringLiteral("GET request received: /report.json?download=1"));
}

// A missing file name and an empty one both publish demo-json.json; otherwise the last part of the
// path is used. The type follows the suffix, and an unknown suffix gives application/octet-stream.
TEST(JsonWebServer, NamesFromTheFilePathWithEscapesAndTheirContentTypes) {
    struct Case {
        std::optional<QString> file;
        std::string target;
        QString name;
        std::string content_type;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "/demo-json.json", QStringLiteral("demo-json.json"), "application/json"},
        {QString(), "/demo-json.json", QStringLiteral("demo-json.json"), "application/json"},
        {QStringLiteral("/d/my report.json"), "/my%20report.json", QStringLiteral("my report.json"),
         "application/json"},
        {QStringLiteral("/d/donn\u00e9es.json"), "/donn%C3%A9es.json", QStringLiteral("donn\u00e9es.json"),
         "application/json"},
        {QStringLiteral("/d/notes.txt"), "/notes.txt", QStringLiteral("notes.txt"), "text/plain"},
        {QStringLiteral("/d/data.weird"), "/data.weird", QStringLiteral("data.weird"),
         "application/octet-stream"},
        {QStringLiteral("/d/100%.json"), "/100%25.json", QStringLiteral("100%.json"), "application/json"},
    };
    for (const auto& c : cases) {
        // The name is fixed when the server starts, so each case needs a server of its own.
        Server s;
        s.file = c.file;
        ASSERT_TRUE(s.server.start(J("[1]")));
        EXPECT_EQ(s.server.published_name, c.name);
        const auto r = fetch(s.port(), c.target);
        EXPECT_EQ(r.status, 200) << c.target;
        EXPECT_EQ(r.content_type, c.content_type) << c.target;
        EXPECT_EQ(r.body, "[\n    1\n]") << c.target;
    }
}

// Changes both the document and the file name while the server runs. Neither may show until the
// restart, when both must.
TEST(JsonWebServer, ServesTheSnapshotTakenAtStartUntilRestarted) {
    Server s;
    s.file = QStringLiteral("/x/a.json");
    morvane::json::Value doc = J(R"({"v": 1})");
    ASSERT_TRUE(s.server.start(doc));
    const int port = s.port();
    doc = J(R"({"v": 2})");
    s.file = QStringLiteral("/x/b.json");  // saved under a new name while running
    EXPECT_EQ(fetch(port, "/a.json").body, "{\n    \"v\": 1\n}");
    EXPECT_EQ(fetch(port, "/b.json").status, 404);

    s.server.stop();
    EXPECT_FALSE(s.server.is_running);
    // Replaces the 0 set by the harness, so the restart has to bind this very port again.
    s.server.port = port;
    ASSERT_TRUE(s.server.start(doc)) << "the port just released is free again";
    EXPECT_EQ(fetch(port, "/b.json").body, "{\n    \"v\": 2\n}");
}

// Sets the icon while the server is running, so it has to take effect without a restart.
TEST(JsonWebServer, ServesTheIconOnlyWhileOneIsSetAndForgetsItAtStop) {
    QTemporaryDir dir;
    Server s;
    // Four times as wide as high: keeping the aspect ratio would give 16 by 4 and 32 by 8, which
    // the size checks below would catch.
    const QString wide = make_image(dir, QStringLiteral("wide.png"), 40, 10);
    ASSERT_TRUE(s.server.start(J("{}")));
    const int port = s.port();
    EXPECT_EQ(fetch(port, "/favicon.ico").status, 404);

    ASSERT_TRUE(s.server.set_favicon(wide));
    const auto icon = fetch(port, "/favicon.ico");
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.content_type, "image/x-icon");
    const QList<IcoEntry> entries = read_ico(QByteArray::fromStdString(icon.body));
    ASSERT_EQ(entries.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // The smaller image comes first in the file: entry 0 is 16 by 16, entry 1 is 32 by 32.
        const int side = i == 0 ? 16 : 32;
        EXPECT_EQ(entries[i].width, side);
        EXPECT_EQ(entries[i].height, side);
        const QImage image = QImage::fromData(entries[i].png, "PNG");
        EXPECT_EQ(image.size(), QSize(side, side)) << "aspect ratio ignored";
        EXPECT_EQ(QColor(image.pixel(side / 2, side / 2)), QColor(200, 30, 30));
    }
    // Differs from the published document, where a query is ignored.
    EXPECT_EQ(fetch(port, "/favicon.ico?v=2").status, 404) << "only the exact target";

    // A failed conversion keeps the icon in place.
    QFile bad(dir.filePath(QStringLiteral("bad.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image");
    // Closing writes the buffered bytes out, so the conversion finds a file with content that is
    // no image, a different failure from the missing file below.
    bad.close();
    EXPECT_FALSE(s.server.set_favicon(bad.fileName()));
    EXPECT_FALSE(s.server.set_favicon(dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_EQ(fetch(port, "/favicon.ico").body, icon.body);

    s.server.stop();
    EXPECT_TRUE(s.server.favicon_data().isEmpty());
    s.server.port = port;
    ASSERT_TRUE(s.server.start(J("{}")));
    EXPECT_EQ(fetch(port, "/favicon.ico").status, 404) << "a stop forgets the icon";

    const QStringList log = s.log_after(6);
    EXPECT_TRUE(log.contains(QStringLiteral("Favicon successfully created")));
    int failures = 0;
    for (const QString& line : log) {
        // The prefix is 26 characters long, so a longer line is one that also gives a reason. The
        // unreadable image and the missing file make the two failures.
        failures += line.startsWith(QStringLiteral("Failed to create favicon: ")) && line.size() > 26 ? 1 : 0;
    }
    EXPECT_EQ(failures, 2);
}

// Covers two ways a start can fail: the server is already running, which is not logged, and
// another server holds the port, which is.
TEST(JsonWebServer, StartingTwiceOrOnABusyPortFailsAndStoppingTwiceDoesNothing) {
    Server s;
    ASSERT_TRUE(s.server.start(J("1")));
    const int port = s.port();
    EXPECT_FALSE(s.server.start(J("2")));

    Server other;
    other.server.port = port;
    EXPECT_FALSE(other.server.start(J("1")));
    EXPECT_FALSE(other.server.is_running);
    // The reason is the system's own text for a port in use, so the wording depends on the
    // platform.
    EXPECT_EQ(other.log_after(1),
              QStringList{QStringLiteral("Failed to start server: Address already in use")});

    s.server.stop();
    s.server.stop();
    EXPECT_FALSE(s.server.is_running);
    EXPECT_EQ(s.log_after(1), QStringList{QStringLiteral("Server started on port 0")})
        << "the second start and the stops log nothing";
    // With the listener closed the client cannot connect at all, which is a different error from a
    // 404.
    EXPECT_EQ(fetch(port, "/demo-json.json").error, morvane::net::HttpError::Connect);
}

// Logs from another thread while this thread's event loop stands still, so the backlog has to fill
// up and overflow by exactly 500 lines.
TEST(JsonWebServer, HandsLogLinesToItsThreadInOrderWithABoundedBacklog) {
    Server s;
    const int total = static_cast<int>(JsonWebServer::kMaxPendingLogLines) + 500;
    std::thread producer([&] {
        for (int i = 0; i < total; ++i) {
            s.server.log(QString::number(i));
        }
    });
    // Joined before any events are processed. If lines were handed over while the producer still
    // ran, room would become free and the number of dropped lines would vary.
    producer.join();
    EXPECT_TRUE(s.log.isEmpty()) << "nothing runs the callback outside the event loop";
    const QStringList log = s.log_after(static_cast<int>(JsonWebServer::kMaxPendingLogLines) + 1);
    ASSERT_EQ(log.size(), static_cast<int>(JsonWebServer::kMaxPendingLogLines) + 1);
    // The oldest lines are kept and the newest dropped, so the numbers run from 0 without a gap up
    // to the limit, and one closing line reports the loss.
    for (int i = 0; i < static_cast<int>(JsonWebServer::kMaxPendingLogLines); ++i) {
        ASSERT_EQ(log[i], QString::number(i));
    }
    EXPECT_EQ(log.back(), QStringLiteral("500 log lines dropped while the log could not keep up"));

    // Messages from a request keep their order: the GET line precedes its access line.
    ASSERT_TRUE(s.server.start(J("1")));
    for (int i = 0; i < 20; ++i) {
        fetch(s.port(), "/n" + std::to_string(i));
    }
    // The local log is a copy and keeps its old size, so the offset skips the earlier lines and
    // the one start line. Each 404 then logs three lines, 60 for 20 requests; request 2 has its
    // lines at 6, 7 and 8.
    const QStringList after = s.log_after(log.size() + 1 + 3 * 20).mid(log.size() + 1);
    ASSERT_EQ(after.size(), 60);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(after[3 * i], QStringLiteral("GET request received: /n%1").arg(i));
        EXPECT_EQ(after[3 * i + 1], QStringLiteral("127.0.0.1 - code 404, message Not Found"));
        EXPECT_TRUE(
            after[3 * i + 2].startsWith(QStringLiteral("127.0.0.1 - \"GET /n%1 HTTP/1.1\" 404").arg(i)));
    }
}

// The contents are not real PNG data: the writer and the reader carry them as plain bytes. 256 is
// the largest side accepted, and 257, 0 and an empty list give an empty result.
TEST(IcoFile, HoldsEveryImageWithItsSizeAndRefusesOutOfRangeOnes) {
    const QList<IcoEntry> in = {{16, 16, QByteArray("aaaa")}, {256, 256, QByteArray("bbbbbb")}, {1, 3, "c"}};
    const QByteArray ico = write_ico(in);
    // 6 bytes of header, 16 for each of the 3 directory entries, then the contents of 4, 6 and 1
    // bytes, 65 in all.
    ASSERT_EQ(ico.size(), 6 + 3 * 16 + 4 + 6 + 1);
    // The length is given because the literal begins with zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(ico.left(6), QByteArray("\0\0\1\0\3\0", 6));
    const QList<IcoEntry> out = read_ico(ico);
    ASSERT_EQ(out.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].width, in[i].width);
        EXPECT_EQ(out[i].height, in[i].height);
        EXPECT_EQ(out[i].png, in[i].png);
    }
    EXPECT_TRUE(write_ico({{257, 16, "x"}}).isEmpty());
    EXPECT_TRUE(write_ico({{0, 16, "x"}}).isEmpty());
    EXPECT_TRUE(write_ico({}).isEmpty());
    // 30 bytes end inside the second directory entry, which spans bytes 22 to 37. The result has
    // to be empty, not just the first image.
    EXPECT_TRUE(read_ico(ico.left(30)).isEmpty());
}

// Needs no started server, since logging works without one. The sizes of the batches, in order of
// arrival, show how the hand-over adapts to the time the callback takes.
TEST(JsonWebServer, HandsOverSmallerBatchesOnceALogViewTurnsSlowAndGathersLinesThatFollowClosely) {
    JsonWebServer server;
    std::vector<qsizetype> sizes;
    QStringList seen;
    bool slow = true;
    server.set_log_batch_callback([&](const QStringList& lines) {
        sizes.push_back(lines.size());
        seen += lines;
        if (slow) {  // the first turn only
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            slow = false;
        }
    });
    // Queued in one go without processing events, so the count has to stay within
    // kMaxPendingLogLines, or lines would be dropped and the numbering below would break.
    const int total = 3000;
    for (int i = 0; i < total; ++i) {
        server.log(QString::number(i));
    }
    ASSERT_TRUE(wait_until([&] { return seen.size() >= total; }));
    ASSERT_EQ(seen.size(), total);
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(seen[i], QString::number(i));
    }
    // Has to stop the test on failure: the checks below read the second batch and take the maximum
    // from the third on, which needs at least one element there.
    ASSERT_GE(sizes.size(), 3U);
    EXPECT_LT(sizes[1], sizes[0]) << "a turn that took long makes the next batch smaller";
    EXPECT_LE(sizes[1], static_cast<qsizetype>(JsonWebServer::kMinLogBatch) * 2);
    EXPECT_GT(*std::max_element(sizes.begin() + 2, sizes.end()), sizes[1]) << "quick turns grow it again";

    // A quick view gets batches up to the cap, never more.
    sizes.clear();
    seen.clear();
    // Enough lines for the batches to grow to the cap and stay there. Clearing the records first
    // makes the count start from zero and leaves the slow turn out of the maximum.
    for (int i = 0; i < 20 * static_cast<int>(JsonWebServer::kMaxLogBatch); ++i) {
        server.log(QString::number(i));
    }
    ASSERT_TRUE(
        wait_until([&] { return seen.size() >= 20 * static_cast<int>(JsonWebServer::kMaxLogBatch); }));
    // Equality checks both sides: the cap is reached and no batch goes beyond it.
    EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()),
              static_cast<qsizetype>(JsonWebServer::kMaxLogBatch));

    // Lines that arrive one at a time shortly after a hand-over wait and come together.
    QElapsedTimer quiet;
    quiet.start();
    // Waits for more than two intervals since the last hand-over, so the next line arrives after a
    // quiet spell and not shortly after a batch.
    wait_until([&] { return quiet.elapsed() > 2 * JsonWebServer::kLogIntervalMs; });
    sizes.clear();
    server.log(QStringLiteral("first"));
    ASSERT_TRUE(wait_until([&] { return !sizes.empty(); }));
    EXPECT_EQ(sizes, std::vector<qsizetype>{1}) << "the first line after a quiet spell is shown at once";
    for (int i = 0; i < 5; ++i) {
        server.log(QStringLiteral("next"));
        // Gives the server a chance to hand over after each line, so gathering them is its own
        // doing and not the result of an idle event loop.
        QCoreApplication::processEvents();
    }
    // The condition never holds, so this runs the event loop for the full three intervals, leaving
    // time for the gathered lines to arrive.
    wait_until([&] { return false; }, JsonWebServer::kLogIntervalMs * 3);
    ASSERT_GE(sizes.size(), 2U);
    // The first line and the five that follow: none lost, none handed over twice. With the first
    // batch holding one line, the other five may take two batches at most.
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), qsizetype{0}), 6);
    EXPECT_LE(sizes.size(), 3U) << "lines that follow closely are gathered, not handed over one by one";
}

}  // namespace morvane
