// The socket through which a second launch reaches the running editor: files arrive as absolute
// paths, a socket left by a dead editor is taken over, a live one is not, and a peer that sends
// nonsense or too much is dropped without a word reaching the window.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "files/instance_channel.h"

namespace morvane {

namespace {

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString socket_path() const { return dir.filePath(QStringLiteral("morvane.socket")); }

    // Runs a blocking hand-over on a thread of its own while this thread serves the socket.
    bool hand_over_from_thread(const QStringList& files) {
        std::atomic<int> result{-1};
        std::thread client([&] {
            InstanceChannel launch(socket_path());
            result = launch.hand_over(files, 5000) ? 1 : 0;
        });
        const bool ended = QTest::qWaitFor([&] { return result.load() >= 0; }, 10000);
        client.join();
        return ended && result.load() == 1;
    }

    // Sends raw bytes as a misbehaving peer would; returns what came back.
    QByteArray send_raw(const QByteArray& bytes) {
        QByteArray reply;
        std::atomic<bool> done{false};
        std::thread client([&] {
            QLocalSocket socket;
            socket.connectToServer(socket_path());
            if (socket.waitForConnected(3000)) {
                socket.write(bytes);
                socket.waitForBytesWritten(3000);
                while (socket.waitForReadyRead(1500)) {
                    reply += socket.readAll();
                }
            }
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 15000));
        client.join();
        return reply;
    }

    QTemporaryDir dir;
};

TEST_F(InstanceChannelTest, FilesReachTheRunningEditorAsAbsolutePaths) {
    InstanceChannel running(socket_path());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &InstanceChannel::files_received);

    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(hand_over_from_thread({QStringLiteral("rel/a.json"), QStringLiteral("/abs/b é.json")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    EXPECT_EQ(received[0][0].toStringList(), QStringList({QDir(cwd).filePath(QStringLiteral("rel/a.json")),
                                                          QStringLiteral("/abs/b é.json")}));

    // No files: the window is only brought to the front.
    ASSERT_TRUE(hand_over_from_thread({}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 5000));
    EXPECT_TRUE(received[1][0].toStringList().isEmpty());

    // A second editor does not take the socket of a live one.
    InstanceChannel second(socket_path());
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(running.is_listening());
}

TEST_F(InstanceChannelTest, NobodyListeningMeansNoHandOverAndAStaleSocketIsReplaced) {
    InstanceChannel launch(socket_path());
    EXPECT_FALSE(launch.hand_over({QStringLiteral("a.json")}, 1000));

    // A socket file left by an editor killed without cleaning up.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socket_path());
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // bound, never listened on: connecting is refused
    ASSERT_TRUE(QFileInfo::exists(socket_path()));
    EXPECT_FALSE(launch.hand_over({QStringLiteral("a.json")}, 1000));

    InstanceChannel running(socket_path());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &InstanceChannel::files_received);
    EXPECT_TRUE(hand_over_from_thread({QStringLiteral("/x.json")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
}

TEST_F(InstanceChannelTest, MisbehavingPeersAreDropped) {
    InstanceChannel running(socket_path());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &InstanceChannel::files_received);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not JSON", "hello\n"},
        {"an object, not a list", "{\"files\": []}\n"},
        {"too long without a line end", QByteArray(InstanceChannel::max_message_bytes + 4096, '[')},
        {"never ends its line", "[\"/a.json\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(send_raw(c.bytes).isEmpty());
    }
    EXPECT_EQ(received.count(), 0);
    // The channel still serves a well-behaved launch afterwards.
    EXPECT_TRUE(hand_over_from_thread({QStringLiteral("/ok.json")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
}

}  // namespace

}  // namespace morvane
