/*
 * Passes file paths from a newly launched process to an editor that is already running, over a
 * local socket. The client side sends one line holding a JSON array of paths and waits for a fixed
 * reply; the server side checks the peer's user, reads that line, replies and emits
 * files_received. Both sides work from the same socket_path_. hand_over blocks its caller while it
 * waits, whereas the server side is driven by signals and so needs a running event loop.
 */
#include "files/instance_channel.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace morvane {

namespace {

// The peer's user, from the kernel; -1 when it cannot be told.
long peer_uid(qintptr descriptor) {
#ifdef SO_PEERCRED
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) {
        return static_cast<long>(credentials.uid);
    }
#else
    Q_UNUSED(descriptor);
#endif
    return -1;
}

const QByteArray kAcknowledge = "ok\n";

}  // namespace

InstanceChannel::InstanceChannel(QString socket_path, QObject* parent)
    : QObject(parent), socket_path_(socket_path.isEmpty() ? default_socket_path() : std::move(socket_path)) {
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::accept_connection);
}

InstanceChannel::~InstanceChannel() {
    server_.close();
}

QString InstanceChannel::default_socket_path() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A variable that names a missing folder counts as unset.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::temp().filePath(QStringLiteral("morvane-%1").arg(::getuid()));
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QDir(folder).filePath(QStringLiteral("morvane.socket"));
}

bool InstanceChannel::hand_over(const QStringList& files, int timeout_ms) const {
    if (!QFileInfo::exists(socket_path_)) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socket_path_);
    if (!socket.waitForConnected(timeout_ms)) {
        return false;
    }
    QJsonArray paths;
    for (const QString& file : files) {
        // The receiving editor may have another current folder, so relative names are resolved
        // before they leave this process.
        paths.append(QFileInfo(file).absoluteFilePath());
    }
    QByteArray message = QJsonDocument(paths).toJson(QJsonDocument::Compact);
    // The newline ends the message for the receiver's canReadLine. Compact JSON has none of its
    // own, since a newline inside a path is written as an escape.
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(timeout_ms)) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    while (!reply.contains('\n') && clock.elapsed() < timeout_ms) {
        // Each wait gets only what is left of the budget: with 3000 ms and a first piece after
        // 1000 ms, the next wait is at most 2000 ms.
        if (!socket.waitForReadyRead(static_cast<int>(timeout_ms - clock.elapsed()))) {
            break;
        }
        reply += socket.readAll();
    }
    return reply == kAcknowledge;
}

bool InstanceChannel::listen() {
    // Qt makes a socket with access options elsewhere and renames it into place, over any socket
    // already there: a live editor's socket (one that started at the same moment) must be left
    // alone, and only one nobody answers on, left by an editor that is gone, is replaced.
    if (QFileInfo::exists(socket_path_)) {
        QLocalSocket probe;
        probe.connectToServer(socket_path_);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
        QLocalServer::removeServer(socket_path_);
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(socket_path_);
}

void InstanceChannel::accept_connection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // A peer whose user cannot be told gives -1 and is dropped like a foreign one.
        if (peer_uid(socket->socketDescriptor()) != static_cast<long>(::getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The timer is the socket's child and goes with it, so it cannot fire on a deleted socket.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // More than 262144 buffered bytes without a newline end the connection; a shorter
            // unfinished line waits for the next readyRead.
            if (socket->bytesAvailable() > max_message_bytes && !socket->canReadLine()) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            const QByteArray line = socket->readLine(max_message_bytes);
            const QJsonDocument message = QJsonDocument::fromJson(line.trimmed());
            if (!message.isArray()) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            QStringList files;
            const QJsonArray list = message.array();
            for (const QJsonValue value : list) {
                // Entries that are not strings are skipped; the signal is emitted even if the list
                // ends up empty.
                if (value.isString()) {
                    files << value.toString();
                }
            }
            // The reply goes out before the signal, so a slow slot does not keep the other process
            // waiting until it gives up.
            socket->write(kAcknowledge);
            socket->flush();
            socket->disconnectFromServer();
            emit files_received(files);
        });
        timer->start(read_timeout_ms);
    }
}

}  // namespace morvane
