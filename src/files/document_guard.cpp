/*
 * Two single-shot timers and a stamp of the file on disk guard the open document. Setting the
 * modified flag arms the timers: one writes the text of the current view to the recovery store,
 * the other saves through the file commands. Before a save and when the window is activated, the
 * file is compared with the stamp, and a difference leads to a question. The stamp is renewed by
 * the file_synced signal, so whatever reads or writes the file has to emit it. After an unclean
 * end, offer_recovery turns a leftover copy back into an open, modified document.
 */
#include "files/document_guard.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSettings>

#include "editor/code_editor.h"
#include "ui/document.h"
#include "ui/document_host.h"
#include "ui/json_text.h"
#include "ui/settings_keys.h"
#include "ui/view_kind.h"
#include "views/document_views.h"

namespace morvane {

namespace {

// A dialog or popup of ours is open: nothing may change the document under it.
bool dialog_open() {
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
}

}  // namespace

// A null settings pointer is accepted: autosave then counts as switched off, while recovery copies
// are still written.
DocumentGuard::DocumentGuard(DocumentHost& host, morvane::ui::Document& document,
                             morvane::views::DocumentViews& views, FileCommands& commands,
                             QSettings* settings, QObject* parent)
    : QObject(parent),
      host_(host),
      document_(document),
      views_(views),
      commands_(commands),
      commands_alive_(&commands),
      settings_(settings) {
    // Each timer fires once per start, so an unchanged document causes no further writes; the next
    // modified_changed(true) arms it again.
    recovery_timer_.setSingleShot(true);
    autosave_timer_.setSingleShot(true);
    connect(&recovery_timer_, &QTimer::timeout, this, [this] { write_recovery_copy(); });
    connect(&autosave_timer_, &QTimer::timeout, this, &DocumentGuard::autosave);
    // The slot takes the path from the document, so the signal must come after the document has
    // got its new path, as in open_broken_file.
    connect(&commands_, &FileCommands::file_synced, this, &DocumentGuard::file_synced);
    // The answer is true without a question when the document has no path, when its path is not
    // the one last synced, or when the stamp still matches. No is the default button, so a hasty
    // Enter keeps the other program's version.
    commands_.confirm_overwrite = [this] {
        if (!file_changed_on_disk()) {
            return true;
        }
        const QString name = QFileInfo(document_.path.value_or(QString())).fileName();
        const auto answer = QMessageBox::question(
            host_.dialog_parent(), QStringLiteral("File Changed on Disk"),
            QStringLiteral("The file %1 has been changed by another program since it was opened.\n"
                           "Do you want to overwrite it with your version?")
                .arg(name),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return answer == QMessageBox::Yes;
    };
}

DocumentGuard::~DocumentGuard() {
    // The hook captures this guard and must not outlive it. If the commands were destroyed first,
    // the QPointer is null and the plain reference must not be touched.
    if (commands_alive_) {
        commands_.confirm_overwrite = nullptr;
    }
}

bool DocumentGuard::autosave_enabled() const {
    return settings_ != nullptr &&
           settings_->value(settings_keys::autosave_enabled, settings_keys::default_autosave_enabled)
               .toBool();
}

// Clearing the flag stops both timers and removes the recovery copy, as no unsaved edits are left
// for it to hold.
void DocumentGuard::modified_changed(bool modified) {
    if (!modified) {
        recovery_timer_.stop();
        autosave_timer_.stop();
        store_.remove();
        return;
    }
    // Started by the first change and not pushed back by the next ones: a long typing spell is
    // still copied every few seconds.
    if (!recovery_timer_.isActive()) {
        recovery_timer_.start(recovery_delay_ms);
    }
    if (autosave_enabled() && !autosave_timer_.isActive()) {
        // A stored 0, a negative number or a text that is no number (toInt gives 0) becomes 1, so
        // the timer runs 1000 ms; a 0 passed on would fire at the next turn of the event loop.
        const int seconds = std::clamp(
            settings_->value(settings_keys::autosave_interval, settings_keys::default_autosave_interval)
                .toInt(),
            1, settings_keys::max_autosave_interval);
        autosave_timer_.start(seconds * 1000);
    }
}

void DocumentGuard::file_synced() {
    known_path_ = document_.path.value_or(QString());
    known_ = DiskStamp::of(known_path_);
}

bool DocumentGuard::file_changed_on_disk() const {
    // Only a file the editor read or wrote can be said to have changed since.
    const std::optional<QString> path = document_.path;
    // The path test keeps a document that has just got another path from being compared with the
    // stamp of its former file. A removed file counts as changed too, because exists differs.
    return path && *path == known_path_ && DiskStamp::of(*path) != known_;
}

QString DocumentGuard::current_text() const {
    switch (views_.current) {
        case ViewKind::Text:
        case ViewKind::Split:
            // The editor's text is used even when it does not parse: open_broken_file shows such a
            // text beside an empty Value, so document_.value could not stand in for it.
            if (const CodeEditor* editor = views_.code_editor_of(views_.current)) {
                return editor->document_text();
            }
            return QString();
        case ViewKind::Tree:
            return json_text_for_editor(views_.read_lenient(ViewKind::Tree, document_.value));
        case ViewKind::Diagram:
            break;
    }
    return json_text_for_editor(document_.value);
}

// False means that no copy was written, also when there was nothing to copy; restore relies on
// this before it discards the old copy.
bool DocumentGuard::write_recovery_copy() {
    if (!document_.modified || !views_.document_shown()) {
        return false;
    }
    RecoveryEntry entry;
    entry.document_path = document_.path.value_or(QString());
    entry.view = view_name(views_.current);
    entry.text = current_text();
    // The stamp of the file these edits are based on goes into the copy, so that a restored
    // document can still tell whether the file changed in between.
    entry.base = known_;
    return store_.write(entry);
}

void DocumentGuard::autosave() {
    // Tested again when the timer fires, since the setting, the flag or the path may have changed
    // after it was started.
    if (!autosave_enabled() || !document_.modified || !document_.path || !views_.document_shown()) {
        return;
    }
    // The retry uses the short busy_retry_ms instead of the full interval, so the save follows
    // soon after the dialog is closed.
    if (dialog_open() || asking_) {
        autosave_timer_.start(busy_retry_ms);
        return;
    }
    if (file_changed_on_disk()) {
        // Never over another program's version: the user decides, and a kept document is saved
        // by the next autosave.
        ask_about_disk_change();
        return;
    }
    QString error;
    // A text that does not read waits for the next change; the recovery copy holds it meanwhile.
    if (commands_.save_quietly(&error)) {
        emit autosaved();
    }
}

void DocumentGuard::window_activated() {
    // Closing a message box can activate the window again while its question is still being
    // handled; asking_ keeps that from opening a second one.
    if (asking_ || !document_.path || !views_.document_shown() || dialog_open()) {
        return;
    }
    if (file_changed_on_disk()) {
        ask_about_disk_change();
    }
}

// True only after a reload. In the other cases the stamp just seen becomes the known one, so the
// same change is not asked about twice, and the document is marked modified.
bool DocumentGuard::ask_about_disk_change() {
    QScopedValueRollback<bool> asking(asking_, true);
    const QString path = document_.path.value_or(QString());
    // Taken before the box opens: a further change made while the user is deciding still differs
    // from this stamp and is noticed later.
    const DiskStamp now = DiskStamp::of(path);
    if (!now.exists) {
        QMessageBox::warning(host_.dialog_parent(), QStringLiteral("File Changed on Disk"),
                             QStringLiteral("The file %1 has been removed or renamed by another program.\n"
                                            "The document stays open; save it to write the file again.")
                                 .arg(path));
        // The known state is now "no file", so a file that another program puts back at this path
        // counts as a change again.
        known_ = now;
        document_.set_modified(true);
        return false;
    }
    QString text =
        QStringLiteral("The file %1 has been changed by another program.\nDo you want to reload it?")
            .arg(QFileInfo(path).fileName());
    if (document_.modified) {
        text += QStringLiteral("\nYour unsaved changes will be lost.");
    }
    const auto answer = QMessageBox::question(host_.dialog_parent(), QStringLiteral("File Changed on Disk"),
                                              text, QMessageBox::Yes | QMessageBox::No);
    // A reload that fails is handled like No: the edits stay and the document is marked modified.
    if (answer == QMessageBox::Yes && commands_.reload_file()) {
        return true;
    }
    // The edits stay; they now differ from the file, and saving them overwrites it knowingly.
    known_ = now;
    document_.set_modified(true);
    return false;
}

// Does the work of a cleared flag for the case where edits were dropped and the flag is still set.
// The timers stop first, so that no late tick brings the copy back.
void DocumentGuard::closing_cleanly() {
    recovery_timer_.stop();
    autosave_timer_.stop();
    store_.remove();
}

// Discard removes the copy shown and goes on to the next, while Restore ends the loop. With three
// leftovers, Discard and then Restore leaves the third where it is.
bool DocumentGuard::offer_recovery() {
    for (const RecoveryEntry& entry : store_.leftovers()) {
        const QString name = entry.document_path.isEmpty() ? QStringLiteral("an untitled document")
                                                           : QFileInfo(entry.document_path).fileName();
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Recover Unsaved Changes"),
            QStringLiteral("Morvane did not close normally. Unsaved changes to %1 from %2 were "
                           "kept.\nDo you want to restore them?")
                .arg(name, entry.written.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
            QMessageBox::NoButton, host_.dialog_parent());
        box.setObjectName(QStringLiteral("recovery_box"));
        box.setDetailedText(entry.document_path);
        QPushButton* restore_button = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
        restore_button->setObjectName(QStringLiteral("restore_button"));
        QPushButton* discard_button = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
        discard_button->setObjectName(QStringLiteral("discard_button"));
        box.setDefaultButton(restore_button);
        box.exec();
        if (box.clickedButton() == restore_button) {
            return restore(entry);
        }
        if (box.clickedButton() != discard_button) {
            return false;  // closed without an answer: the copies stay for the next start
        }
        RecoveryStore::discard(entry.file);
    }
    return false;
}

bool DocumentGuard::restore(const RecoveryEntry& entry) {
    const QString& text = entry.text;
    const std::optional<ViewKind> view = view_from_name(entry.view);
    auto parsed = read_json_text(text);
    const std::optional<QString> path =
        entry.document_path.isEmpty() ? std::nullopt : std::optional<QString>(entry.document_path);
    // Compared with the file as the crashed editor knew it, so that a change since is noticed.
    known_path_ = entry.document_path;
    // Has to be set before write_recovery_copy below, which stores known_ as the base of the new
    // copy.
    known_ = entry.base;
    // An unknown view name gives no view, which is unequal to Text, so such a copy opens in the
    // split view if it parses. A copy made in the text view returns there even when it reads.
    if (parsed.ok() && view != ViewKind::Text) {
        document_.open(std::move(*parsed.value), path, true);
        views_.show_document(ViewKind::Split, document_.value);
    } else {
        // The text as typed, to go on fixing by hand.
        document_.open(morvane::json::Value(), path, true);
        views_.show_text(text);
    }
    // This session holds the edits now; the old copy goes only once the new one is written.
    if (write_recovery_copy()) {
        RecoveryStore::discard(entry.file);
    }
    return true;
}

}  // namespace morvane
