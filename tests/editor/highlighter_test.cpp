// The JSON highlighter: colours read back from real QTextDocument lines, theme recolouring, and the
// line scanner proven equal to the four regular expressions it replaces.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <random>
#include <vector>

#include "editor/code_editor.h"
#include "editor/highlight_scanner.h"
#include "editor/json_syntax_highlighter.h"

namespace morvane {

using morvane::editor::classify_line;
using morvane::editor::classify_line_with_patterns;
using morvane::editor::HighlightClass;

namespace {

// One letter per UTF-16 unit of a block: K key, S string, N number, B bracket, W true/false/null,
// '.' uncoloured; '?' for a colour that belongs to no format.
QString colour_codes(const QTextBlock& block, bool light) {
    const QString text = block.text();
    QString codes(text.size(), u'.');
    const auto colour_code = [light](const QColor& c) -> QChar {
        const QString name = c.name();
        if (name == (light ? "#0451a5" : "#87cefa"))
            return u'K';
        if (name == (light ? "#a31515" : "#ffa07a"))
            return u'S';
        if (name == (light ? "#098658" : "#98fb98"))
            return u'N';
        if (name == (light ? "#000000" : "#ffffff"))
            return u'B';
        if (name == (light ? "#0000ff" : "#add8e6"))
            return u'W';
        return u'?';
    };
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        const QChar code = colour_code(range.format.foreground().color());
        for (int i = range.start; i < range.start + range.length; ++i) {
            codes[i] = code;
        }
    }
    return codes;
}

QString classes_to_codes(const std::vector<HighlightClass>& classes) {
    static const char letters[] = ".KSNBW";
    QString codes;
    for (HighlightClass c : classes) {
        codes += QLatin1Char(letters[static_cast<int>(c)]);
    }
    return codes;
}

// A document laid out as in a plain-text editor. Without a layout a document reports no content
// changes, and nothing would be highlighted.
void lay_out_as_plain_text(QTextDocument* document) {
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
}

class Highlighter : public ::testing::Test {
protected:
    Highlighter() { lay_out_as_plain_text(&document); }

    // Highlights `text` (one or more lines) and returns the codes of each line.
    QStringList highlight(const QString& text, bool light = true) {
        document.setPlainText(QString());
        highlighter = std::make_unique<JsonSyntaxHighlighter>(&document, light);
        document.setPlainText(text);
        QStringList lines;
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
            lines << colour_codes(b, light);
        }
        return lines;
    }

    QTextDocument document;
    std::unique_ptr<JsonSyntaxHighlighter> highlighter;
};

TEST_F(Highlighter, ColoursOfOneLine) {
    const std::vector<std::pair<QString, QString>> cases = {
        // key and value; spaces before the colon do not matter
        {R"("name": "value")", "KKKKKK..SSSSSSS"},
        {R"("name"   :"value")", "KKKKKK....SSSSSSS"},
        {"\"name\"\t: 1", "KKKKKK...N"},
        // a string followed by a comma or ending the line
        {R"(    "a", "b")", "....SSS..SSS"},
        // numbers inside strings only at a word boundary
        {R"("abc 123")", "SSSSSNNNS"},
        {R"("abc123")", "SSSSSSSS"},
        // brackets and words inside strings
        {R"("a[b")", "SSBSS"},
        {R"("is true")", "SSSSWWWWS"},
        {R"("trueish")", "SSSSSSSSS"},
        {"true, false, null, trueish, nullx, _null", "WWWW..WWWWW..WWWW" + QString(23, u'.')},
        // minus sign: only after a word character
        {R"("v": -5)", "KKK...N"},
        {"[-5, x-5]", "B.N...NNB"},
        {"-1", ".N"},
        // exponent notation: only a leading part
        {"1.5e10", "NN...."},
        {"[1.5e10]", "BNN....B"},
        {"1E5", "..."},
        {"1.5 2. 3.x 4.25,", "NNN.N..NN..NNNN."},
        {"12ab 3", ".....N"},
        // escapes
        {R"("a\"b": 1)", "KKKKKK..N"},
        {R"("a\\" : 1)", "KKKKK...N"},
        {R"("unterminated)", "............."},
        {R"("one" "two)", "SSSSS....."},
        // a key is decided by the first non-space character after the string
        {R"({"k" : {"x": [1]}})", "BKKK...BKKK..BNBBB"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(highlight(text).value(0), expected) << text.toStdString();
    }
}

TEST_F(Highlighter, UnicodeDigitsLettersAndAstralCharacters) {
    const std::vector<std::pair<QString, QString>> cases = {
        // Arabic-Indic and fullwidth digits are decimal digits
        {QStringLiteral("[\u0661\u0662, \uff15]"), "BNN..NB"},
        // a Cyrillic letter before the digits: no boundary
        {QStringLiteral("\u0436123 -7"), "......N"},
        {QStringLiteral("\u0436-7"), ".NN"},
        // a superscript two is a word character but not a decimal digit
        {QStringLiteral("1\u00b2 \u00b2"), "...."},
        // a key after an emoji (two UTF-16 units): positions stay exact
        {QStringLiteral("\"\U0001F600\": 1"), "KKKK..N"},
        {QStringLiteral("\U0001F600 true"), "...WWWW"},
        // a mathematical digit above U+FFFF is a digit of two units
        {QStringLiteral("[\U0001D7CF]"), "BNNB"},
        // a letter above U+FFFF is a word character
        {QStringLiteral("\U00010400true"), "......"},
        // a no-break space before the colon still makes a key
        {QStringLiteral("\"k\"\u00a0: 0"), "KKK...N"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(highlight(text).value(0), expected) << text.toStdString();
    }
}

TEST_F(Highlighter, EachLineIsColouredOnItsOwn) {
    // A key split over two lines: neither half is a string.
    const QStringList lines = highlight(QStringLiteral("{\"na\nme\": 1}\n\"x\""));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "B...");
    EXPECT_EQ(lines[1], ".....NB");
    EXPECT_EQ(lines[2], "SSS");
    EXPECT_EQ(document.begin().userState(), -1);
}

TEST_F(Highlighter, BothColourSets) {
    for (bool light : {true, false}) {
        EXPECT_EQ(highlight(R"({"k": ["s", 1, true]})", light).value(0), "BKKK..BSSS..N..WWWWBB") << light;
        EXPECT_EQ(highlighter->is_light_theme, light);
    }
    highlighter = std::make_unique<JsonSyntaxHighlighter>(&document);
    EXPECT_FALSE(highlighter->is_light_theme);  // dark unless told otherwise
    EXPECT_EQ(highlighter->key_format.foreground().color(), QColor("#87cefa"));
    // Foreground only: no weight, italics or background.
    EXPECT_FALSE(highlighter->key_format.hasProperty(QTextFormat::FontWeight));
    EXPECT_FALSE(highlighter->key_format.hasProperty(QTextFormat::BackgroundBrush));
}

TEST_F(Highlighter, EditsRecolourTheChangedLine) {
    highlight(QStringLiteral("[\n1\n]"));
    QTextCursor cursor(document.findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(", \"k\": null"));
    EXPECT_EQ(colour_codes(document.findBlockByNumber(1), true), "N..KKK..WWWW");
}

TEST_F(Highlighter, PaletteChangeRecoloursEveryLine) {
    const QPalette original = QApplication::palette();
    highlight(QStringLiteral("{\n    \"k\": 1\n}"), /*light=*/true);
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(dark);
    const bool became_dark = !highlighter->is_light_theme;
    const QString line = colour_codes(document.findBlockByNumber(1), /*light=*/false);
    QApplication::setPalette(original);
    EXPECT_TRUE(became_dark);
    EXPECT_EQ(line, "....KKK..N");
    // Back to the light window colour: the light set returns.
    EXPECT_TRUE(highlighter->is_light_theme);
    EXPECT_EQ(colour_codes(document.findBlockByNumber(1), true), "....KKK..N");
}

std::vector<HighlightClass> by_patterns(const QString& line);

// --- long documents in an editor: lines are coloured as they come on screen ---------------------

class LongDocument : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<CodeEditor>();
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->resize(400, 300);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        highlighter = new JsonSyntaxHighlighter(editor->document(), true);
        QStringList lines{"["};
        for (int i = 0; i < 3000; ++i) {
            lines << QStringLiteral("    {\"id\": %1, \"name\": \"item %1\", \"ok\": true, \"x\": -1.5e3},")
                         .arg(i);
        }
        lines << "    null"
              << "]";
        text = lines.join(u'\n');
        editor->setPlainText(text);
        editor->viewport()->repaint();
    }

    // Scrolls so that `line` (from 0) is at the top of the viewport, and paints.
    void show_line(int line) {
        editor->verticalScrollBar()->setValue(line);
        editor->viewport()->repaint();
    }
    QString codes(int line, bool light = true) {
        return colour_codes(editor->document()->findBlockByNumber(line), light);
    }
    QString expected(int line) {
        return classes_to_codes(by_patterns(editor->document()->findBlockByNumber(line).text()));
    }

    std::unique_ptr<CodeEditor> editor;
    JsonSyntaxHighlighter* highlighter = nullptr;  // owned by the document
    QString text;
};

TEST_F(LongDocument, LinesOnScreenAreColouredAndTheRestWhenShown) {
    ASSERT_GT(editor->blockCount(), JsonSyntaxHighlighter::kEagerLineLimit);
    for (int line : {0, 1, 5}) {
        EXPECT_EQ(codes(line), expected(line)) << line;
    }
    // Far below the screen nothing has been done yet.
    EXPECT_TRUE(editor->document()->findBlockByNumber(2500).layout()->formats().isEmpty());
    // The last line of the change is coloured with it.
    EXPECT_EQ(codes(editor->blockCount() - 1), "B");

    show_line(2495);
    for (int line = 2495; line < 2505; ++line) {
        EXPECT_EQ(codes(line), expected(line)) << line;
    }
}

TEST_F(LongDocument, ScrollingThroughGivesEveryLineItsColours) {
    for (int top = 0; top < editor->blockCount(); top += 10) {
        show_line(top);
    }
    int wrong = 0;
    for (int line = 0; line < editor->blockCount(); ++line) {
        if (codes(line) != expected(line) && ++wrong <= 3) {
            ADD_FAILURE() << "line " << line;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(LongDocument, SmallEditsAreColouredAtOnceEvenOffScreen) {
    QTextCursor cursor(editor->document()->findBlockByNumber(2000));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(" [7]"));
    EXPECT_EQ(codes(2000), expected(2000));
    EXPECT_TRUE(codes(2000).endsWith(QStringLiteral(".BNB")));
}

TEST_F(LongDocument, ThemeChangeRecoloursWithoutATextChange) {
    int text_changes = 0;
    QObject::connect(editor.get(), &QPlainTextEdit::textChanged, [&] { ++text_changes; });
    highlighter->is_light_theme = false;
    highlighter->create_formats();
    highlighter->rehighlight_document();
    editor->viewport()->repaint();
    EXPECT_EQ(codes(1, false), expected(1));
    show_line(1500);
    EXPECT_EQ(codes(1502, false), expected(1502));
    EXPECT_EQ(text_changes, 0);
    EXPECT_EQ(editor->toPlainText(), text);
}

// --- the scanner against the four patterns -------------------------------------------------------

std::vector<HighlightClass> by_scanner(const QString& line) {
    std::vector<HighlightClass> out(line.size());
    classify_line(line, out.data());
    return out;
}

std::vector<HighlightClass> by_patterns(const QString& line) {
    std::vector<HighlightClass> out(line.size());
    classify_line_with_patterns(line, out.data());
    return out;
}

std::string describe(const QString& line) {
    std::string s;
    for (QChar c : line) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X ", c.unicode());
        s += buf;
    }
    return s;
}

// Every line of up to five characters over an alphabet that exercises each rule's corners.
TEST(HighlightScanner, EqualsThePatternsOnEveryShortLine) {
    const QStringList alphabet = {
        "\"", "\\", ":", " ",
        "-",  ".",  "1", QStringLiteral("\u0663"),
        "a",  "t",  "[", QStringLiteral("\U0001D7CF"),
        "\n",
    };
    int mismatches = 0;
    long lines = 0;
    std::vector<int> index;
    for (int length = 0; length <= 5; ++length) {
        index.assign(length, 0);
        for (;;) {
            QString line;
            for (int k : index) {
                line += alphabet[k];
            }
            ++lines;
            if (by_scanner(line) != by_patterns(line) && ++mismatches <= 5) {
                ADD_FAILURE() << describe(line) << "\n scanner  "
                              << classes_to_codes(by_scanner(line)).toStdString() << "\n patterns "
                              << classes_to_codes(by_patterns(line)).toStdString();
            }
            int p = length - 1;
            while (p >= 0 && ++index[p] == alphabet.size()) {
                index[p--] = 0;
            }
            if (p < 0) {
                break;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << lines << " lines";
    EXPECT_GT(lines, 400000);
}

// Random lines of JSON-like tokens and awkward characters: other scripts' digits and letters,
// numbers that are not decimal digits, characters above U+FFFF, all kinds of spaces, escapes,
// unbalanced quotes and unpaired surrogates.
TEST(HighlightScanner, EqualsThePatternsOnRandomLines) {
    const QStringList tokens = {
        "\"",
        "\"",
        "\\",
        "\\\"",
        "\\\\",
        ":",
        ":",
        " ",
        "  ",
        "\t",
        QStringLiteral("\u00a0"),
        QStringLiteral("\u2028"),
        QStringLiteral("\u3000"),
        QStringLiteral("\u0085"),
        "\r",
        "-",
        "-",
        ".",
        "0",
        "1",
        "9",
        "42",
        "3.14",
        "1e5",
        "1.5e10",
        "-7",
        "e",
        "E",
        "+",
        QStringLiteral("\u0663"),
        QStringLiteral("\uff15"),
        QStringLiteral("\u0966"),
        QStringLiteral("\U0001D7CF"),
        QStringLiteral("\U000104A3"),
        "a",
        "_",
        "x",
        QStringLiteral("\u00e9"),
        QStringLiteral("\u0416"),
        QStringLiteral("\u4e2d"),
        QStringLiteral("\U00010400"),
        QStringLiteral("\U00020000"),
        QStringLiteral("\U0001F600"),
        QStringLiteral("\u00b2"),
        QStringLiteral("\u2460"),
        QStringLiteral("\u2160"),
        QStringLiteral("\u0301"),
        QStringLiteral("\u203f"),
        "true",
        "false",
        "null",
        "trueish",
        "nul",
        "True",
        "[",
        "]",
        "{",
        "}",
        ",",
        "\"key\"",
        "\"value\"",
        "\"a\\\\\"",
        "\"abc 123\"",
        "\"abc123\"",
        "/",
        "'",
        QStringLiteral("\ufeff"),
        QStringLiteral("\u200b"),
    };
    const QStringList rare = {QString(QChar(0xD800)), QString(QChar(0xDC00)), "\n"};
    std::mt19937_64 rng(20240611);
    int mismatches = 0;
    int with_surrogate_errors = 0;
    for (int n = 0; n < 200000; ++n) {
        QString line;
        const int count = static_cast<int>(rng() % 24);
        for (int k = 0; k < count; ++k) {
            line += rng() % 64 == 0 ? rare[rng() % rare.size()] : tokens[rng() % tokens.size()];
        }
        if (line.contains(QChar(0xD800)) || line.contains(QChar(0xDC00))) {
            ++with_surrogate_errors;
        }
        if (by_scanner(line) != by_patterns(line) && ++mismatches <= 5) {
            ADD_FAILURE() << describe(line) << "\n scanner  "
                          << classes_to_codes(by_scanner(line)).toStdString() << "\n patterns "
                          << classes_to_codes(by_patterns(line)).toStdString();
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(with_surrogate_errors, 1000);
}

// Digits and word characters over the whole code space, against the engine's own \d and \w: in
// " x1" the x is a number exactly when it is a decimal digit, and the 1 is a number exactly when x
// is not a word character.
TEST(HighlightScanner, CharacterClassesCoverTheWholeCodeSpace) {
    int mismatches = 0;
    for (char32_t first = 0x80; first <= 0x10FFFF; first += 0x1000) {
        QString line;
        for (char32_t cp = first; cp < first + 0x1000 && cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                continue;
            }
            line += u' ' + QString::fromUcs4(&cp, 1) + u'1';
        }
        if (by_scanner(line) != by_patterns(line) && ++mismatches <= 5) {
            ADD_FAILURE() << "block starting at U+" << std::hex << static_cast<unsigned>(first);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(HighlightScanner, HighlighterAppliesTheScannersClasses) {
    // The runs the highlighter sets on a document are the scanner's classes, character for character.
    QTextDocument document;
    lay_out_as_plain_text(&document);
    JsonSyntaxHighlighter highlighter(&document, true);
    const QString text = QStringLiteral(
        "{\n    \"id\": -12.5e3,\n    \"tags\": [\"a b\", \"\U0001F600 7\", null],\n    \"ok\": true\n}");
    document.setPlainText(text);
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        EXPECT_EQ(colour_codes(b, true), classes_to_codes(by_patterns(b.text()))) << b.text().toStdString();
    }
}

}  // namespace

}  // namespace morvane
