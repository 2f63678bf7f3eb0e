// A real editor process for tests that must kill or restart it. It builds the window the way the
// program does, then, by its first argument:
//   edit FILE TEXT      opens FILE, types TEXT at the end of the split view's code pane, prints
//                       "ready" once the recovery copy is on disk and runs until it is killed;
//   restart ANSWER      answers the recovery question with ANSWER ("Restore" or "Discard"), prints
//                       what the window then holds as one JSON line and exits.
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <cstdio>

#include "app/morvane.h"
#include "editor/code_editor.h"
#include "files/document_guard.h"

using namespace morvane;

namespace {

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        return 2;
    }
    Morvane window;
    window.show();
    window.document_guard->recovery_delay_ms = 200;

    if (args[0] == QLatin1String("edit") && args.size() == 3) {
        window.start({args[1]});
        QTextCursor cursor(window.split_text->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(args[2]);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (window.document_guard->store().has_copy()) {
                poll.stop();
                say("ready");
            }
        });
        poll.start(50);
        return app.exec();
    }
    if (args[0] == QLatin1String("restart")) {
        bool offered = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            offered = box->objectName() == QLatin1String("recovery_box");
            const QString wanted = args[1] == QLatin1String("Restore") ? QStringLiteral("restore_button")
                                                                       : QStringLiteral("discard_button");
            if (auto* button = box->findChild<QPushButton*>(wanted)) {
                button->click();
            } else {
                box->reject();
            }
        });
        answer.start(50);
        window.start({});
        answer.stop();
        QJsonObject state{
            {QStringLiteral("offered"), offered},
            {QStringLiteral("modified"), window.has_unsaved_changes},
            {QStringLiteral("path"), window.current_filename.value_or(QString())},
            {QStringLiteral("title"), window.windowTitle()},
            {QStringLiteral("text"), window.document_guard->current_text()},
            {QStringLiteral("copy_written"), window.document_guard->store().has_copy()},
        };
        say(QJsonDocument(state).toJson(QJsonDocument::Compact));
        // Not a clean close: the restored edits stay recoverable.
        return 0;
    }
    return 2;
}
