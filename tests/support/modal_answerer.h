// Answers the modal dialogs that a command under test opens: message boxes by button, file dialogs
// by file name (or cancel). Every dialog seen is recorded with its title, text and proposals.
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

namespace morvane::test {

struct SeenDialog {
    QString kind;  // "message" or "file"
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
    };
    void poll();

    std::deque<Answer> answers_;
    QTimer timer_;
    QPointer<QWidget> last_handled_;
    // A file dialog whose answer is being typed in.
    QPointer<QFileDialog> selecting_;
};

}  // namespace morvane::test
