// The code editor on its own: geometry and gutter, cursor row, keys and zoom, validation states and
// the two format modes, theme restyling. Real widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <memory>

#include "editor/code_editor.h"
#include "support/test_settings.h"
#include "ui/theme.h"

namespace morvane {

namespace {

// Applies the style sheets in effect, so that the palette shows the colours they set.
void ensure_polished(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->ensurePolished();
}

// The colour that covers most of a button's face, as painted.
QColor face_colour(QWidget* button) {
    const QImage image = button->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb most = 0;
    int most_count = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most_count) {
            most = it.key();
            most_count = it.value();
        }
    }
    return QColor(most);
}

// The highest contrast of any painted pixel of `widget` against `face`.
double most_contrast_on(QWidget* widget, const QColor& face) {
    const QImage image = widget->grab().toImage();
    double most = 1.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            most = std::max(most, contrast_ratio(QColor(image.pixel(x, y)), face));
        }
    }
    return most;
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        morvane::test::clear_settings();
        editor = std::make_unique<CodeEditor>();
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->resize(500, 400);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }

    void set_text(const QString& text) { editor->setPlainText(text); }
    QString status() const { return editor->json_status_text->text(); }
    void move_cursor_to(int position, int anchor = -1) {
        QTextCursor c = editor->textCursor();
        c.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0) {
            c.setPosition(position, QTextCursor::KeepAnchor);
        }
        editor->setTextCursor(c);
    }
    void wheel(int delta_y, Qt::KeyboardModifiers modifiers) {
        const QPointF pos = editor->viewport()->rect().center();
        QWheelEvent event(pos, editor->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta_y),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor->viewport(), &event);
    }
    // The left viewport margin, as the viewport's place in the editor shows it.
    int left_margin() const { return editor->viewport()->geometry().left() - editor->contentsRect().left(); }
    static int visible_height(const QWidget* w) { return w->isVisible() ? w->height() : 0; }
    int digit_width() const { return editor->fontMetrics().horizontalAdvance(QLatin1Char('9')); }

    std::unique_ptr<CodeEditor> editor;
};

TEST_F(Editor, NewEditorShowsTheEmptyState) {
    EXPECT_EQ(status(), "Empty file");
    EXPECT_FALSE(editor->beautify_button->isEnabled());
    EXPECT_FALSE(editor->minify_button->isEnabled());
    EXPECT_TRUE(editor->cursor_position_label->text().isEmpty());
    EXPECT_EQ(editor->current_mode, "beautify");
    EXPECT_TRUE(editor->beautify_button->isChecked());
    EXPECT_FALSE(editor->minify_button->isChecked());
    EXPECT_EQ(editor->beautify_button->text(), "Beautify");
    EXPECT_EQ(editor->minify_button->text(), "Compact");
    EXPECT_EQ(editor->document()->documentMargin(), 5);
    // One digit for the single line.
    EXPECT_EQ(editor->line_number_area->get_width(), 35 + digit_width());
    EXPECT_TRUE(editor->line_number_area->error_lines.isEmpty());
}

TEST_F(Editor, CompanionAreasSitInTheMargins) {
    const QRect cr = editor->contentsRect();
    const int gutter = editor->line_number_area->get_width();
    EXPECT_EQ(left_margin(), gutter);
    EXPECT_EQ(editor->viewport()->geometry().top() - cr.top(), 26);
    EXPECT_EQ(
        cr.bottom() - editor->viewport()->geometry().bottom() - visible_height(editor->horizontalScrollBar()),
        50);
    EXPECT_EQ(editor->format_container->geometry(), QRect(cr.left() + gutter, cr.top(), 140, 26));
    const QRect view = editor->viewport()->geometry();
    EXPECT_EQ(editor->line_number_area->geometry(), QRect(cr.left(), cr.top() + 26, gutter, view.height()));
    EXPECT_EQ(editor->status_container->geometry(), QRect(cr.left(), view.bottom() + 1, cr.width(), 50));
    EXPECT_EQ(editor->viewport()->geometry().top(), editor->line_number_area->geometry().top());
    EXPECT_EQ(editor->json_status_frame->height(), 25);
    EXPECT_EQ(editor->cursor_status_frame->height(), 25);
    EXPECT_EQ(editor->json_status_icon->size(), QSize(16, 16));
    // The status area lies above the gutter where they overlap.
    EXPECT_GT(editor->children().indexOf(editor->status_container),
              editor->children().indexOf(editor->line_number_area));

    editor->resize(640, 300);
    const QRect cr2 = editor->contentsRect();
    EXPECT_EQ(editor->status_container->geometry(),
              QRect(cr2.left(), editor->viewport()->geometry().bottom() + 1, cr2.width(), 50));

    // A line wider than the editor brings the horizontal scroll bar; the status rows move above it.
    set_text(QString(400, u'x'));
    QCoreApplication::processEvents();
    QScrollBar* bar = editor->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_LT(editor->status_container->geometry().bottom(), bar->mapTo(editor.get(), QPoint(0, 0)).y());
}

TEST_F(Editor, GutterWidensAndNarrowsWithTheLineCount) {
    set_text(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    const int nine = editor->line_number_area->get_width();
    EXPECT_EQ(nine, 35 + digit_width());
    EXPECT_EQ(left_margin(), nine);
    EXPECT_EQ(editor->line_number_area->width(), nine);

    QTextCursor c(editor->document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("\n10"));
    const int ten = editor->line_number_area->get_width();
    EXPECT_EQ(ten - nine, digit_width());
    EXPECT_EQ(left_margin(), ten);
    EXPECT_EQ(editor->line_number_area->width(), ten);

    editor->undo();
    EXPECT_EQ(editor->blockCount(), 9);
    EXPECT_EQ(left_margin(), nine);
    EXPECT_EQ(editor->line_number_area->width(), nine);
}

QColor pixel_on_line(CodeEditor* editor, int line, int x) {
    const QImage image = editor->line_number_area->grab().toImage();
    const QTextBlock block = editor->document()->findBlockByNumber(line - 1);
    const int top = static_cast<int>(
        editor->blockBoundingGeometryPublic(block).translated(editor->contentOffsetPublic()).top());
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * ratio),
                            static_cast<int>((top + editor->fontMetrics().height() / 2) * ratio));
}

// Pixels in the number column of a line that are drawn in a colour other than the background.
int number_ink_on_line(CodeEditor* editor, int line) {
    const QImage image = editor->line_number_area->grab().toImage();
    const QTextBlock block = editor->document()->findBlockByNumber(line - 1);
    const int top = static_cast<int>(
        editor->blockBoundingGeometryPublic(block).translated(editor->contentOffsetPublic()).top());
    const qreal ratio = image.devicePixelRatio();
    int ink = 0;
    for (int y = top; y < top + editor->fontMetrics().height(); ++y) {
        for (int x = 20; x < editor->line_number_area->width(); ++x) {
            if (image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio)) !=
                editor->line_number_area->bg_color) {
                ++ink;
            }
        }
    }
    return ink;
}

TEST_F(Editor, HiddenNumbersLeaveARoomForTheErrorDot) {
    set_text(QStringLiteral("[\n1,\n2 3\n]"));
    ASSERT_EQ(editor->line_number_area->error_lines, QSet<int>{3});
    EXPECT_GT(number_ink_on_line(editor.get(), 1), 0);
    editor->line_number_area->set_numbers_visible(false);
    EXPECT_EQ(number_ink_on_line(editor.get(), 1), 0);
    EXPECT_EQ(editor->line_number_area->get_width(), 25);
    EXPECT_EQ(editor->line_number_area->width(), 25);
    EXPECT_EQ(left_margin(), 25);
    EXPECT_EQ(pixel_on_line(editor.get(), 3, 8), QColor(0xe7, 0x4c, 0x3c));
    EXPECT_NE(pixel_on_line(editor.get(), 2, 8), QColor(0xe7, 0x4c, 0x3c));

    editor->line_number_area->set_numbers_visible(true);
    EXPECT_EQ(left_margin(), 35 + digit_width());
}

TEST_F(Editor, CursorRowShowsLineColumnAndSelection) {
    set_text(QStringLiteral("abc\ndefg"));
    move_cursor_to(6);
    EXPECT_EQ(editor->cursor_position_label->text(), "Line: 2    Column: 3");
    // Three characters on the first line, the line break and four on the second.
    move_cursor_to(8, 1);
    EXPECT_EQ(editor->cursor_position_label->text(), "Line: 2    Column: 5    Selected: 7");
    move_cursor_to(8, 0);
    EXPECT_EQ(editor->cursor_position_label->text(), "Line: 2    Column: 5    Selected: 8");

    // A character above U+FFFF counts once.
    set_text(QStringLiteral("a\U0001F600b"));
    move_cursor_to(4, 0);
    EXPECT_EQ(editor->cursor_position_label->text(), "Line: 1    Column: 5    Selected: 3");
}

TEST_F(Editor, TabInsertsFourSpacesReplacingTheSelection) {
    set_text(QStringLiteral("hello world"));
    move_cursor_to(11, 6);
    QTest::keyClick(editor.get(), Qt::Key_Tab);
    EXPECT_EQ(editor->toPlainText(), "hello     ");
    move_cursor_to(0);
    QTest::keyClick(editor.get(), Qt::Key_Tab);
    EXPECT_EQ(editor->toPlainText(), "    hello     ");
    EXPECT_EQ(editor->textCursor().position(), 4);
    QTest::keyClick(editor.get(), Qt::Key_A);
    EXPECT_EQ(editor->toPlainText(), "    ahello     ");
}

TEST_F(Editor, ControlWheelZoomsWithinLimits) {
    QFont font = editor->font();
    font.setPointSize(31);
    editor->setFont(font);
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(editor->font().pointSize(), 32);
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(editor->font().pointSize(), 32);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(editor->font().pointSize(), 31);

    font.setPointSize(9);
    editor->setFont(font);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(editor->font().pointSize(), 8);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(editor->font().pointSize(), 8);
    wheel(0, Qt::ControlModifier);  // no delta counts as backward
    EXPECT_EQ(editor->font().pointSize(), 8);

    // The gutter follows the new digit advance.
    EXPECT_EQ(left_margin(), 35 + digit_width());
    // An editor given no store keeps its zoom to itself.
    EXPECT_FALSE(
        QSettings(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane")).contains("editor_font_size"));
}

TEST_F(Editor, ZoomIsStoredInTheStoreTheEditorWasGiven) {
    QSettings store(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane"));
    CodeEditor zooming(&store, nullptr);
    QFont font = zooming.font();
    font.setPointSize(12);
    zooming.setFont(font);
    zooming.zoom_in();
    EXPECT_EQ(store.value(QStringLiteral("editor_font_size")).toInt(), 13);
    zooming.zoom_out();
    zooming.zoom_out();
    EXPECT_EQ(store.value(QStringLiteral("editor_font_size")).toInt(), 11);
}

TEST_F(Editor, OtherWheelEventsScroll) {
    QStringList lines;
    for (int i = 0; i < 300; ++i) {
        lines << QStringLiteral("%1,").arg(i);
    }
    set_text(lines.join(u'\n'));
    const int size = editor->font().pointSize();
    QScrollBar* bar = editor->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    wheel(-120, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(editor->font().pointSize(), size);
    const int after_page = bar->value();
    wheel(-120, Qt::NoModifier);
    EXPECT_GT(bar->value(), after_page);
    EXPECT_EQ(editor->font().pointSize(), size);
}

struct ValidationCase {
    QString text;
    QString status;
    int error_line;  // 0: none
};

TEST_F(Editor, ValidationStatesAndMessages) {
    const std::vector<ValidationCase> cases = {
        {"  \n\n\t ", "Empty file", 0},
        {QStringLiteral("\u00a0\u2028\u3000"), "Empty file", 0},
        {"{}", "Valid data", 0},
        {QStringLiteral("\n\u00a0[1, 2]\u2028 "), "Valid data", 0},
        {"{\n", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)", 1},
        {"\n\n{", "Expecting property name enclosed in double quotes: line 3 column 2 (char 3)", 3},
        {"\n\n{\n", "Expecting property name enclosed in double quotes: line 3 column 2 (char 3)", 3},
        // a string left open at the end of a line, with more lines after it
        {"{\"a\": \"abc\n  \"b\": 1}", "Invalid control character at: line 1 column 11 (char 10)", 1},
        {"[\n  \"x\",\n  \"open\n]", "Invalid control character at: line 3 column 8 (char 16)", 3},
        // removed leading whitespace on the same line counts in the column
        {QStringLiteral("\u00a0 [1 2]"), "Expecting ',' delimiter: line 1 column 6 (char 5)", 1},
        {QStringLiteral("\n \u00a0[1 2]"), "Expecting ',' delimiter: line 2 column 6 (char 6)", 2},
        // a character above U+FFFF counts once
        {QStringLiteral("[\"\U0001F600\" 1]"), "Expecting ',' delimiter: line 1 column 6 (char 5)", 1},
        // a line separator inside a string is text, not a line break
        {QStringLiteral("[\"a\u2028b\", ]"),
         "Illegal trailing comma before end of array: line 1 column 7 (char 6)", 1},
        {"[1,]", "Illegal trailing comma before end of array: line 1 column 3 (char 2)", 1},
        {"nan", "Expecting value: line 1 column 1 (char 0)", 1},
        {QStringLiteral("\ufeff{}"),
         "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)", 1},
        {"{\"a\": 1}\n\n x", "Extra data: line 3 column 2 (char 11)", 3},
    };
    for (const ValidationCase& c : cases) {
        set_text(c.text);
        const std::string where = c.text.toStdString();
        EXPECT_EQ(status(), c.status) << where;
        const bool valid = c.status == "Valid data";
        EXPECT_EQ(editor->beautify_button->isEnabled(), valid) << where;
        EXPECT_EQ(editor->minify_button->isEnabled(), valid) << where;
        const QSet<int> expected_lines = c.error_line > 0 ? QSet<int>{c.error_line} : QSet<int>{};
        EXPECT_EQ(editor->line_number_area->error_lines, expected_lines) << where;
        if (valid) {
            EXPECT_EQ(editor->json_status_text->styleSheet(), "color: #1a7f45") << where;
            EXPECT_FALSE(editor->json_status_frame->styleSheet().contains("#c0392b")) << where;
            EXPECT_EQ(editor->json_status_icon->pixmap().cacheKey(), editor->valid_icon.cacheKey());
        } else {
            EXPECT_EQ(editor->json_status_text->styleSheet(), "color: white") << where;
            EXPECT_EQ(editor->json_status_frame->styleSheet(),
                      "QFrame { background-color: #c0392b; padding: 2px; font-size: 12px; }")
                << where;
            EXPECT_EQ(editor->json_status_icon->pixmap().cacheKey(), editor->invalid_icon.cacheKey());
        }
    }
}

TEST_F(Editor, ValidationReadsTheTextAsTyped) {
    // A no-break space inside a string is kept; the whole text does not read only when it lies
    // outside the value.
    set_text(QStringLiteral("[\"a\u00a0b\"]"));
    EXPECT_EQ(editor->document_text(), QStringLiteral("[\"a\u00a0b\"]"));
    EXPECT_TRUE(editor->text_reads_as_json(editor->document_text()));
    set_text(QStringLiteral("\u00a0[1]\n"));
    EXPECT_EQ(status(), "Valid data");
    EXPECT_FALSE(editor->text_reads_as_json(editor->document_text()));
    EXPECT_TRUE(editor->text_reads_as_json(QStringLiteral(" [1]\n")));

    // Line breaks at every place within and across runs of eight characters come back as line
    // feeds; line separators stay.
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += QString(i % 11, u'x') + (i % 3 == 0 ? QStringLiteral("\u2028") : QString()) + u'\n';
    }
    set_text(text);
    EXPECT_EQ(editor->document_text(), text);
    EXPECT_FALSE(editor->text_reads_as_json(QStringLiteral("[1")));
}

TEST_F(Editor, StatusIconsAreTinted) {
    // The light theme's "Valid data" green.
    for (const auto& [icon, tint] : {std::pair{editor->valid_icon, QColor(0x1a, 0x7f, 0x45)},
                                     std::pair{editor->invalid_icon, QColor(0xff, 0xff, 0xff)}}) {
        ASSERT_FALSE(icon.isNull());
        EXPECT_LE(icon.width(), 14);
        EXPECT_LE(icon.height(), 14);
        EXPECT_TRUE(icon.width() == 14 || icon.height() == 14);
        const QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        int transparent = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) {
                    ++opaque;
                    EXPECT_EQ(c.rgb(), tint.rgb());
                } else if (c.alpha() == 0) {
                    ++transparent;
                }
            }
        }
        EXPECT_GT(opaque, 10);
        EXPECT_GT(transparent, 10);  // the shape keeps its alpha
    }
}

TEST_F(Editor, CompactAndBeautifySwitchTheLayout) {
    set_text(QStringLiteral("{\"a\": [1, 2], \"b\": \"x\"}"));
    move_cursor_to(5);
    editor->document()->setModified(false);
    QTest::mouseClick(editor->minify_button, Qt::LeftButton);
    EXPECT_EQ(editor->current_mode, "minify");
    EXPECT_TRUE(editor->minify_button->isChecked());
    EXPECT_FALSE(editor->beautify_button->isChecked());
    EXPECT_EQ(editor->toPlainText(), "{\"a\":[1,2],\"b\":\"x\"}");
    EXPECT_EQ(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(editor->textCursor().position(), 5);
    EXPECT_FALSE(editor->document()->isUndoAvailable());
    EXPECT_EQ(status(), "Valid data");

    QTest::mouseClick(editor->beautify_button, Qt::LeftButton);
    EXPECT_EQ(editor->current_mode, "beautify");
    EXPECT_TRUE(editor->beautify_button->isChecked());
    EXPECT_FALSE(editor->minify_button->isChecked());
    EXPECT_EQ(editor->toPlainText(), "{\n    \"a\": [\n        1,\n        2\n    ],\n    \"b\": \"x\"\n}");
    EXPECT_EQ(editor->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(editor->textCursor().position(), 5);

    // A cursor beyond the shorter text goes to its end.
    move_cursor_to(editor->document()->characterCount() - 1);
    QTest::mouseClick(editor->minify_button, Qt::LeftButton);
    EXPECT_EQ(editor->textCursor().position(), editor->document()->characterCount() - 1);
}

TEST_F(Editor, ClickingTheCheckedButtonFormatsAgain) {
    set_text(QStringLiteral("[1,\n2]"));
    ASSERT_TRUE(editor->beautify_button->isChecked());
    editor->beautify_button->click();
    EXPECT_EQ(editor->toPlainText(), "[\n    1,\n    2\n]");
    EXPECT_EQ(editor->current_mode, "beautify");
}

TEST_F(Editor, ATextTheReaderRefusesOnlyChangesTheMode) {
    // Valid after trimming, but the reader does not accept the no-break space.
    const QString text = QStringLiteral("\u00a0[1, 2]");
    set_text(text);
    ASSERT_TRUE(editor->minify_button->isEnabled());
    editor->minify_button->click();
    EXPECT_EQ(editor->current_mode, "minify");
    EXPECT_TRUE(editor->minify_button->isChecked());
    EXPECT_EQ(editor->document_text(), text);
    EXPECT_EQ(editor->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(Editor, MinifyColumnIsTheAbsoluteOffset) {
    set_text(QStringLiteral("{\"a\": 1}"));
    editor->minify_button->click();
    ASSERT_EQ(editor->toPlainText(), "{\"a\":1}");
    move_cursor_to(7);
    EXPECT_EQ(editor->cursor_position_label->text(), "Line: 1    Column: 8");
    // Line breaks typed in compact mode do not reset the column.
    move_cursor_to(5);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_EQ(editor->cursor_position_label->text(), "Line: 2    Column: 7");
    QTest::keyClick(editor.get(), Qt::Key_End);
    EXPECT_EQ(editor->cursor_position_label->text(), "Line: 2    Column: 9");

    // In beautify mode the column is counted within the line.
    editor->change_mode(QStringLiteral("beautify"));
    editor->updateCursorPosition();
    EXPECT_EQ(editor->cursor_position_label->text(), "Line: 2    Column: 3");
}

TEST_F(Editor, LoadingATextKeepsTheMode) {
    set_text(QStringLiteral("[1]"));
    editor->minify_button->click();
    set_text(QStringLiteral("[\n    2\n]"));
    EXPECT_EQ(editor->current_mode, "minify");
    EXPECT_TRUE(editor->minify_button->isChecked());
    EXPECT_EQ(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(editor->toPlainText(), "[\n    2\n]");
}

// A text loaded as the program's own leaves the editor exactly as setting it would: the same text,
// status, line count and answer to whether it reads, written or not, and also when the editor
// turns a character of it into a line break.
TEST_F(Editor, LoadingATextEndsAsSettingItDoes) {
    const auto written = [](const char* json) {
        return json_text_for_editor(*morvane::json::parse(json).value);
    };
    struct Case {
        const char* name;
        QString text;
        bool written;
        bool held_as_given;
    };
    const Case cases[] = {
        {"written document", written(R"({"a":[1,2,{"b":null}],"s":"x y"})"), true, true},
        {"written, frame marks and separators in a string",
         written("[\"a\xEF\xB7\x90"
                 "b\xEF\xB7\x91 \xE2\x80\xA8 \xE2\x80\xA9\"]"),
         true, true},
        {"typed, a frame mark in a string", QStringLiteral("[\"a\uFDD0b\"]"), false, false},
        {"typed, carriage returns", QStringLiteral("{\r\n\"a\": 1\r\n}"), false, false},
        {"typed, invalid", QStringLiteral("[\n  1,\n  2 3\n]"), false, true},
        {"typed, empty", QString(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeEditor reference;
        reference.setPlainText(c.text);
        EXPECT_EQ(editor->load_text(c.text, c.written), c.held_as_given);
        EXPECT_EQ(editor->document_text(), reference.document_text());
        EXPECT_EQ(editor->toPlainText(), reference.toPlainText());
        EXPECT_EQ(status(), reference.json_status_text->text());
        EXPECT_EQ(editor->line_number_area->error_lines, reference.line_number_area->error_lines);
        EXPECT_EQ(editor->blockCount(), reference.blockCount());
        EXPECT_EQ(editor->text_reads_as_json(editor->document_text()),
                  reference.text_reads_as_json(reference.document_text()));
        EXPECT_FALSE(editor->document()->isModified());
    }
}

// Qt lays out every line again whenever the viewport's width changes. A long text goes in with the
// gutter and the vertical scroll bar already as wide as it needs them, and nothing moves after.
TEST_F(Editor, ALongTextGoesInAtTheWidthItIsShownAt) {
    editor->load_text(QStringLiteral("[]"));
    QApplication::processEvents();
    ASSERT_FALSE(editor->verticalScrollBar()->isVisible());
    QString text = QStringLiteral("[\n");
    for (int i = 0; i < 20000; ++i) {
        text += QStringLiteral("    %1,\n").arg(i);
    }
    text += QStringLiteral("    0\n]");
    int width_while_inserted = -1;
    const auto connection = QObject::connect(editor->document(), &QTextDocument::contentsChange, [&] {
        if (width_while_inserted < 0) {
            width_while_inserted = editor->viewport()->width();
        }
    });
    editor->load_text(text);
    QObject::disconnect(connection);
    const QRect loaded = editor->viewport()->geometry();
    QApplication::processEvents();
    EXPECT_EQ(editor->viewport()->geometry(), loaded);
    EXPECT_EQ(width_while_inserted, loaded.width());
    EXPECT_TRUE(editor->verticalScrollBar()->isVisible());
    EXPECT_EQ(left_margin(), 35 + 5 * digit_width());

    // Back to a short text: the scroll bar goes, as it is not needed.
    editor->load_text(QStringLiteral("[]"));
    QApplication::processEvents();
    EXPECT_FALSE(editor->verticalScrollBar()->isVisible());
    EXPECT_EQ(left_margin(), 35 + digit_width());
}

// Unwrapped lines are not laid out again when the viewport widens. The horizontal scroll bar must
// still be what an editor made at the final width shows.
TEST_F(Editor, ResizingKeepsTheHorizontalRangeOfAnEditorMadeAtThatWidth) {
    const QString short_lines = QStringLiteral("{\n    \"a\": 1,\n    \"b\": 2\n}");
    const QString long_line = QStringLiteral("{\n    \"a\": \"%1\"\n}").arg(QString(150, QLatin1Char('x')));
    for (const QString& text : {short_lines, long_line}) {
        for (const auto& [from, to] : {std::pair{300, 700}, std::pair{700, 300}, std::pair{300, 280}}) {
            SCOPED_TRACE(
                QStringLiteral("%1 -> %2, %3 characters").arg(from).arg(to).arg(text.size()).toStdString());
            const auto make = [&](int width) {
                auto e = std::make_unique<CodeEditor>();
                e->setLineWrapMode(QPlainTextEdit::NoWrap);
                e->resize(width, 300);
                e->show();
                e->load_text(text);
                QApplication::processEvents();
                return e;
            };
            auto resized = make(from);
            resized->resize(to, 300);
            QApplication::processEvents();
            auto fresh = make(to);
            EXPECT_EQ(resized->horizontalScrollBar()->isVisible(), fresh->horizontalScrollBar()->isVisible());
            EXPECT_EQ(resized->horizontalScrollBar()->maximum(), fresh->horizontalScrollBar()->maximum());
        }
    }
}

TEST_F(Editor, PaletteChangeRestylesStatusRowsGutterAndButtons) {
    const QPalette original = QApplication::palette();
    set_text(QStringLiteral("[1]"));
    ASSERT_EQ(status(), "Valid data");
    const QString light_row =
        "QFrame { background-color: #FFFFFF; color: #333333; padding: 2px; font-size: 12px; }";
    EXPECT_EQ(editor->cursor_status_frame->styleSheet(), light_row);
    EXPECT_EQ(editor->line_number_area->bg_color, QColor("#FFFFFF"));
    EXPECT_EQ(editor->line_number_area->text_color, QColor("#333333"));
    EXPECT_TRUE(editor->beautify_button->styleSheet().contains("rgba(255, 255, 255, 180)"));

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    QApplication::setPalette(dark);
    const QString dark_row =
        "QFrame { background-color: #2B2B2B; color: #A0A0A0; padding: 2px; font-size: 12px; }";
    EXPECT_EQ(editor->cursor_status_frame->styleSheet(), dark_row);
    EXPECT_EQ(editor->json_status_frame->styleSheet(), dark_row);  // neutral until the next validation
    EXPECT_EQ(editor->line_number_area->bg_color, QColor("#2B2B2B"));
    EXPECT_EQ(editor->line_number_area->text_color, QColor("#A0A0A0"));
    EXPECT_TRUE(editor->beautify_button->styleSheet().contains("rgba(45, 45, 45, 180)"));
    set_text(QStringLiteral("[2]"));
    EXPECT_EQ(editor->json_status_frame->styleSheet(),
              "QFrame { background-color: #2B2B2B; padding: 2px; font-size: 12px; }");

    QApplication::setPalette(original);
    EXPECT_EQ(editor->cursor_status_frame->styleSheet(), light_row);
    EXPECT_EQ(editor->line_number_area->bg_color, QColor("#FFFFFF"));
}

// In a narrow pane a long error message is shortened in its middle: its start and its line and
// column stay in view, within the row; the whole message is the row's tooltip.
TEST_F(Editor, NarrowStatusRowShortensTheMessageInItsMiddle) {
    editor->resize(260, 300);
    set_text(QStringLiteral("{\"a\": 1,\n\n\n   \"b\" 2}"));
    const QString message = status();
    ASSERT_TRUE(message.contains(QStringLiteral("line 4 column"))) << message.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->json_status_text->is_elided(); }, 3000));
    const QString shown = editor->json_status_text->shown_text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Exp"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(message.right(9))) << shown.toStdString();
    EXPECT_LE(editor->json_status_text->geometry().right(),
              editor->json_status_frame->contentsRect().right());
    EXPECT_EQ(editor->json_status_text->toolTip(), message);

    // Wide enough: the whole message, and no tooltip once the text is valid.
    editor->resize(1200, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->json_status_text->is_elided(); }, 3000));
    set_text(QStringLiteral("[1]"));
    EXPECT_EQ(editor->json_status_text->toolTip(), QString());
}

// The colours each theme paints the status rows and the gutter with read at 4.5:1 or better: the
// numbers of the gutter, the cursor row, "Valid data" (as its label's palette has it after the
// style sheet) and an error message on its red row.
TEST_F(Editor, StatusRowsAndGutterAreReadableInBothThemes) {
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    for (bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        QApplication::setPalette(light ? original : dark);
        set_text(QStringLiteral("[1]"));
        QApplication::processEvents();
        const QColor row = editor->line_number_area->bg_color;
        EXPECT_GE(contrast_ratio(editor->line_number_area->text_color, row), 4.5);
        ensure_polished(editor->cursor_position_label);
        EXPECT_GE(contrast_ratio(editor->cursor_position_label->palette().color(QPalette::WindowText), row),
                  4.5);
        ensure_polished(editor->json_status_text);
        EXPECT_GE(contrast_ratio(editor->json_status_text->palette().color(QPalette::WindowText), row), 4.5);

        set_text(QStringLiteral("[1,]"));
        ensure_polished(editor->json_status_text);
        EXPECT_GE(contrast_ratio(editor->json_status_text->palette().color(QPalette::WindowText),
                                 editor->json_status_frame->palette().color(QPalette::Window)),
                  4.5);
    }
    QApplication::setPalette(original);
}

// The checked format button looks checked in both themes: its face differs clearly from the
// unchecked one's, and its label reads on it.
TEST_F(Editor, CheckedFormatButtonStandsOutInBothThemes) {
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    set_text(QStringLiteral("[1]"));
    for (bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        QApplication::setPalette(light ? original : dark);
        QApplication::processEvents();
        ASSERT_TRUE(editor->beautify_button->isChecked());
        ASSERT_FALSE(editor->minify_button->isChecked());
        const QColor checked = face_colour(editor->beautify_button);
        const QColor plain = face_colour(editor->minify_button);
        EXPECT_GE(contrast_ratio(checked, plain), 2.0)
            << checked.name().toStdString() << " " << plain.name().toStdString();
        // The label's ink: of the colours painted on the face, the one that stands out most.
        EXPECT_GE(most_contrast_on(editor->beautify_button, checked), 4.5);
        EXPECT_GE(most_contrast_on(editor->minify_button, plain), 4.5);
    }
    QApplication::setPalette(original);
}

TEST(CheckJsonText, MapsPositionsIntoTheWholeText) {
    // A large valid text with an error at its very end: positions count the whole text.
    QString text = QStringLiteral("\n\n  [");
    for (int i = 0; i < 1000; ++i) {
        text += QStringLiteral("\"\U0001F600\", ");
    }
    text += QStringLiteral("1\n  ");
    const JsonTextCheck check = check_json_text(text);
    ASSERT_EQ(check.state, JsonTextCheck::State::Invalid);
    // Offset: 2 line feeds, 2 spaces, "[", 1000 * 5 characters, "1", the line feed and 2 spaces
    // removed as trailing whitespace: the error is at the end of the trimmed text.
    const int offset = 2 + 2 + 1 + 1000 * 5 + 1;
    EXPECT_EQ(
        check.message,
        QStringLiteral("Expecting ',' delimiter: line 3 column %1 (char %2)").arg(offset - 1).arg(offset));
    EXPECT_EQ(check.error_line, 3);
}

}  // namespace

}  // namespace morvane
