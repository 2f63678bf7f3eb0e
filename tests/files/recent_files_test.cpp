// The recent files list on its own: stored, capped and announced; clearing asks first. No window
// is built here.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QWidget>

#include "files/recent_files.h"
#include "support/modal_answerer.h"
#include "support/test_settings.h"

namespace morvane {

namespace {

TEST(RecentFilesTest, ChangesAreStoredCappedAndAnnounced) {
    // Settings persist between runs, so the test starts from a cleared store; a list left by an
    // earlier run would change what load returns.
    morvane::test::clear_settings();
    QSettings settings(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane"));
    settings.setValue(QStringLiteral("recent_files"), QStringList{QStringLiteral("/a.json")});
    morvane::files::RecentFiles recent;
    recent.load(&settings);
    ASSERT_EQ(recent.list, QStringList{QStringLiteral("/a.json")});
    recent.max = 3;
    QSignalSpy changed(&recent, &morvane::files::RecentFiles::changed);

    // With max at 3 the list goes [b, a], then [c, b, a]. Adding /a.json again moves it to the
    // front instead of repeating it, giving [a, c, b], and /d.json pushes /b.json off the end.
    // Four adds give four signals, the repeated path included.
    for (const char* path : {"/b.json", "/c.json", "/a.json", "/d.json"}) {
        recent.add(QString::fromLatin1(path));
    }
    const QStringList expected{QStringLiteral("/d.json"), QStringLiteral("/a.json"),
                               QStringLiteral("/c.json")};
    EXPECT_EQ(recent.list, expected);
    EXPECT_EQ(settings.value(QStringLiteral("recent_files")).toStringList(), expected);
    EXPECT_EQ(changed.count(), 4);

    // Forgetting writes the shortened list through to the settings at once and announces it with
    // one more signal, so the count goes from 4 to 5.
    recent.forget(QStringLiteral("/a.json"));
    const QStringList after_forget{QStringLiteral("/d.json"), QStringLiteral("/c.json")};
    EXPECT_EQ(recent.list, after_forget);
    EXPECT_EQ(settings.value(QStringLiteral("recent_files")).toStringList(), after_forget);
    EXPECT_EQ(changed.count(), 5);
}

TEST(RecentFilesTest, ClearingAsksFirst) {
    morvane::test::clear_settings();
    QSettings settings(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane"));
    morvane::files::RecentFiles recent;
    recent.load(&settings);
    recent.add(QStringLiteral("/a.json"));
    QWidget parent;
    const struct {
        QMessageBox::StandardButton answer;
        bool cleared;
    } cases[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    // The order of the cases matters: No runs first and must leave the entry in place, so that Yes
    // still has something to clear.
    for (const auto& c : cases) {
        // A new answerer for each round keeps seen to that round's dialog. The answer is set
        // before ask_and_clear because a modal box holds up the caller until it is answered.
        morvane::test::ModalAnswerer answerer;
        answerer.answer_message(c.answer);
        recent.ask_and_clear(&parent);
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Clear Recent Files"));
        EXPECT_EQ(recent.list.isEmpty(), c.cleared);
        EXPECT_EQ(settings.value(QStringLiteral("recent_files")).toStringList().isEmpty(), c.cleared);
    }
}

}  // namespace

}  // namespace morvane
