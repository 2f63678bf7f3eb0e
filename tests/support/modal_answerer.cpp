#include "support/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>

namespace morvane {

namespace test {

ModalAnswerer::ModalAnswerer() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer_.start();
}

ModalAnswerer::~ModalAnswerer() {
    timer_.stop();
}

void ModalAnswerer::answer_message(QMessageBox::StandardButton button) {
    answers_.push_back({false, button, {}, {}});
}

void ModalAnswerer::answer_file(const QString& path) {
    answers_.push_back({true, QMessageBox::NoButton, path, {}});
}

void ModalAnswerer::answer_widget(std::function<bool(QWidget*)> act) {
    answers_.push_back({false, QMessageBox::NoButton, {}, std::move(act)});
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == last_handled_ || !modal->isVisible() ||
        answered_by_callback_.contains(QPointer<QWidget>(modal))) {
        return;
    }
    last_handled_ = modal;

    if (!answers_.empty() && answers_.front().act) {
        SeenDialog d;
        d.kind = QStringLiteral("dialog");
        d.title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            d.kind = QStringLiteral("message");
            d.text = box->text();
            d.icon = box->icon();
        }
        seen.append(d);
        std::function<bool(QWidget*)> act = answers_.front().act;
        answers_.pop_front();
        answered_by_callback_.append(QPointer<QWidget>(modal));
        // Run from the event loop, not inside this timer's slot: the callback may open another
        // modal dialog, whose event loop must see this timer fire again.
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, this, [this, target, act] {
            if (target.isNull() || !act(target.data())) {
                unexpected_dialog = true;
                if (auto* dialog = qobject_cast<QDialog*>(target.data())) {
                    dialog->reject();
                }
            }
        });
        return;
    }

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
        if (dialog != selecting_) {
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
            if (answers_.front().path.isEmpty()) {
                answers_.pop_front();
                dialog->reject();
                return;
            }
            selecting_ = dialog;
            dialog->selectFile(answers_.front().path);
            // selectFile() leaves the name field alone while it has the focus: type the name there.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(answers_.front().path);
            }
        }
        // The dialog takes the name against a folder listing that loads in the background: finish
        // it once it reports the chosen file, and only then (the test's choice is final, so an
        // existing target gets no overwrite question).
        const QString wanted = QFileInfo(answers_.front().path).absoluteFilePath();
        if (dialog->selectedFiles().value(0) != wanted) {
            last_handled_ = nullptr;
            return;
        }
        answers_.pop_front();
        selecting_ = nullptr;
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);  // public through the base class
        return;
    }

    // Some other modal widget: close it so the test does not hang.
    unexpected_dialog = true;
    if (auto* d = qobject_cast<QDialog*>(modal)) {
        d->reject();
    }
}

}  // namespace test

}  // namespace morvane
