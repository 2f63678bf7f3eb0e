// The editor's text as typed is kept in step with every change of its document, however the change
// is made: typing, removing, edit blocks of several changes, undo and redo, whole replacements.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>

#include "editor/code_editor.h"

namespace morvane {

namespace {

// Unlike toPlainText(), toRawText() leaves U+00A0 and U+2028 as they were typed, so the expected
// text differs from the raw one in the paragraph separators alone, which become "\n".
QString raw_text(const CodeEditor& editor) {
    QString text = editor.document()->toRawText();
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

QString random_piece(QRandomGenerator& rng) {
    // The no-break space and U+2028 are the characters toPlainText() would alter, "\n" starts a
    // new block, and the high surrogate gets its low half below, so a piece never holds half a
    // pair.
    static const char16_t units[] = {u'a', u'{', u'"', u'\n', u' ', 0x00a0, 0x2028, 0x00e9, 0xD83D};
    QString piece;
    // bounded(6u) gives 0 to 5 characters, so an empty piece, which changes nothing, is among the
    // cases.
    for (unsigned i = 0, n = rng.bounded(6u); i < n; ++i) {
        const char16_t c = units[rng.bounded(9u)];
        piece.append(QChar(c));
        if (c == 0xD83D) {
            piece.append(QChar(0xDE00));  // a whole pair
        }
    }
    return piece;
}

TEST(DocumentText, FollowsEveryKindOfChange) {
    CodeEditor editor;
    // Fixed seeds make each run repeat the same steps, so the seed and step in a failure message
    // are enough to replay it.
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator rng(seed);
        editor.setPlainText(QStringLiteral("{\n    \"a\": [1, 2],\n    \"b\": \"x\"\n}"));
        ASSERT_EQ(editor.document_text(), raw_text(editor));
        for (int step = 0; step < 60; ++step) {
            QTextCursor cursor(editor.document());
            // characterCount() includes the final block's separator, so an empty document counts 1
            // and `end` is 0. `at` may be any position from 0 to `end`, both included.
            const int end = editor.document()->characterCount() - 1;
            const int at = static_cast<int>(rng.bounded(static_cast<quint32>(end + 1)));
            switch (rng.bounded(7u)) {
                case 0:
                case 1:
                    cursor.setPosition(at);
                    cursor.insertText(random_piece(rng));
                    break;
                case 2: {
                    cursor.setPosition(at);
                    // The selection is 0 to 7 positions long and is cut at `end`, because the
                    // cursor refuses a position past the end of the document.
                    cursor.setPosition(std::min(end, at + static_cast<int>(rng.bounded(8u))),
                                       QTextCursor::KeepAnchor);
                    cursor.removeSelectedText();
                    break;
                }
                case 3:
                    // Several changes reported as one.
                    cursor.beginEditBlock();
                    // The insertions at a random place and at the start and the removal at the end
                    // lie far apart, so the single report has to cover everything between them.
                    cursor.setPosition(at);
                    cursor.insertText(random_piece(rng));
                    cursor.movePosition(QTextCursor::Start);
                    cursor.insertText(random_piece(rng));
                    cursor.movePosition(QTextCursor::End);
                    cursor.deletePreviousChar();
                    cursor.endEditBlock();
                    break;
                case 4:
                    editor.undo();
                    break;
                case 5:
                    editor.redo();
                    break;
                default:
                    // The last of the seven outcomes replaces the whole text one time in four and
                    // otherwise appends a line break.
                    if (rng.bounded(4u) == 0) {
                        editor.setPlainText(random_piece(rng) + QStringLiteral("[1]"));
                    } else {
                        cursor.movePosition(QTextCursor::End);
                        cursor.insertText(QStringLiteral("\n"));
                    }
                    break;
            }
            // Checked after every step and fatal, so the failure names the change that broke the
            // match rather than a later one built on it.
            ASSERT_EQ(editor.document_text(), raw_text(editor)) << "seed " << seed << " step " << step;
        }
    }
}

TEST(DocumentText, ValidationAnswersForTheTextItChecked) {
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("[1]"));
    EXPECT_TRUE(editor.text_reads_as_json(editor.document_text()));
    QTextCursor cursor(editor.document());
    cursor.movePosition(QTextCursor::End);
    // The text goes from valid to invalid and back, so an answer kept from before either edit
    // would be wrong at the next check.
    cursor.insertText(QStringLiteral(","));
    EXPECT_FALSE(editor.text_reads_as_json(editor.document_text()));
    cursor.deletePreviousChar();
    EXPECT_TRUE(editor.text_reads_as_json(editor.document_text()));
    // A text other than the editor's is read for itself.
    EXPECT_FALSE(editor.text_reads_as_json(QStringLiteral("[1")));
    EXPECT_TRUE(editor.text_reads_as_json(QStringLiteral("{}")));
}

TEST(DocumentText, ValidatedValueIsHandedOverOnceAndOnlyForAReadableText) {
    CodeEditor editor;
    EXPECT_FALSE(editor.take_validated_value().has_value());  // not kept unless asked
    editor.setPlainText(QStringLiteral("[1]"));
    EXPECT_FALSE(editor.take_validated_value().has_value());
    editor.set_keeps_validated_value(true);
    // The value is there for a text set after keeping was switched on; the same switch does
    // nothing above, where it was still off when "[1]" was set.
    editor.setPlainText(QStringLiteral("{\"a\": [1, 2.5]}"));
    const auto value = editor.take_validated_value();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, *read_json_text(QStringLiteral("{\"a\": [1, 2.5]}")).value);
    // Taking the value empties it, so a second call finds nothing although the text has not
    // changed.
    EXPECT_FALSE(editor.take_validated_value().has_value());
    // Valid once trimmed, but not as it stands (a no-break space before it): no value.
    editor.setPlainText(QString(QChar(0x00a0)) + QStringLiteral("[1]"));
    EXPECT_FALSE(editor.take_validated_value().has_value());
    editor.setPlainText(QStringLiteral("[1"));
    EXPECT_FALSE(editor.take_validated_value().has_value());
}

}  // namespace

}  // namespace morvane
