// Answers the modal dialogs that a command under test opens: message boxes by button, file dialogs
// by file name (or cancel), any other dialog by a callback that the test gives (fill a field, press
// a button). Every dialog seen is recorded with its title, text and proposals.
#pragma once

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace morvane {

namespace test {

struct SeenDialog {
    QString kind;  // "message", "file" or "dialog" (answered by a callback)
    QString title;
    QString text;  // message boxes: the text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString proposed;                            // file dialogs: the proposed/selected path
    QString directory;                           // file dialogs: the start folder
    QStringList filters;                         // file dialogs: the name filters
    QList<QMessageBox::StandardButton> buttons;  // message boxes: the standard buttons offered
};

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    ModalAnswerer();
    ~ModalAnswerer() override;

    // Queue an answer for the next message box: the button to press.
    void answer_message(QMessageBox::StandardButton button);
    // Queue an answer for the next file dialog: the file to choose, or an empty text to cancel.
    void answer_file(const QString& path);
    // Queue an answer for the next modal dialog of class T: `act` runs on it once it is shown (from
    // the event loop, so it may open further modal dialogs, which are answered in turn). The dialog
    // stays open unless `act` closes it; it is not answered twice.
    template <typename T>
    void answer_dialog(std::function<void(T*)> act) {
        answer_widget([act = std::move(act)](QWidget* widget) {
            T* dialog = qobject_cast<T*>(widget);
            if (dialog == nullptr) {
                return false;
            }
            act(dialog);
            return true;
        });
    }
    // The same for any widget: `act` returns false (and does nothing) when the widget is not the
    // one it answers, which then counts as unexpected.
    void answer_widget(std::function<bool(QWidget*)> act);

    // Dialogs seen so far, in order.
    QList<SeenDialog> seen;
    // Answers still queued.
    int pending() const { return static_cast<int>(answers_.size()); }
    // A dialog appeared for which no answer was queued (it was rejected).
    bool unexpected_dialog = false;

private:
    struct Answer {
        bool is_file;
        QMessageBox::StandardButton button;
        QString path;
        std::function<bool(QWidget*)> act;  // set for answers by callback
    };
    void poll();

    std::deque<Answer> answers_;
    QTimer timer_;
    QPointer<QWidget> last_handled_;
    // A file dialog whose answer is being typed in.
    QPointer<QFileDialog> selecting_;
    // Dialogs answered by a callback: when one is the active modal widget again (after a dialog it
    // opened has closed), it is left alone.
    QList<QPointer<QWidget>> answered_by_callback_;
};

}  // namespace test

}  // namespace morvane
