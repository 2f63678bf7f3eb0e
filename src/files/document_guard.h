// Keeps the user's edits safe while a document is open: a recovery copy written a few seconds after
// each change (whatever the autosave setting says), autosave to the document's file when the user
// asked for it, and the check, when the window gets the focus, that no other program changed the
// file since the editor read or wrote it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "files/disk_stamp.h"
#include "files/file_commands.h"
#include "files/recovery_store.h"

class QSettings;

namespace morvane {

class DocumentHost;
namespace ui {
class Document;
}
namespace views {
class DocumentViews;
}

class DocumentGuard : public QObject {
    Q_OBJECT
public:
    DocumentGuard(DocumentHost& host, morvane::ui::Document& document, morvane::views::DocumentViews& views,
                  FileCommands& commands, QSettings* settings, QObject* parent = nullptr);
    ~DocumentGuard() override;

    // Milliseconds between the last change and the recovery copy.
    int recovery_delay_ms = 2000;
    // While a dialog of ours is open, autosave tries again after this many milliseconds.
    int busy_retry_ms = 1000;

    RecoveryStore& store() { return store_; }

    // The window's modified flag was set or cleared.
    void modified_changed(bool modified);
    // The window became the active window: the document's file is compared with what was read.
    void window_activated();
    // The window closes normally: the edits were saved or deliberately dropped.
    void closing_cleanly();
    // Offers the copies left behind by an editor that did not close normally, newest first:
    // "Restore" opens one (modified, with its path), "Discard" removes it. True when one was restored.
    bool offer_recovery();

    // The document's text as the user sees it in the view they work in (a code pane's text as typed,
    // a tree or the diagram in the beautified form).
    QString current_text() const;
    // Writes the recovery copy now (normally done by the timer).
    bool write_recovery_copy();
    // One autosave attempt (normally done by the timer).
    void autosave();
    // Whether the document's file differs from what the editor last read or wrote.
    bool file_changed_on_disk() const;
    const DiskStamp& known_stamp() const { return known_; }

signals:
    // For tests and the status of the window: an autosave wrote the file.
    void autosaved();

private:
    void file_synced();
    // Asks whether to reload a file another program changed; false when the edits were kept.
    bool ask_about_disk_change();
    bool restore(const RecoveryEntry& entry);
    bool autosave_enabled() const;

    DocumentHost& host_;
    morvane::ui::Document& document_;
    morvane::views::DocumentViews& views_;
    FileCommands& commands_;
    // The commands may be destroyed first when both are children of one window.
    QPointer<FileCommands> commands_alive_;
    QSettings* settings_;
    RecoveryStore store_;
    QTimer recovery_timer_;
    QTimer autosave_timer_;
    // The document's file as the editor last read or wrote it.
    QString known_path_;
    DiskStamp known_;
    bool asking_ = false;
};

}  // namespace morvane
