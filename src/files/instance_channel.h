// One editor per user: a second launch hands its files to the editor already running, over a local
// socket in the user's own runtime folder, instead of opening a second window. The running editor
// accepts connections only from processes of its own user.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace morvane {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // `socket_path` empty: "morvane.socket" in the user's runtime folder ($XDG_RUNTIME_DIR), or in a
    // private folder "morvane-{uid}" under the temporary folder when there is none.
    explicit InstanceChannel(QString socket_path = QString(), QObject* parent = nullptr);
    ~InstanceChannel() override;

    static QString default_socket_path();
    const QString& socket_path() const { return socket_path_; }

    // Client side: gives `files` (made absolute against the current folder) to a running editor.
    // True when one took them; false when none answers within `timeout_ms`.
    bool hand_over(const QStringList& files, int timeout_ms = 3000) const;
    // Server side: starts listening (replacing a socket left by an editor that is gone). False when
    // another editor answers on the socket (it started at the same moment: hand the files to it) or
    // the socket cannot be made (the editor then runs on its own).
    bool listen();
    bool is_listening() const { return server_.isListening(); }

    // A message is at most this long; a peer that sends more, or is too slow, is dropped.
    static constexpr qint64 max_message_bytes = 256 * 1024;
    static constexpr int read_timeout_ms = 3000;

signals:
    // Another launch asked to open these files (absolute paths; empty: just show the window).
    void files_received(const QStringList& files);

private:
    void accept_connection();

    QString socket_path_;
    QLocalServer server_;
};

}  // namespace morvane
