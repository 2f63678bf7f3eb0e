// The editor's own command line: file names to open, --help and --version. Qt's own options
// (-platform, -style, ...) are taken out by QApplication before these are read.
#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QStringList files;
    QString error;  // Action::Error: what was wrong, for standard error
};

// `arguments` without the program name. "--" ends the options: what follows is a file name even
// when it starts with "-".
CommandLine parse_command_line(const QStringList& arguments);

QString command_line_help(const QString& program);
QString command_line_version();

}  // namespace morvane
