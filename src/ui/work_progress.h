// Progress of a long piece of work with a Cancel button. The work reports how far it has got now and
// then; until it has run for `show_after_ms` only the wait cursor and the status message show, after
// that an application-modal progress dialog does, so that nothing else takes input meanwhile.
#pragma once

#include "ui/long_work.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <optional>

class QProgressDialog;
class QWidget;

namespace morvane {

namespace ui {

class WorkProgress {
public:
    // `label` is the dialog's text and the status message; `object_name` names the dialog.
    WorkProgress(const QString& title, const QString& label, const QString& object_name, QWidget* parent,
                 int show_after_ms = 1000);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // `done` runs from 0 to 1. Returns false once the user has cancelled: the work should stop and
    // leave everything as it was.
    bool step(double done);
    bool cancelled() const;
    // Hides the dialog and ends the indication (before the outcome is reported).
    void finish();

private:
    std::unique_ptr<QProgressDialog> dialog_;
    std::optional<LongWork> busy_;
    QElapsedTimer clock_;
    int show_after_ms_;
};

}  // namespace ui

}  // namespace morvane
