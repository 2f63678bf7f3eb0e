/*
 * Reads the arguments from left to right into one CommandLine: file names pile up, and the first
 * help, version or unknown option ends the reading at once. Nothing is printed or opened here; the
 * functions only return values, and the two text functions build what can be shown for help and
 * version. No state is kept between calls.
 */
#include "app/command_line.h"

#include "app/morvane.h"

namespace morvane {

CommandLine parse_command_line(const QStringList& arguments) {
    CommandLine line;
    bool options_ended = false;
    for (const QString& argument : arguments) {
        // A lone "-" counts as a file name, and so does everything after "--", even "-h".
        if (options_ended || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            line.files << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            options_ended = true;
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            line.action = CommandLine::Action::Help;
            // Later arguments are not looked at: "a.json -h --bogus" gives Help, not Error, and
            // a.json stays in files.
            return line;
        } else if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            line.action = CommandLine::Action::Version;
            return line;
        } else {
            line.action = CommandLine::Action::Error;
            line.error = QStringLiteral("unknown option '%1'").arg(argument);
            return line;
        }
    }
    return line;
}

QString command_line_help(const QString& program) {
    return QStringLiteral(
               "Usage: %1 [options] [FILE...]\n"
               "Morvane, an editor for JSON documents.\n"
               "\n"
               "Opens FILE (JSON; XML, YAML and CSV files are offered for conversion). Morvane holds one\n"
               "document at a time: with several files it opens the first and names the others. When\n"
               "Morvane already runs for this user, the file opens in that window.\n"
               "\n"
               "Options:\n"
               "  -h, --help       Show this help and exit.\n"
               "  -v, --version    Show the version and exit.\n"
               "  --               Treat every later argument as a file name.\n"
               "\n"
               "Qt's own options (such as -platform and -style) are accepted as well.\n")
        .arg(program);
}

QString command_line_version() {
    return QStringLiteral("Morvane %1\n").arg(Morvane::VERSION);
}

}  // namespace morvane
