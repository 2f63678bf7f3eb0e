// The editor as a real process: --help and --version without a window, one editor per user (a
// second launch hands its file over), and no edit lost to a process killed with SIGKILL.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "files/instance_channel.h"
#include "files/recovery_store.h"

namespace morvane {

namespace {

const QString kEditor = QStringLiteral(MORVANE_BINARY_DIR "/morvane");
const QString kHarness = QStringLiteral(MORVANE_BINARY_DIR "/tests/morvane_editor_harness");

// A user of its own: home, settings, data and runtime folders in a temporary folder.
class EditorProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* sub : {"home", "config", "data", "run", "docs"}) {
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(sub)));
        }
        ::chmod(QFile::encodeName(dir("run")).constData(), 0700);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir("data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir("run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("MORVANE_UPDATE_SERVER"));
    }
    void TearDown() override {
        for (QProcess* p : started) {
            if (p->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    QString dir(const char* sub) const { return QDir(root.path()).filePath(QString::fromLatin1(sub)); }
    QString recovery_dir() const { return dir("data") + QStringLiteral("/Quillmarsh/Morvane/recovery"); }

    QProcess* start(const QString& program, const QStringList& args, const QString& folder = QString()) {
        auto* p = new QProcess;
        started.push_back(p);
        p->setProcessEnvironment(env);
        if (!folder.isEmpty()) {
            p->setWorkingDirectory(folder);
        }
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    QString write_doc(const QString& name, const QByteArray& bytes) const {
        QFile f(QDir(dir("docs")).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    QStringList recovery_files() const {
        return QDir(recovery_dir()).entryList({QStringLiteral("*.recovery")}, QDir::Files);
    }

    // The harness's one JSON line after a restart.
    QJsonObject restart(const QString& answer) {
        QProcess* p = start(kHarness, {QStringLiteral("restart"), answer});
        EXPECT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
        const QByteArray out = p->readAllStandardOutput().trimmed();
        return QJsonDocument::fromJson(out.split('\n').last()).object();
    }

    QTemporaryDir root;
    QProcessEnvironment env;
    std::vector<QProcess*> started;
};

TEST_F(EditorProcessTest, HelpAndVersionPrintWithoutAWindow) {
    // No display and no platform named: only an answer that needs no window can succeed.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    struct Case {
        QString argument;
        QByteArray expected;
    };
    for (const Case& c :
         {Case{"--version", "Morvane 1.0\n"}, Case{"-v", "Morvane 1.0\n"},
          Case{"--help", "Usage: morvane [options] [FILE...]"}, Case{"-h", "Usage: morvane"}}) {
        QProcess* p = start(kEditor, {c.argument});
        ASSERT_TRUE(p->waitForFinished(10000)) << c.argument.toStdString();
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << c.argument.toStdString();
        EXPECT_TRUE(p->readAllStandardOutput().startsWith(c.expected)) << c.argument.toStdString();
    }
}

TEST_F(EditorProcessTest, UnknownOptionIsAnErrorWithoutAWindow) {
    QProcess* p = start(kEditor, {QStringLiteral("--frobnicate")});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 2);
    EXPECT_TRUE(p->readAllStandardError().contains("unknown option '--frobnicate'"));
}

TEST_F(EditorProcessTest, SecondLaunchHandsItsFileToTheRunningEditor) {
    const QString first = write_doc(QStringLiteral("first.json"), R"({"a": 1})");
    const QString second = write_doc(QStringLiteral("second.json"), R"({"b": 2})");
    QProcess* editor = start(kEditor, {first});
    const QString socket = dir("run") + QStringLiteral("/morvane.socket");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 20000));
    // Only its own user may talk to it.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    // The second launch ends at once and leaves no second window: the running editor opens the file
    // (and stores it among its recent files).
    QProcess* launch = start(kEditor, {QStringLiteral("second.json")}, dir("docs"));
    ASSERT_TRUE(launch->waitForFinished(20000));
    EXPECT_EQ(launch->exitCode(), 0) << launch->readAllStandardError().constData();
    EXPECT_EQ(editor->state(), QProcess::Running);
    const QString settings_file = dir("config") + QStringLiteral("/Quillmarsh/Morvane.conf");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QSettings stored(settings_file, QSettings::IniFormat);
            const QStringList recent = stored.value(QStringLiteral("recent_files")).toStringList();
            return !recent.isEmpty() && recent.first() == second;
        },
        20000));
}

TEST_F(EditorProcessTest, EditsSurviveAKilledProcessAndAreRestored) {
    const QByteArray original = R"({"name": "before"})";
    const QString doc = write_doc(QStringLiteral("doc.json"), original);
    // Typed after the closing brace: the text no longer reads as JSON and is kept as typed.
    const QString typed = QStringLiteral(" ,\"typed\": tr");
    QProcess* editor = start(kHarness, {QStringLiteral("edit"), doc, typed});
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += editor->readAllStandardOutput();
            return output.contains("ready");
        },
        60000))
        << editor->readAllStandardError().constData();
    ASSERT_EQ(::kill(static_cast<pid_t>(editor->processId()), SIGKILL), 0);
    ASSERT_TRUE(editor->waitForFinished(10000));
    EXPECT_EQ(editor->exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(recovery_files().size(), 1);
    EXPECT_EQ(read(doc), original);  // the user's file is untouched

    // The next start offers the copy; restoring opens it modified, with its path, as typed.
    const QJsonObject state = restart(QStringLiteral("Restore"));
    EXPECT_TRUE(state.value(QStringLiteral("offered")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("modified")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("path")).toString(), doc);
    EXPECT_EQ(state.value(QStringLiteral("title")).toString(), QStringLiteral("Morvane - doc.json*"));
    EXPECT_TRUE(state.value(QStringLiteral("text")).toString().endsWith(typed));
    EXPECT_TRUE(state.value(QStringLiteral("copy_written")).toBool());
    EXPECT_EQ(read(doc), original);

    // That editor did not close cleanly either: its own copy is offered next; Discard removes it.
    ASSERT_EQ(recovery_files().size(), 1);
    const QJsonObject discarded = restart(QStringLiteral("Discard"));
    EXPECT_TRUE(discarded.value(QStringLiteral("offered")).toBool());
    EXPECT_FALSE(discarded.value(QStringLiteral("modified")).toBool());
    EXPECT_TRUE(recovery_files().isEmpty());
    // Nothing left: no question at the next start.
    EXPECT_FALSE(restart(QStringLiteral("Restore")).value(QStringLiteral("offered")).toBool());
}

}  // namespace

}  // namespace morvane
