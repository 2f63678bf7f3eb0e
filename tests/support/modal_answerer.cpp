#include "support/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>

namespace morvane::test {

ModalAnswerer::ModalAnswerer() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer_.start();
}

ModalAnswerer::~ModalAnswerer() {
    timer_.stop();
}

void ModalAnswerer::answer_message(QMessageBox::StandardButton button) {
    answers_.push_back({false, button, {}});
}

void ModalAnswerer::answer_file(const QString& path) {
    answers_.push_back({true, QMessageBox::NoButton, path});
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == last_handled_ || !modal->isVisible()) {
        return;
    }
    last_handled_ = modal;

    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        SeenDialog d;
        d.kind = QStringLiteral("message");
        d.title = box->windowTitle();
        d.text = box->text();
        d.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            d.buttons.append(box->standardButton(b));
        }
        seen.append(d);
        if (answers_.empty() || answers_.front().is_file) {
            unexpected_dialog = true;
            box->reject();
            return;
        }
        const Answer a = answers_.front();
        answers_.pop_front();
        if (QAbstractButton* b = box->button(a.button)) {
            b->click();
        } else {
            unexpected_dialog = true;
            box->reject();
        }
        return;
    }

    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        SeenDialog d;
        d.kind = QStringLiteral("file");
        d.title = dialog->windowTitle();
        d.directory = dialog->directory().absolutePath();
        const QStringList selected = dialog->selectedFiles();
        d.proposed = selected.isEmpty() ? QString() : selected.first();
        d.filters = dialog->nameFilters();
        seen.append(d);
        if (answers_.empty() || !answers_.front().is_file) {
            unexpected_dialog = true;
            dialog->reject();
            return;
        }
        const Answer a = answers_.front();
        answers_.pop_front();
        if (a.path.isEmpty()) {
            dialog->reject();
        } else {
            // Existing targets are confirmed by the test's own choice: no overwrite question.
            dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
            dialog->selectFile(a.path);
            static_cast<QDialog*>(dialog)->accept();  // public through the base class
        }
        return;
    }

    // Some other modal widget: close it so the test does not hang.
    unexpected_dialog = true;
    if (auto* d = qobject_cast<QDialog*>(modal)) {
        d->reject();
    }
}

}  // namespace morvane::test
