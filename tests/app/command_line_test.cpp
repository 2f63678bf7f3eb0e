// The editor's own command line: file names, --help, --version, "--" and unknown options.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace morvane {

namespace {

TEST(CommandLine, ReadsFilesAndOptions) {
    using Action = CommandLine::Action;
    struct Case {
        QStringList arguments;
        Action action;
        QStringList files;
    };
    // After "--" everything is a file name, so {"--", "--help", "-v"} runs with two files; a lone
    // "-" counts as a file too. Files named before an answer are kept ("a.json", "-h" gives Help
    // with a.json), but an unknown option leaves the list empty even when a name follows.
    const Case cases[] = {
        {{}, Action::Run, {}},
        {{"a.json"}, Action::Run, {"a.json"}},
        {{"a.json", "dir/b.yaml", "/c.csv"}, Action::Run, {"a.json", "dir/b.yaml", "/c.csv"}},
        {{"-"}, Action::Run, {"-"}},
        {{"--help"}, Action::Help, {}},
        {{"a.json", "-h"}, Action::Help, {"a.json"}},
        {{"--version"}, Action::Version, {}},
        {{"-v", "--help"}, Action::Version, {}},  // the first answer wins
        {{"--", "--help", "-v"}, Action::Run, {"--help", "-v"}},
        {{"a.json", "--", "-x.json"}, Action::Run, {"a.json", "-x.json"}},
        {{"--frobnicate", "a.json"}, Action::Error, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CommandLine line = parse_command_line(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.files, c.files);
        // Ties the two fields together: there is an error text exactly when the action is Error.
        EXPECT_EQ(line.error.isEmpty(), c.action != Action::Error);
    }
    EXPECT_EQ(parse_command_line({QStringLiteral("-q")}).error, QStringLiteral("unknown option '-q'"));
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionTheProgram) {
    const QString help = command_line_help(QStringLiteral("morvane"));
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: morvane [options] [FILE...]\n")));
    // The two spaces after "--" matter: without them "--help" alone would satisfy the check.
    for (const char* option : {"-h, --help", "-v, --version", "--  "}) {
        EXPECT_TRUE(help.contains(QString::fromLatin1(option))) << option;
    }
    EXPECT_EQ(command_line_version(), QStringLiteral("Morvane 1.0\n"));
}

}  // namespace

}  // namespace morvane
