// Asks the update server for its version file. The probe runs in the background and reports
// through signals; check_update is the action of the "Update Application" button.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

namespace morvane {

namespace net {
class PendingRequest;
}

// What a version file says, compared with the running version.
struct VersionFile {
    bool readable = false;  // status 200 and a JSON object
    bool has_version = false;
    bool has_link = false;
    bool update = false;  // has_version and the version is anything but the running one's text
    QString version;      // the "version" member as text (compact JSON when it is not a string)
    QString link;         // the "link" member when it is a string
};
VersionFile read_version_file(long status, const std::string& body, const QString& running_version);

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    UpdateChecker(QString running_version, QSettings* settings, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // Time-out for connecting, for each wait for data and for the whole request (the button's
    // request is cut at 5 s whatever this says).
    int timeout_ms = 5000;

    // The address of the version file, from the settings key `update_server` or the environment
    // variable MORVANE_UPDATE_SERVER; empty when neither names a server.
    QString version_url() const;
    bool has_update() const { return has_update_; }

    // Starts the version probe without waiting for it; a probe still running is abandoned. Returns
    // false (and clears has_update) when no update server is configured: then no request is made.
    bool probe();
    // The probe at start-up, made only while "Check for updates on startup" (`auto_update`) is on.
    bool probe_at_startup();
    // The button's action: fetches the version file while the window keeps painting, then opens
    // the download page or says that no update is needed; failures are shown in a warning box.
    void check_update(QWidget* parent);

signals:
    // A probe found another version than the running one. `link` is empty when the file has none.
    void update_available(const QString& version, const QString& link);
    // Every probe that made a request ends with this.
    void probe_finished(bool has_update);

private:
    struct Inbox;
    void finish_probe(unsigned generation);

    QString running_version_;
    QSettings* settings_;
    bool has_update_ = false;
    bool checking_ = false;
    unsigned generation_ = 0;
    std::shared_ptr<Inbox> inbox_;
    std::shared_ptr<morvane::net::PendingRequest> pending_;
};

}  // namespace morvane
