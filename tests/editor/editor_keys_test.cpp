// The code editor's everyday keys on real widgets: the bracket beside the cursor and its partner,
// Ctrl+M, Enter and closing brackets keeping the indentation, going to the validation error (F8 or
// a click on the message), and folding objects and arrays from the gutter.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <functional>
#include <memory>
#include <vector>

#include "editor/bracket_match.h"
#include "editor/code_editor.h"
#include "editor/code_folding.h"
#include "support/test_settings.h"

namespace morvane {

namespace {

using morvane::editor::FoldRange;

class EditorKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are cleared before the editor is constructed, so its construction already runs
        // against the cleared state.
        morvane::test::clear_settings();
        editor = std::make_unique<CodeEditor>();
        // Without wrapping, a text line takes one row, which keeps the geometry used for clicks
        // and pixel checks simple.
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->resize(600, 500);
        editor->show();
        // The tests grab pictures and send mouse clicks, which need a window that is really shown.
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }

    // Sets `marked` with its "|" taken out as the text and puts the cursor where it stood.
    void set_marked(const QString& marked) {
        // Everything before the "|" stays where it is, so its index is also the cursor position in
        // the text without it: "[1, 2|" gives the text "[1, 2" and position 5. A second "|" would
        // stay in the text.
        const int at = static_cast<int>(marked.indexOf(u'|'));
        ASSERT_GE(at, 0) << marked.toStdString();
        QString text = marked;
        text.remove(at, 1);
        editor->setPlainText(text);
        move_cursor_to(at);
    }
    // The text with "|" where the cursor is.
    QString marked() const {
        // The inverse of set_marked(), so a test can compare text and cursor in one string. With a
        // selection, the mark stands at its moving end.
        QString text = editor->toPlainText();
        text.insert(editor->textCursor().position(), u'|');
        return text;
    }
    // textCursor() returns a copy, so the moved cursor has to be set back. Moving without
    // KeepAnchor also drops a selection.
    void move_cursor_to(int position) {
        QTextCursor c = editor->textCursor();
        c.setPosition(position);
        editor->setTextCursor(c);
    }
    // Every change of the text the editor reports, as (from, removed, added).
    struct Change {
        qsizetype from;
        QString removed;
        QString added;
    };
    // Starts an empty list on each call. Call it after the text has been set, or setting it could
    // count as a change, and before changes(), which dereferences a pointer that is null until
    // then.
    void record_changes() {
        auto changes = std::make_shared<std::vector<Change>>();
        // The listener shares ownership of its list, so the list stays alive for as long as the
        // editor holds the listener, even once `changes_` points to a newer one.
        editor->set_edit_listener([changes](const CodeEditor::TextEdit& e) {
            changes->push_back({e.from, e.removed, e.added});
        });
        changes_ = changes;
    }
    const std::vector<Change>& changes() const { return *changes_; }

    // One entry for each block from the first to the last, so the index is the line number counted
    // from 0.
    std::vector<bool> visibility() const {
        std::vector<bool> shown;
        for (QTextBlock b = editor->document()->firstBlock(); b.isValid(); b = b.next()) {
            shown.push_back(b.isVisible());
        }
        return shown;
    }
    // Lines shown, as a compact picture: "y" shown, "." hidden.
    std::string shown_lines() const {
        std::string picture;
        for (const bool v : visibility()) {
            picture += v ? 'y' : '.';
        }
        return picture;
    }
    // The gutter's marker of `line`, clicked.
    void click_marker(int line) {
        // The line must be visible, since a hidden one has no height to click in. This assertion
        // leaves only the helper, so the calling test goes on after a failure.
        const QTextBlock block = editor->document()->findBlockByNumber(line);
        ASSERT_TRUE(block.isVisible());
        // The block's geometry is in content coordinates; the content offset turns it into
        // viewport coordinates, whose height the gutter is taken to share.
        const QRectF geometry =
            editor->blockBoundingGeometryPublic(block).translated(editor->contentOffsetPublic());
        // x = 16 lies in the middle of columns 12 to 19, where the painting test looks for
        // markers.
        const QPoint at(16, static_cast<int>(geometry.top() + geometry.height() / 2));
        QTest::mouseClick(editor->line_number_area, Qt::LeftButton, Qt::NoModifier, at);
    }

    std::unique_ptr<CodeEditor> editor;
    std::shared_ptr<std::vector<Change>> changes_;
};

// A beautified document: lines 0..11.
const QString kNested = QStringLiteral(
    "{\n"                        // 0
    "    \"name\": \"a{b]\",\n"  // 1
    "    \"list\": [\n"          // 2
    "        1,\n"               // 3
    "        {\n"                // 4
    "            \"x\": [2]\n"   // 5
    "        }\n"                // 6
    "    ],\n"                   // 7
    "    \"obj\": {\n"           // 8
    "        \"k\": null\n"      // 9
    "    }\n"                    // 10
    "}");                        // 11

// --- Brackets ------------------------------------------------------------------------------------

TEST(BracketMatch, PartnersOutsideStrings) {
    // `cursor` is a position between characters, while `bracket` and `match` are indexes of
    // characters. A cursor at 13 therefore stands just after the bracket at 12.
    struct Case {
        const char* text;
        int cursor;
        int bracket;
        int match;
    };
    // In the escaped quote case the quote at 4 does not end the string, so the "]" at 5 is text,
    // the string ends at 6 and the partner is at 10. In the escaped backslash case the string ends
    // at 5, and the "]" at 9 belongs to a second string.
    const Case cases[] = {
        {R"({"a": [1, 2]})", 0, 0, 12},              // before an opening bracket
        {R"({"a": [1, 2]})", 13, 12, 0},             // after a closing one
        {R"({"a": [1, 2]})", 6, 6, 11},              // the bracket after the cursor wins
        {R"([[1],[2]])", 5, 5, 7},                   // between "]" and "[": the one after
        {R"(["]", "[", 1])", 0, 0, 12},              // brackets in strings are text
        {R"(["a\"]", 1])", 0, 0, 10},                // an escaped quote does not end a string
        {R"(["a\\", "]"])", 0, 0, 11},               // an escaped backslash does
        {"[\"open, 1]", 0, 0, 9},                    // a quote with no partner starts no string
        {"{\n  \"a\": [\n    1\n  ]\n}", 0, 0, 21},  // across lines
        {"{\n  \"a\": [\n    1\n  ]\n}", 22, 21, 0},
        {"{\n  \"a\": [\n    1\n  ]\n}", 9, 9, 19},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const morvane::editor::BracketPair pair = morvane::editor::bracket_pair_at(text, c.cursor);
        EXPECT_EQ(pair.bracket, c.bracket) << c.text << " at " << c.cursor;
        EXPECT_EQ(pair.match, c.match) << c.text << " at " << c.cursor;
    }
}

TEST(BracketMatch, NoPartner) {
    // A bracket without a partner is still reported in `bracket`, so a caller has to ask matched()
    // before it uses `match`. With no bracket beside the cursor, `bracket` itself is -1.
    struct Case {
        const char* text;
        int cursor;
        int bracket;  // -1: no bracket beside the cursor
    };
    const Case cases[] = {
        {R"({"a": 1)", 0, 0},         // never closed
        {R"({"a": 1])", 0, 0},        // closed by the other kind
        {R"([1, 2}])", 5, 5},         // "}" closes nothing of its kind
        {R"({"a": "[x]"})", 7, -1},   // inside a string: no bracket
        {R"({"a": "[x]"})", 10, -1},  // after a bracket in a string
        {R"({"a": 1})", 3, -1},       // no bracket beside the cursor
        {"", 0, -1},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const morvane::editor::BracketPair pair = morvane::editor::bracket_pair_at(text, c.cursor);
        EXPECT_EQ(pair.bracket, c.bracket) << c.text;
        EXPECT_FALSE(pair.matched()) << c.text;
    }
}

TEST(BracketMatch, ABudgetTooSmallFindsNothingAndAnAmpleOneFindsThePartner) {
    // The text has 1002 characters with the brackets at 0 and 1001. A budget of 100 ends the
    // search among the digits in either direction, and the result is the same -1 as for no
    // partner; 2000 covers the whole way.
    const QString text = QStringLiteral("[") + QString(1000, u'1') + QStringLiteral("]");
    EXPECT_EQ(morvane::editor::matching_bracket(text, 0, 100), -1);
    EXPECT_EQ(morvane::editor::matching_bracket(text, 1001, 100), -1);
    EXPECT_EQ(morvane::editor::matching_bracket(text, 0, 2000), 1001);
    EXPECT_EQ(morvane::editor::matching_bracket(text, 1001, 2000), 0);
}

TEST_F(EditorKeys, CursorBesideABracketHighlightsThePair) {
    // Both indexes refer to the text without the "|". In the case with the cursor between "]" at 8
    // and "}" at 9, the bracket after the cursor wins, so the pair is 9 and 0.
    struct Case {
        const char* marked;
        int bracket;
        int match;
    };
    const Case cases[] = {
        {R"(|{"a": [1]})", 0, 9},     {R"({"a": [1]}|)", 9, 0},
        {R"({"a": |[1]})", 6, 8},     {R"({"a": [1]|})", 9, 0},
        {R"({"a": "|[x]"})", -1, -1},  // in a string
        {R"({"a": 1|})", 7, 0},       {R"({"a"|: 1})", -1, -1},
        {R"(|{"a": 1)", -1, -1},  // unbalanced: nothing highlighted
    };
    for (const Case& c : cases) {
        set_marked(QString::fromUtf8(c.marked));
        const morvane::editor::BracketPair pair = editor->highlighted_brackets();
        // Only matched() is asked here, because an unbalanced bracket may still be reported as the
        // one beside the cursor, just without a partner.
        if (c.bracket < 0) {
            EXPECT_FALSE(pair.matched()) << c.marked;
        } else {
            EXPECT_EQ(pair.bracket, c.bracket) << c.marked;
            EXPECT_EQ(pair.match, c.match) << c.marked;
        }
    }
}

TEST_F(EditorKeys, HighlightFollowsTypingAndIsPainted) {
    set_marked(QStringLiteral("[1, 2|"));
    EXPECT_FALSE(editor->highlighted_brackets().matched());
    // The typed "]" gets index 5 and the cursor ends up after it at 6, so the pair is found
    // through the bracket before the cursor.
    QTest::keyClicks(editor.get(), QStringLiteral("]"));
    EXPECT_EQ(editor->highlighted_brackets().bracket, 5);
    EXPECT_EQ(editor->highlighted_brackets().match, 0);

    // Both brackets carry the box, in either theme's edge colour; the digits do not.
    const QImage image = editor->viewport()->grab().toImage();
    // Looks for the left edge of a box: three columns from the caret's left side, halfway down the
    // line. The colour has to be exactly one of the two edge colours, so the pixels of the text
    // itself do not count.
    auto boxed = [&](int position) {
        QTextCursor at(editor->document());
        at.setPosition(position);
        const QRect caret = editor->cursorRect(at);
        for (int x = caret.left(); x <= caret.left() + 2; ++x) {
            const QColor c = image.pixelColor(x, caret.top() + caret.height() / 2);
            if (c == QColor(0x2A, 0x65, 0xA8) || c == QColor(0x6F, 0xA8, 0xDC)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(boxed(0));
    EXPECT_TRUE(boxed(5));
    EXPECT_FALSE(boxed(1));

    // One step left is not enough: from 6 to 5 the cursor still stands before the "]". At 4 it is
    // between the space and the "2", with no bracket on either side.
    QTest::keyClick(editor.get(), Qt::Key_Left);
    QTest::keyClick(editor.get(), Qt::Key_Left);
    EXPECT_FALSE(editor->highlighted_brackets().matched());
    // A new picture is needed, since the first one was taken while the pair was still highlighted.
    const QImage after = editor->viewport()->grab().toImage();
    QTextCursor first(editor->document());
    first.setPosition(0);
    const QRect caret = editor->cursorRect(first);
    EXPECT_NE(after.pixelColor(caret.left(), caret.top() + caret.height() / 2), QColor(0x2A, 0x65, 0xA8));
}

TEST_F(EditorKeys, ControlMJumpsToThePartnerAndBack) {
    // The cursor lands before the partner whichever side it started from: from 0 it goes to 9,
    // before the "}", and from 10, after the "}", it goes to 0.
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {R"(|{"a": [1]})", R"({"a": [1]|})"},     {R"({"a": [1]}|)", R"(|{"a": [1]})"},
        {R"({"a": |[1]})", R"({"a": [1|]})"},     {"|[\n    1\n]", "[\n    1\n|]"},
        {R"({"a": "|[x]"})", R"({"a": "|[x]"})"},  // no bracket: the cursor stays
        {R"(|{"a": 1)", R"(|{"a": 1)"},            // no partner: the cursor stays
    };
    for (const Case& c : cases) {
        set_marked(QString::fromUtf8(c.before));
        QTest::keyClick(editor.get(), Qt::Key_M, Qt::ControlModifier);
        EXPECT_EQ(marked(), QString::fromUtf8(c.after)) << c.before;
    }
    // Pressed again, it comes back: the cursor stands before the partner.
    set_marked(QStringLiteral("|[[1], [2]]"));
    QTest::keyClick(editor.get(), Qt::Key_M, Qt::ControlModifier);
    // The cursor is now at 9, between the "]" at 8 and the one at 9. The bracket after it wins, so
    // the next press goes back to 0 and not to the inner array's "[" at 6.
    EXPECT_EQ(marked(), QStringLiteral("[[1], [2]|]"));
    QTest::keyClick(editor.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(marked(), QStringLiteral("|[[1], [2]]"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("[[1], [2]]"));  // Ctrl+M types nothing
}

// --- Indentation ---------------------------------------------------------------------------------

TEST_F(EditorKeys, EnterKeepsTheIndentationAndIndentsAfterAnOpeningBracket) {
    // The new line takes over the blanks the current line starts with, and one indent unit more if
    // a bracket before the cursor is still open. After a tab and "[" this gives the tab plus four
    // spaces. What follows the cursor moves down unchanged, so the "}" of "{|}" gets no line of
    // its own.
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"{|", "{\n    |"},
        {"    \"a\": [|", "    \"a\": [\n        |"},
        {"    \"a\": {  |", "    \"a\": {  \n        |"},  // spaces after the bracket
        {"    \"a\": 1,|", "    \"a\": 1,\n    |"},
        {"        1|", "        1\n        |"},
        {"\t\"a\": [|", "\t\"a\": [\n\t    |"},
        {"    \"k\": \"{|\"", "    \"k\": \"{\n    |\""},  // a bracket in a string
        {"{|}", "{\n    |}"},
        {"    |\"a\": 1", "    \n    |\"a\": 1"},
        {"no indent|", "no indent\n|"},
        {"|", "\n|"},
    };
    for (const Case& c : cases) {
        set_marked(QString::fromUtf8(c.before));
        // Started anew after each text is set, so the count below covers the Enter key alone.
        record_changes();
        QTest::keyClick(editor.get(), Qt::Key_Return);
        EXPECT_EQ(marked(), QString::fromUtf8(c.after)) << c.before;
        // One change, so one step to undo.
        ASSERT_EQ(changes().size(), 1u) << c.before;
        // Enter only adds: blanks already in front of the cursor, such as the two after "{", stay
        // on the old line.
        EXPECT_TRUE(changes()[0].removed.isEmpty());
    }
    // The keypad's Enter does the same; a selection is replaced.
    set_marked(QStringLiteral("    [|"));
    QTest::keyClick(editor.get(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(marked(), QStringLiteral("    [\n        |"));
    editor->setPlainText(QStringLiteral("    [1, 2]"));
    QTextCursor selection = editor->textCursor();
    // Positions 5 to 9 hold "1, 2". The indentation follows from what stands before the selection,
    // "    [", whose open bracket turns four spaces into eight.
    selection.setPosition(5);
    selection.setPosition(9, QTextCursor::KeepAnchor);
    editor->setTextCursor(selection);
    record_changes();
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_EQ(marked(), QStringLiteral("    [\n        |]"));
    // Removing the selection and inserting the line break must arrive as one change, or a single
    // undo would bring back only half of it.
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].removed, QStringLiteral("1, 2"));
    EXPECT_EQ(changes()[0].added, QStringLiteral("\n        "));
}

TEST_F(EditorKeys, TheIndentUnitDecidesTheLevel) {
    // With a unit of two spaces, the line indented by 2 that opens an object is followed by one
    // indented by 4.
    editor->indent_unit = QStringLiteral("  ");
    set_marked(QStringLiteral("  \"a\": {|"));
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_EQ(marked(), QStringLiteral("  \"a\": {\n    |"));
    // The second Enter keeps the 4 spaces on both blank lines. The "}" then takes one unit off the
    // last of them, leaving 2, and Tab adds a unit at the cursor.
    QTest::keyClick(editor.get(), Qt::Key_Return);
    QTest::keyClicks(editor.get(), QStringLiteral("}"));
    EXPECT_EQ(marked(), QStringLiteral("  \"a\": {\n    \n  }|"));
    QTest::keyClick(editor.get(), Qt::Key_Tab);
    EXPECT_EQ(marked(), QStringLiteral("  \"a\": {\n    \n  }  |"));
}

TEST_F(EditorKeys, AClosingBracketOnABlankLineOutdents) {
    // Only the blanks before the cursor count, and at most one level goes: 8 spaces become 4, 2
    // become none, and of two tabs one is left. Any other character before the cursor turns
    // outdenting off. The bracket needs no partner and need not be of the kind that is open.
    struct Case {
        const char* before;
        const char* typed;
        const char* after;
        bool outdents;
    };
    const Case cases[] = {
        {"{\n        |", "}", "{\n    }|", true},
        {"[\n    |", "]", "[\n]|", true},
        {"[\n  |", "]", "[\n]|", true},  // less than a level: what there is
        {"[\n\t\t|", "]", "[\n\t]|", true},
        {"[\n      |  ", "]", "[\n  ]|  ", true},  // blank up to the cursor
        {"[\n    1|", "]", "[\n    1]|", false},
        {"[\n  x  |", "}", "[\n  x  }|", false},
        {"|", "}", "}|", false},
    };
    for (const Case& c : cases) {
        set_marked(QString::fromUtf8(c.before));
        record_changes();
        QTest::keyClicks(editor.get(), QString::fromUtf8(c.typed));
        EXPECT_EQ(marked(), QString::fromUtf8(c.after)) << c.before;
        // Outdenting and typing are one change: the blanks are what it removes and the bracket
        // alone is what it adds. Without blanks to remove, `removed` is empty.
        ASSERT_EQ(changes().size(), 1u) << c.before;
        EXPECT_EQ(changes()[0].added, QString::fromUtf8(c.typed));
        EXPECT_EQ(!changes()[0].removed.isEmpty(), c.outdents) << c.before;
    }
}

TEST_F(EditorKeys, AReadOnlyEditorTakesNoIndentation) {
    set_marked(QStringLiteral("{|"));
    // Read-only blocks the widget's own typing but not edits made through a text cursor, so the
    // keys with special handling, Enter and the closing brackets, are the ones to try.
    editor->setReadOnly(true);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    QTest::keyClicks(editor.get(), QStringLiteral("}"));
    EXPECT_EQ(marked(), QStringLiteral("{|"));
}

// --- Going to the error --------------------------------------------------------------------------

TEST_F(EditorKeys, F8AndAClickOnTheMessageGoToTheError) {
    // Positions count UTF-16 units, as the text cursor does, not UTF-8 bytes. In the last case the
    // three characters in the string take 8 bytes but 4 units, so the "?" is at 9, where a byte
    // count would say 13.
    struct Case {
        QString text;
        int position;  // where the reader stops, in code units
    };
    const Case cases[] = {
        {QStringLiteral("[1, 2, x]"), 7},
        {QStringLiteral("{\"a\" 1}"), 5},
        {QStringLiteral("{\n    \"a\": 1,\n    \"b\": ?\n}"), 23},
        {QStringLiteral("\n\n  [1, ?]"), 8},                  // trimmed lines before the value
        {QString::fromUtf8("[\"\xF0\x9F\x98\x80\", ?]"), 7},  // a character of two code units
        {QString::fromUtf8("[\"\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9\", ?]"), 9},
    };
    QWidget other;
    for (const bool by_click : {false, true}) {
        for (const Case& c : cases) {
            editor->setPlainText(c.text);
            // No expected position is 0, so a cursor that did not move fails the check. Focus is
            // dropped as well, so that finding it on the editor afterwards means the jump put it
            // there.
            move_cursor_to(0);
            editor->clearFocus();
            if (by_click) {
                QTest::mouseClick(editor->json_status_text, Qt::LeftButton);
            } else {
                QTest::keyClick(editor.get(), Qt::Key_F8);
            }
            EXPECT_EQ(editor->textCursor().position(), c.position) << c.text.toStdString();
            // The window's focus widget is compared rather than hasFocus(), which would also
            // depend on the window being the active one.
            EXPECT_EQ(editor->window()->focusWidget(), editor.get());
            // The message names the same place.
            EXPECT_TRUE(editor->json_status_text->text().contains(
                QStringLiteral("line %1 ").arg(editor->textCursor().blockNumber() + 1)))
                << editor->json_status_text->text().toStdString();
        }
    }
    // A text that reads, or none at all: nothing moves.
    for (const QString& fine : {QStringLiteral("[1, 2]"), QString()}) {
        editor->setPlainText(fine);
        // Starts at 1 where the text allows it, so that a jump to the start would show. The empty
        // text has position 0 alone.
        move_cursor_to(1 < fine.size() ? 1 : 0);
        const int before = editor->textCursor().position();
        QTest::keyClick(editor.get(), Qt::Key_F8);
        QTest::mouseClick(editor->json_status_text, Qt::LeftButton);
        EXPECT_EQ(editor->textCursor().position(), before);
        EXPECT_FALSE(editor->go_to_error());
    }
}

TEST_F(EditorKeys, GoingToAnErrorInAFoldOpensIt) {
    editor->setPlainText(QString(kNested).replace(QStringLiteral("null"), QStringLiteral("nul")));
    editor->fold_all();
    // Makes sure the error really is hidden first, or the checks below would pass without any fold
    // having been opened.
    ASSERT_FALSE(editor->document()->findBlockByNumber(9).isVisible());
    ASSERT_TRUE(editor->go_to_error());
    EXPECT_EQ(editor->textCursor().blockNumber(), 9);
    // The line is visible only if both the inner and the outer fold around it were opened.
    EXPECT_TRUE(editor->textCursor().block().isVisible());
}

// --- Folding -------------------------------------------------------------------------------------

TEST(CodeFoldingRanges, FromTheTextsBrackets) {
    // A range names the line of the opening bracket and that of its partner. Both stay visible and
    // the lines strictly between are hidden, so a range needs at least one line in between: {2, 7}
    // hides 3 to 6. A line starts at most one range, and the ranges are ordered by first line.
    struct Case {
        QString text;
        std::vector<FoldRange> ranges;
    };
    const Case cases[] = {
        {kNested, {{0, 11}, {2, 7}, {4, 6}, {8, 10}}},
        {QStringLiteral("{\n}"), {}},                        // nothing between to hide
        {QStringLiteral("[1, [2,\n3],\n4]"), {{0, 2}}},      // the inner array has no line between
        {QStringLiteral("[{\n  \"a\": 1\n}\n]"), {{0, 3}}},  // the line's first bracket decides
        {QStringLiteral("{\n  \"{\": \"[\",\n  \"b\": 1\n}"), {{0, 3}}},  // brackets in strings
        {QStringLiteral("{\n  \"a\": [\n    1\n"), {}},                   // never closed
        {QStringLiteral("[1, 2]"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(morvane::editor::fold_ranges(c.text), c.ranges) << c.text.toStdString();
    }
    // The result is the first bracket still open, not the last: "[" at 9 and "{" at 10 are both
    // open here, and 9 is returned. In the next text the "[" at 9 is closed again, so the "{" at
    // 14 is the first one left.
    EXPECT_EQ(morvane::editor::unclosed_opener(u"    \"a\": [{"), 9);
    EXPECT_EQ(morvane::editor::unclosed_opener(u"    \"a\": [1], {"), 14);
    EXPECT_EQ(morvane::editor::unclosed_opener(u"    \"a\": \"[\""), -1);
    EXPECT_EQ(morvane::editor::unclosed_opener(u"    ]"), -1);
}

TEST_F(EditorKeys, ClickingAMarkerFoldsAndUnfoldsWithoutTouchingTheText) {
    editor->setPlainText(kNested);
    // The modified flag, change list, signal count, undo steps and height are all taken after the
    // text is set, so that any difference at the end comes from folding.
    editor->document()->setModified(false);
    record_changes();
    QSignalSpy text_changes(editor.get(), &QPlainTextEdit::textChanged);
    const int undo_steps = editor->document()->availableUndoSteps();
    const int height = editor->document()->documentLayout()->documentSize().toSize().height();

    struct Step {
        int line;
        const char* shown;
    };
    // The clicks build on each other, so each picture shows the state left by all the steps up to
    // it.
    const Step steps[] = {
        {2, "yyy....yyyyy"},  // lines 3..6 hidden
        {8, "yyy....yy.yy"},  // and line 9
        {2, "yyyyyyyyy.yy"},  // line 2 open again, line 9 still folded
        {8, "yyyyyyyyyyyy"},
    };
    for (const Step& s : steps) {
        click_marker(s.line);
        EXPECT_EQ(shown_lines(), s.shown) << "after a click on line " << s.line;
    }
    click_marker(0);
    EXPECT_EQ(shown_lines(), "y..........y");
    // Hidden lines must take no room in the layout, or the document would stay as tall as before.
    EXPECT_LT(editor->document()->documentLayout()->documentSize().toSize().height(), height);
    click_marker(0);
    EXPECT_EQ(shown_lines(), "yyyyyyyyyyyy");

    // Lines with nothing to fold take no click.
    click_marker(3);
    click_marker(5);
    EXPECT_EQ(shown_lines(), "yyyyyyyyyyyy");

    // Folding changes which lines are visible and nothing else: no edit, no undo step, no modified
    // flag and no textChanged signal.
    EXPECT_EQ(editor->toPlainText(), kNested);
    EXPECT_FALSE(editor->document()->isModified());
    EXPECT_EQ(editor->document()->availableUndoSteps(), undo_steps);
    EXPECT_TRUE(changes().empty());
    EXPECT_EQ(text_changes.count(), 0);
}

TEST_F(EditorKeys, FoldAllAndUnfoldAll) {
    editor->setPlainText(kNested);
    editor->document()->setModified(false);
    record_changes();
    move_cursor_to(static_cast<int>(kNested.indexOf(QStringLiteral("null"))));
    editor->fold_all();
    EXPECT_EQ(shown_lines(), "y..........y");
    // Folds hidden inside the outer one are listed as well, since each keeps its own state.
    EXPECT_EQ(editor->folding->folds(), (std::vector<FoldRange>{{0, 11}, {2, 7}, {4, 6}, {8, 10}}));
    // The cursor left the hidden lines for the line of the fold around it.
    EXPECT_EQ(editor->textCursor().blockNumber(), 0);
    // Unfolding the outer fold shows the folded lines inside it as folded.
    click_marker(0);
    EXPECT_EQ(shown_lines(), "yyy....yy.yy");
    editor->unfold_all();
    EXPECT_EQ(shown_lines(), "yyyyyyyyyyyy");
    EXPECT_TRUE(editor->folding->folds().empty());
    EXPECT_EQ(editor->toPlainText(), kNested);
    EXPECT_FALSE(editor->document()->isModified());
    EXPECT_TRUE(changes().empty());
}

TEST_F(EditorKeys, EditsOpenTheFoldsTheyTouchAndMoveTheOthers) {
    struct Case {
        const char* name;
        std::function<void(CodeEditor*)> edit;
        const char* shown;  // after folding lines 2 and 8 and then editing
        std::vector<FoldRange> folds;
    };
    // Moves the editor's own cursor and sends real keys, so the folds see a cursor move as well as
    // the change of text.
    auto type_at = [](int position, const QString& text) {
        return [position, text](CodeEditor* e) {
            QTextCursor c(e->document());
            c.setPosition(position);
            e->setTextCursor(c);
            QTest::keyClicks(e, text);
        };
    };
    const int line2_end = static_cast<int>(kNested.indexOf(QStringLiteral("[\n")) + 1);
    const int on_line1 = static_cast<int>(kNested.indexOf(QStringLiteral("name")));
    // Writes through a separate cursor and does not place the editor's own, so the folds have to
    // follow from the change of the document.
    auto insert_at = [](int position, const QString& text) {
        return [position, text](CodeEditor* e) {
            QTextCursor c(e->document());
            c.setPosition(position);
            c.insertText(text);
        };
    };
    const Case cases[] = {
        {"typing on a fold's line keeps it",
         type_at(line2_end, QStringLiteral(" ")),
         "yyy....yy.yy",
         {{2, 7}, {8, 10}}},
        {"typing on a fold's last line keeps it",
         type_at(static_cast<int>(kNested.indexOf(QStringLiteral("    ],"))), QStringLiteral(" ")),
         "yyy....yy.yy",
         {{2, 7}, {8, 10}}},
        {"removing a fold's opening bracket opens it",
         [line2_end](CodeEditor* e) {
             QTextCursor c(e->document());
             c.setPosition(line2_end);
             c.deletePreviousChar();
         },
         "yyyyyyyyy.yy",
         {{8, 10}}},
        {"a line break on a fold's line opens it",
         insert_at(line2_end, QStringLiteral("\n")),
         "yyyyyyyyyy.yy",
         {{9, 11}}},
        {"a line break before the folds moves them",
         insert_at(1, QStringLiteral("\n")),
         "yyyy....yy.yy",
         {{3, 8}, {9, 11}}},
        {"typing after them leaves them",
         type_at(static_cast<int>(kNested.size()), QStringLiteral(" ")),
         "yyy....yy.yy",
         {{2, 7}, {8, 10}}},
        {"typing on a line before them",
         type_at(on_line1, QStringLiteral("x")),
         "yyy....yy.yy",
         {{2, 7}, {8, 10}}},
        {"an edit inside hidden lines opens their fold",
         [](CodeEditor* e) {
             QTextCursor c(e->document()->findBlockByNumber(9));
             c.insertText(QStringLiteral("\n"));
         },
         "yyy....yyyyyy",
         {{2, 7}}},
        {"a new text opens everything",
         [](CodeEditor* e) { e->setPlainText(QString(kNested).replace(u'1', u'2')); },
         "yyyyyyyyyyyy",
         {}},
        {"a cursor put in hidden lines opens their fold",
         [](CodeEditor* e) {
             QTextCursor c(e->document()->findBlockByNumber(4));
             e->setTextCursor(c);
         },
         "yyyyyyyyy.yy",
         {{8, 10}}},
        {"a removal across a fold",
         [](CodeEditor* e) {
             QTextCursor c(e->document()->findBlockByNumber(1));
             c.movePosition(QTextCursor::EndOfBlock);
             c.setPosition(e->document()->findBlockByNumber(3).position() + 2, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         },
         "yyyyyyy.yy",
         {{6, 8}}},
    };
    for (const Case& c : cases) {
        // Setting the text again opens all folds, so each case starts from the same two. The fatal
        // checks stop the test if either cannot be made.
        editor->setPlainText(kNested);
        ASSERT_TRUE(editor->folding->fold(2));
        ASSERT_TRUE(editor->folding->fold(8));
        c.edit(editor.get());
        EXPECT_EQ(shown_lines(), c.shown) << c.name;
        EXPECT_EQ(editor->folding->folds(), c.folds) << c.name;
        // Every hidden line lies inside a fold still folded.
        int line = 0;
        // Checks visibility against the folds themselves, apart from the expected pictures: a line
        // is hidden exactly when some fold has it strictly between its first and last line. This
        // catches lines left hidden with no marker to open them.
        for (const bool shown : visibility()) {
            bool inside = false;
            for (const FoldRange& f : editor->folding->folds()) {
                inside = inside || (f.first < line && line < f.last);
            }
            EXPECT_EQ(shown, !inside) << c.name << ", line " << line;
            ++line;
        }
    }
}

TEST_F(EditorKeys, CopyingAcrossAFoldTakesTheHiddenLines) {
    editor->setPlainText(kNested);
    editor->folding->fold(2);
    // Hidden lines remain part of the document, so a selection running across the fold includes
    // them.
    editor->selectAll();
    editor->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), kNested);
}

TEST_F(EditorKeys, TheGutterPaintsAMarkerOnEachLineThatOpens) {
    editor->setPlainText(kNested);
    // Counts the pixels in the marker columns 12 to 19, over the line's height, that differ from
    // the gutter's background. Zero means that nothing was painted there, so the line numbers have
    // to stay out of these columns too.
    auto marker_pixels = [&](int line) {
        const QImage image = editor->line_number_area->grab().toImage();
        const QTextBlock block = editor->document()->findBlockByNumber(line);
        const QRectF g = editor->blockBoundingGeometryPublic(block).translated(editor->contentOffsetPublic());
        int count = 0;
        for (int y = static_cast<int>(g.top()); y < static_cast<int>(g.bottom()); ++y) {
            for (int x = 12; x < 20; ++x) {
                // The comparison adds 1 for each differing pixel and 0 for the others.
                count += image.pixelColor(x, y) != editor->line_number_area->bg_color;
            }
        }
        return count;
    };
    // These are the first lines of the four ranges fold_ranges() finds in this text.
    for (const int line : {0, 2, 4, 8}) {
        EXPECT_GT(marker_pixels(line), 0) << line;
    }
    for (const int line : {1, 3, 5, 6, 7, 9, 10, 11}) {
        EXPECT_EQ(marker_pixels(line), 0) << line;
    }
}

}  // namespace

}  // namespace morvane
