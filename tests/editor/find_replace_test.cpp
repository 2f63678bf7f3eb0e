// The find and replace dialog on a real code editor: searching with and without case and whole
// words, wrapping in both directions, Replace and Replace All with their messages, the keys, the
// views without an editor, and Replace All as one edit checked against replacing one occurrence at
// a time with the document's own find.
#include <gtest/gtest.h>

#include <QLabel>

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

#include "editor/code_editor.h"
#include "editor/find_replace_dialog.h"
#include "support/modal_answerer.h"
#include "support/test_settings.h"

namespace morvane {

using morvane::test::ModalAnswerer;

namespace {

// The fixture puts a real, visible editor behind the dialog. A test fills the dialog's fields,
// calls an action directly or through keys, then compares the editor's text and selection, the
// message boxes recorded by `answerer`, and the number of modification callbacks.
class FindReplace : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the editor and the dialog are built, so that settings left by an earlier
        // test cannot reach their constructors.
        morvane::test::clear_settings();
        editor = std::make_unique<CodeEditor>();
        editor->resize(500, 400);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        target = editor.get();
        // The first callback reads `target` whenever the dialog calls it, so a test can take the
        // editor away after construction by setting `target` to null. The second one counts
        // reported modifications; tests that run several cases must reset that count themselves.
        dialog = std::make_unique<FindReplaceDialog>([this] { return target; }, [this] { ++modified; });
    }

    void set_text(const QString& text, int cursor_at = 0) {
        // `setPlainText` also discards the undo history, so undo steps counted later in a test
        // belong to the edits made after this call.
        editor->setPlainText(text);
        select(cursor_at, cursor_at);
    }
    // The order of the arguments matters: the caret ends at `position`, and the text between it
    // and `anchor` is selected. Equal values give a bare caret, which is how `set_text` places it.
    void select(int anchor, int position) {
        QTextCursor c = editor->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
    }
    // Only fills in the dialog; the search itself starts with a later call or key. Both options
    // are written each time, so leaving out an argument switches off what an earlier case had
    // switched on.
    void search_for(const QString& needle, bool match_case = false, bool whole = false) {
        dialog->find_input->setText(needle);
        dialog->case_sensitive->setChecked(match_case);
        dialog->whole_word->setChecked(whole);
    }
    std::pair<int, int> selection() const {
        // The pair is ordered by place in the text, not by anchor and caret, so the direction of a
        // selection is lost. A bare caret gives the same number twice.
        const QTextCursor c = editor->textCursor();
        return {c.selectionStart(), c.selectionEnd()};
    }
    // The message boxes shown so far, as "title: text".
    QStringList messages() const {
        QStringList list;
        for (const auto& d : answerer.seen) {
            list.append(d.title + QStringLiteral(": ") + d.text);
        }
        return list;
    }
    // Checks both directions: an answer still pending means an expected box never opened, and
    // `unexpected_dialog` marks a box for which no answer was prepared.
    void expect_all_answered() const {
        EXPECT_EQ(answerer.pending(), 0);
        EXPECT_FALSE(answerer.unexpected_dialog);
    }

    ModalAnswerer answerer;
    std::unique_ptr<CodeEditor> editor;
    CodeEditor* target = nullptr;
    // Declared after `editor` so that it is destroyed first: the dialog reaches the editor through
    // its callback, and the editor must outlive it.
    std::unique_ptr<FindReplaceDialog> dialog;
    int modified = 0;
};

TEST_F(FindReplace, DialogLayoutAndOptions) {
    EXPECT_EQ(dialog->windowTitle(), "Find and Replace");
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->case_sensitive->text(), "Match case");
    EXPECT_EQ(dialog->whole_word->text(), "Whole word");
    EXPECT_FALSE(dialog->case_sensitive->isChecked());
    EXPECT_FALSE(dialog->whole_word->isChecked());
    EXPECT_EQ(dialog->find_next_button->text(), "Find Next");
    EXPECT_EQ(dialog->find_previous_button->text(), "Find Previous");
    EXPECT_EQ(dialog->replace_button->text(), "Replace");
    EXPECT_EQ(dialog->replace_all_button->text(), "Replace All");
}

// The two fields start at the same x and are equally wide, whatever the widths of their labels;
// each label takes its field's focus with Alt and its letter.
TEST_F(FindReplace, FieldsLineUpInOneForm) {
    dialog->show();
    // The layout assigns final geometry when the window is shown; rectangles read earlier would
    // not describe the finished form.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QRect find = dialog->find_input->geometry();
    const QRect replace = dialog->replace_input->geometry();
    EXPECT_EQ(find.left(), replace.left());
    EXPECT_EQ(find.width(), replace.width());
    // `QRect::bottom()` is the last row inside the rectangle, so a strictly greater top means that
    // the fields do not overlap.
    EXPECT_GT(replace.top(), find.bottom());
    QStringList buddies;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // Other labels in the dialog are ignored. Because the position check runs only for labels
        // that pass this filter, the count after the loop is needed to notice a missing buddy.
        if (label->buddy() == dialog->find_input || label->buddy() == dialog->replace_input) {
            buddies << label->text();
            EXPECT_LT(label->geometry().right(), find.left());
        }
    }
    EXPECT_EQ(buddies.size(), 2);
    dialog->hide();
}

// A forward search starts at the end of the selection, a backward one at its start, and either
// continues once from the opposite end of the text. In "ab\nab\nxx" with the caret at 6, nothing
// follows, so the search wraps to {0, 2}. When the wrapped search fails too, the caret stays where
// that second search began: 0 going forward, or 7, the length of "abc\ndef", going backward.
TEST_F(FindReplace, FindSelectsTheNextMatchAndWraps) {
    struct Case {
        const char* name;
        QString text;
        QString needle;
        bool match_case;
        bool whole;
        bool backward;
        int anchor, position;  // the selection before the search
        std::pair<int, int> expected;
        bool no_match_message;
    } cases[] = {
        {"ignores case by default", "xx ABC abc", "abc", false, false, false, 0, 0, {3, 6}, false},
        {"match case skips other cases", "xx ABC abc", "abc", true, false, false, 0, 0, {7, 10}, false},
        {"starts after the selection", "abc abc", "abc", false, false, false, 0, 3, {4, 7}, false},
        {"whole word skips a longer word", "catalog cat", "cat", false, true, false, 0, 0, {8, 11}, false},
        {"whole word off finds inside a word",
         "catalog cat",
         "cat",
         false,
         false,
         false,
         0,
         0,
         {0, 3},
         false},
        {"backward from the end", "ab ab ab", "ab", false, false, true, 8, 8, {6, 8}, false},
        {"backward starts before the selection", "ab ab ab", "ab", false, false, true, 6, 8, {3, 5}, false},
        {"after the last match wraps to the first",
         "ab\nab\nxx",
         "ab",
         false,
         false,
         false,
         6,
         6,
         {0, 2},
         false},
        {"before the first match wraps to the last",
         "xx\nab\nab",
         "ab",
         false,
         false,
         true,
         1,
         1,
         {6, 8},
         false},
        {"the only match, selected, is found again",
         "zz ab zz",
         "ab",
         false,
         false,
         false,
         3,
         5,
         {3, 5},
         false},
        {"no match forward leaves the cursor at the start",
         "abc\ndef",
         "xyz",
         false,
         false,
         false,
         4,
         5,
         {0, 0},
         true},
        {"no match backward leaves the cursor at the end",
         "abc\ndef",
         "xyz",
         false,
         false,
         true,
         1,
         2,
         {7, 7},
         true},
        {"no whole word forward", "catalog", "cat", false, true, false, 0, 0, {0, 0}, true},
        {"no match from the start: one message", "abc", "q", false, false, false, 0, 0, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of boxes grows over the whole test, so each case has to start with an empty
        // one for the comparison of messages to hold.
        answerer.seen.clear();
        set_text(c.text);
        select(c.anchor, c.position);
        search_for(c.needle, c.match_case, c.whole);
        if (c.no_match_message) {
            // The answer is prepared before the search because the box opens inside `find_text`,
            // which must get its answer there to return.
            answerer.answer_message(QMessageBox::Ok);
        }
        dialog->find_text(c.backward);
        EXPECT_EQ(selection(), c.expected);
        EXPECT_EQ(messages(), c.no_match_message ? QStringList{"Find: No matches found."} : QStringList{});
        expect_all_answered();
        // The counter is never reset in this loop: no search, whether it matches, wraps or fails,
        // may report a modification.
        EXPECT_EQ(modified, 0);
    }
}

TEST_F(FindReplace, EmptySearchTextAndMissingEditorDoNothing) {
    set_text("abc abc", 2);
    search_for("");
    dialog->find_text(false);
    dialog->find_text(true);
    dialog->replace_text();  // no selection: a search for nothing
    // The caret set at 2 has not moved, so the empty search neither matched nor wrapped to an end
    // of the text.
    EXPECT_EQ(selection(), std::make_pair(2, 2));
    EXPECT_TRUE(answerer.seen.isEmpty());

    // Replace All with an empty search text reports that nothing was found.
    answerer.answer_message(QMessageBox::Ok);
    dialog->replace_all();
    EXPECT_EQ(messages(), QStringList{"Replace All: No matches found."});
    EXPECT_EQ(editor->toPlainText(), "abc abc");
    expect_all_answered();

    // The tree and diagram views have no editor: every action ends without a message or a change.
    answerer.seen.clear();
    // Only the dialog loses its editor. The widget itself still exists, which lets the checks
    // below compare its text and selection.
    target = nullptr;
    search_for("abc");
    dialog->replace_input->setText("x");
    // The selection equals the search text, so `replace_text` would change the document if it
    // still reached this editor.
    select(0, 3);
    dialog->find_text(false);
    dialog->find_text(true);
    dialog->replace_text();
    dialog->replace_all();
    EXPECT_EQ(editor->toPlainText(), "abc abc");
    EXPECT_EQ(selection(), std::make_pair(0, 3));
    EXPECT_TRUE(answerer.seen.isEmpty());
    EXPECT_EQ(modified, 0);
}

// `replace_text` first compares the selection with the search text under the case option. On a
// match it replaces and then searches on: "ABC x abc" becomes "zz x abc", where the next match
// lies at {5, 8}. A selection that differs stops it, while a bare caret turns the action into a
// plain search.
TEST_F(FindReplace, ReplaceOnlyReplacesASelectionThatMatches) {
    struct Case {
        const char* name;
        QString text;
        int anchor, position;
        QString needle;
        bool match_case;
        QString expected_text;
        std::pair<int, int> expected_selection;
        bool modified;
    } cases[] = {
        {"selection matches ignoring case; the next match is selected",
         "ABC x abc",
         0,
         3,
         "abc",
         false,
         "zz x abc",
         {5, 8},
         true},
        {"with match case a differently cased selection is left alone",
         "ABC x abc",
         0,
         3,
         "abc",
         true,
         "ABC x abc",
         {0, 3},
         false},
        {"a selection that is not the search text: neither replaced nor searched",
         "abd x abc",
         0,
         3,
         "abc",
         false,
         "abd x abc",
         {0, 3},
         false},
        {"no selection: finds the next match", "abc x abc", 1, 1, "abc", false, "abc x abc", {6, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modified = 0;
        set_text(c.text);
        select(c.anchor, c.position);
        search_for(c.needle, c.match_case);
        dialog->replace_input->setText("zz");
        dialog->replace_text();
        EXPECT_EQ(editor->toPlainText(), c.expected_text);
        EXPECT_EQ(selection(), c.expected_selection);
        EXPECT_EQ(modified, c.modified ? 1 : 0);
    }
    EXPECT_TRUE(answerer.seen.isEmpty());

    // Replacing the last match: the search after it wraps to the start and finds nothing more.
    set_text("[\"abc\"]");
    // Positions 2 to 5 cover abc without its quotes, since the bracket and the opening quote take
    // 0 and 1.
    select(2, 5);
    search_for("abc");
    dialog->replace_input->setText("x");
    answerer.answer_message(QMessageBox::Ok);
    dialog->replace_text();
    EXPECT_EQ(editor->toPlainText(), "[\"x\"]");
    EXPECT_EQ(messages(), QStringList{"Find: No matches found."});
    expect_all_answered();
}

// Inserted text is not searched again: "aaa" with "a" replaced by "aa" ends after three
// replacements with six letters, instead of growing without end.
TEST_F(FindReplace, ReplaceAllCountsAndReports) {
    struct Case {
        const char* name;
        QString text;
        QString needle, replacement;
        bool match_case, whole;
        QString expected;
        int count;
    } cases[] = {
        {"replacement containing the search text", "aaa", "a", "aa", false, false, "aaaaaa", 3},
        {"whole word leaves a longer word", "cat catalog cat", "cat", "dog", false, true, "dog catalog dog",
         2},
        {"case ignored", "Abc abc ABC", "abc", "x", false, false, "x x x", 3},
        {"match case", "Abc abc ABC", "abc", "x", true, false, "Abc x ABC", 1},
        {"over several lines", "{\n  \"k\": 1,\n  \"kk\": 2\n}", "k", "key", true, false,
         "{\n  \"key\": 1,\n  \"keykey\": 2\n}", 3},
        {"empty replacement", "a-b-c", "-", "", false, false, "abc", 2},
        {"no match", "abc", "x", "y", false, false, "abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer.seen.clear();
        modified = 0;
        set_text(c.text);
        search_for(c.needle, c.match_case, c.whole);
        dialog->replace_input->setText(c.replacement);
        // Prepared for each case, as Replace All shows a box both when it replaced something and
        // when it found nothing.
        answerer.answer_message(QMessageBox::Ok);
        dialog->replace_all();
        EXPECT_EQ(editor->toPlainText(), c.expected);
        const QString message = c.count > 0
                                    ? QStringLiteral("Replace All: Replaced %1 occurrence(s).").arg(c.count)
                                    : QStringLiteral("Replace All: No matches found.");
        EXPECT_EQ(messages(), QStringList{message});
        // An assertion that ends the test, because the next line reads element 0, which must
        // exist.
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Information);
        // The callback runs once for the whole operation, however many occurrences were replaced,
        // and not at all when the text stayed the same.
        EXPECT_EQ(modified, c.count > 0 ? 1 : 0);
        expect_all_answered();
    }
}

TEST_F(FindReplace, ReplaceAllIsOneTextChangeAndOneUndoStep) {
    const QString text = QStringLiteral("[\"a\", \"b\", \"a\", \"a\", \"c\"]");
    set_text(text);
    // The cursor stands after the third "a" and its comma: it follows the edits.
    select(20, 20);
    int text_changes = 0;
    QString status_seen;
    QObject::connect(editor.get(), &QPlainTextEdit::textChanged, [&] {
        ++text_changes;
        // Read inside the handler to record what the status row says during the signal, not at
        // some later time.
        status_seen = editor->json_status_text->text();
    });
    search_for("\"a\"");
    dialog->replace_input->setText("{\"x\": 1}");
    answerer.answer_message(QMessageBox::Ok);
    dialog->replace_all();
    const QString replaced = QStringLiteral("[{\"x\": 1}, \"b\", {\"x\": 1}, {\"x\": 1}, \"c\"]");
    EXPECT_EQ(editor->toPlainText(), replaced);
    EXPECT_EQ(text_changes, 1);
    // Validation ran on the final text.
    EXPECT_EQ(editor->json_status_text->text(), "Valid data");
    // Each replacement is 8 characters long in place of 3, and three of them lie before the caret,
    // so it moves by 3 * 5, from 20 to 35.
    EXPECT_EQ(editor->textCursor().position(), 20 + 3 * 5);
    EXPECT_FALSE(editor->textCursor().hasSelection());

    // A replacement that breaks the JSON is made all the same; the status row shows the error.
    search_for("{");
    dialog->replace_input->setText("(");
    answerer.answer_message(QMessageBox::Ok);
    dialog->replace_all();
    // The counter runs on from the first Replace All, so 2 means that the three braces were again
    // changed in one edit.
    EXPECT_EQ(text_changes, 2);
    EXPECT_TRUE(status_seen.startsWith("Expecting value")) << status_seen.toStdString();

    // Each undo takes back one entire Replace All: the first restores the braces, the second the
    // original strings.
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), replaced);
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), text);
    expect_all_answered();
}

TEST_F(FindReplace, KeysSearchWhileTheDialogIsActive) {
    set_text("ab ab ab");
    search_for("ab");
    dialog->show();
    dialog->activateWindow();
    // Shortcuts work only in the active window, so the key presses have to wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    dialog->find_input->setFocus();

    QTest::keyClick(dialog->find_input, Qt::Key_Return);
    EXPECT_EQ(selection(), std::make_pair(0, 2));
    QTest::keyClick(dialog->find_input, Qt::Key_Enter);
    EXPECT_EQ(selection(), std::make_pair(3, 5));

    // The bindings depend on the platform, so they are looked up instead of written out; the
    // assertions below guard the calls to `first()`.
    const QList<QKeySequence> next = QKeySequence::keyBindings(QKeySequence::FindNext);
    const QList<QKeySequence> previous = QKeySequence::keyBindings(QKeySequence::FindPrevious);
    ASSERT_FALSE(next.isEmpty());
    ASSERT_FALSE(previous.isEmpty());
    QTest::keySequence(dialog.get(), next.first());
    EXPECT_EQ(selection(), std::make_pair(6, 8));
    QTest::keySequence(dialog.get(), previous.first());
    EXPECT_EQ(selection(), std::make_pair(3, 5));

    // Closing only hides the dialog; its texts and options stay for the next use.
    dialog->whole_word->setChecked(true);
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    dialog->show();
    EXPECT_EQ(dialog->find_input->text(), "ab");
    EXPECT_TRUE(dialog->whole_word->isChecked());
    EXPECT_TRUE(answerer.seen.isEmpty());
}

// Replacing one occurrence at a time, as an editor user would with the document's own find: each
// search starts behind the text just inserted.
std::pair<QString, int> replace_one_by_one(const QString& text, const QString& needle,
                                           const QString& replacement, QTextDocument::FindFlags flags) {
    QTextDocument document;
    document.setPlainText(text);
    QTextCursor cursor(&document);
    int count = 0;
    for (;;) {
        QTextCursor found = document.find(needle, cursor, flags);
        if (found.isNull()) {
            break;
        }
        if (found.hasSelection()) {
            // Inserting replaces the selected match and leaves the cursor behind the new text.
            // With "aaa", "a" and "aa" the cursor stops at 2, 4 and 6, so the loop ends after
            // three rounds.
            found.insertText(replacement);
            ++count;
        }
        cursor = found;
    }
    // `toRawText` keeps no-break spaces, which `toPlainText` would turn into ordinary spaces,
    // hiding a difference between the two results.
    return {document.toRawText(), count};
}

TEST(ReplaceAllPlan, MatchesReplacingOneAtATime) {
    // Short random texts over an alphabet rich in word boundaries and case pairs, so that whole-word
    // decisions at the edge of an earlier replacement, empty replacements and matches next to each
    // other all occur often.
    const QStringList pieces = {"a", "A", "b", "-", " ", "\n", "aa", "\u00e9", "\u00c9", "\u00a0", "1", "_"};
    const QStringList needles = {"a", "A", "aa", "a-", "-a", "-", " ", "ab", "\u00e9", "a a", "1a"};
    const QStringList replacements = {"", "a", "x", "-", "aa", "x-", "-x", "\u00c9", " "};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    QPlainTextEdit editor;
    int total_matches = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // The upper bound is exclusive: 0 to 23 pieces are joined, so empty texts occur as well.
        const int length = random.bounded(0, 24);
        for (int i = 0; i < length; ++i) {
            text += pieces[random.bounded(static_cast<int>(pieces.size()))];
        }
        const QString needle = needles[random.bounded(static_cast<int>(needles.size()))];
        const QString replacement = replacements[random.bounded(static_cast<int>(replacements.size()))];
        QTextDocument::FindFlags flags;
        if (random.bounded(2) == 1) {
            flags |= QTextDocument::FindCaseSensitively;
        }
        if (random.bounded(2) == 1) {
            flags |= QTextDocument::FindWholeWords;
        }
        // The expected result is built in a separate document, so the editor's state cannot
        // influence it.
        const auto [expected_text, expected_count] = replace_one_by_one(text, needle, replacement, flags);
        editor.setPlainText(text);
        const int count = morvane::editor::replace_all_in(&editor, needle, replacement, flags);
        const QString trace = QStringLiteral("text [%1] needle [%2] replacement [%3] flags %4")
                                  .arg(text, needle, replacement)
                                  .arg(flags.toInt());
        // Stops at the first mismatch, and the trace holds all the inputs needed to repeat that
        // round alone.
        ASSERT_EQ(count, expected_count) << trace.toStdString();
        ASSERT_EQ(editor.document()->toRawText(), expected_text) << trace.toStdString();
        total_matches += count;
    }
    // The cases exercised the replacement, not only its absence.
    EXPECT_GT(total_matches, 1000);
}

}  // namespace

}  // namespace morvane
