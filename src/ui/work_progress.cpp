/*
 * Shows a long job first as a busy indication and later as a dialog. The constructor starts the
 * clock, the job calls step() as it goes, and finish() ends both displays. The delay is tested
 * only inside step(), so a job that reports rarely gets its dialog late.
 */
#include "ui/work_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <limits>

namespace morvane {

namespace ui {

WorkProgress::WorkProgress(const QString& title, const QString& label, const QString& object_name,
                           QWidget* parent, int show_after_ms)
    : dialog_(std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 1000, parent)),
      busy_(std::in_place, label),
      show_after_ms_(show_after_ms) {
    dialog_->setObjectName(object_name);
    dialog_->setWindowTitle(title);
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(std::numeric_limits<int>::max());  // shown by step()
    // With these two on, reaching 1000 would reset and hide the dialog before finish() does.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    clock_.start();
}

WorkProgress::~WorkProgress() {
    finish();
}

bool WorkProgress::step(double done) {
    if (!dialog_->isVisible() && clock_.elapsed() >= show_after_ms_ && busy_) {
        // The dialog takes over: its Cancel button is no place for a wait cursor.
        busy_->end();
        dialog_->show();
    }
    if (dialog_->isVisible()) {
        dialog_->setValue(static_cast<int>(done * 1000));
        // The job keeps the event loop from running, so a click on Cancel arrives only here. Other
        // pending events are handled too, which means slots can run in the middle of the job.
        QCoreApplication::processEvents();
    }
    return !dialog_->wasCanceled();
}

bool WorkProgress::cancelled() const {
    return dialog_->wasCanceled();
}

// May be called more than once: the destructor calls it again after an explicit call, and both
// steps do nothing the second time.
void WorkProgress::finish() {
    dialog_->hide();
    busy_.reset();
}

}  // namespace ui

}  // namespace morvane
