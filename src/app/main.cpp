#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/command_line.h"
#include "app/morvane.h"
#include "app/process_end.h"
#include "files/instance_channel.h"

using morvane::CommandLine;
using morvane::InstanceChannel;
using morvane::Morvane;

namespace {

// --help and --version answer before QApplication exists, so that they need no display.
int early_answer(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const CommandLine line = morvane::parse_command_line(arguments);
    if (line.action == CommandLine::Action::Help) {
        std::fputs(morvane::command_line_help(QStringLiteral("morvane")).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (line.action == CommandLine::Action::Version) {
        std::fputs(morvane::command_line_version().toLocal8Bit().constData(), stdout);
        return 0;
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const int code = early_answer(argc, argv); code >= 0) {
        return code;
    }
    QApplication app(argc, argv);
    const CommandLine line = morvane::parse_command_line(app.arguments().mid(1));
    if (line.action == CommandLine::Action::Error) {
        std::fprintf(stderr, "morvane: %s\nTry 'morvane --help'.\n", qPrintable(line.error));
        return 2;
    }

    auto channel = std::make_unique<InstanceChannel>();
    if (channel->hand_over(line.files)) {
        return 0;
    }
    if (!channel->listen() && channel->hand_over(line.files)) {
        return 0;  // another editor started at the same moment and took the socket
    }

    // Never destroyed: the process ends without taking the window and its document apart.
    auto* window = new Morvane;
    window->show();
    QObject::connect(channel.get(), &InstanceChannel::files_received, window, &Morvane::open_handed_files);
    QTimer::singleShot(0, window, [window, files = line.files] { window->start(files); });
    const int status = app.exec();
    channel.reset();  // closing the channel removes its socket, which ending the process would leave behind
    morvane::app::end_process(*window, status);
}
