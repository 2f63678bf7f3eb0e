// The main window's side of the code editors, through a real window: current-line tint, marking the
// document modified from the code view, re-colouring both highlighters, storing a zoomed font size.
#include <QApplication>
#include <QPalette>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "editor/code_editor.h"
#include "editor/json_syntax_highlighter.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

class EditorGlue : public WindowTest {
protected:
    QColor key_colour_on_first_line(CodeEditor* editor) {
        for (const QTextLayout::FormatRange& r : editor->document()->begin().layout()->formats()) {
            if (r.start == 0) {
                return r.format.foreground().color();
            }
        }
        return QColor();
    }
};

TEST_F(EditorGlue, CurrentLineIsTintedAcrossTheViewport) {
    window->current_view = ViewKind::Text;
    window->text_editor->setPlainText(QStringLiteral("[\n    1,\n    2\n]"));
    QTextCursor c = window->text_editor->textCursor();
    c.setPosition(3);
    c.setPosition(8, QTextCursor::KeepAnchor);
    window->text_editor->setTextCursor(c);

    // The tint follows the palette's window colour: light grey on a light theme, dark grey on a dark.
    const QPalette original = QApplication::palette();
    const struct {
        QColor window;
        QColor tint;
    } themes[] = {{QColor(0xF0, 0xF0, 0xF0), QColor(0xE0, 0xE0, 0xE0)},
                  {QColor(0x20, 0x20, 0x20), QColor(0x40, 0x40, 0x40)}};
    for (const auto& theme : themes) {
        QPalette palette = original;
        palette.setColor(QPalette::Window, theme.window);
        QApplication::setPalette(palette);
        window->highlight_current_line();

        const QList<QTextEdit::ExtraSelection> selections = window->text_editor->extraSelections();
        ASSERT_EQ(selections.size(), 1);
        EXPECT_EQ(selections[0].format.background().color(), theme.tint) << theme.window.name().toStdString();
        EXPECT_TRUE(selections[0].format.property(QTextFormat::FullWidthSelection).toBool());
        EXPECT_FALSE(selections[0].cursor.hasSelection());
        EXPECT_EQ(selections[0].cursor.position(), 8);
    }
    QApplication::setPalette(original);

    // A read-only editor gets no tint; the earlier one is removed.
    window->text_editor->setReadOnly(true);
    window->highlight_current_line();
    EXPECT_TRUE(window->text_editor->extraSelections().isEmpty());
    window->text_editor->setReadOnly(false);
}

TEST_F(EditorGlue, CurrentLineFollowsTheViewAndTheSetting) {
    window->current_view = ViewKind::Split;
    window->split_text->setPlainText(QStringLiteral("[1]"));
    window->text_editor->setExtraSelections({});
    window->highlight_current_line();
    EXPECT_EQ(window->split_text->extraSelections().size(), 1);
    EXPECT_TRUE(window->text_editor->extraSelections().isEmpty());

    // With the setting off the method leaves the editors alone.
    window->settings->setValue(QStringLiteral("highlight_current_line"), false);
    window->split_text->setExtraSelections({});
    window->highlight_current_line();
    EXPECT_TRUE(window->split_text->extraSelections().isEmpty());
}

// Every change of the code view's text is an edit, whether or not the text reads yet: a half-typed
// edit must not be closed away without a question.
TEST_F(EditorGlue, CodeViewEditsMarkTheDocumentModifiedWhetherOrNotTheTextReads) {
    window->current_view = ViewKind::Text;
    for (const QString& text :
         {QStringLiteral("{\"a\": "), QStringLiteral("\u00a0{\"a\": 1}"), QStringLiteral("{\"a\": 1}\n")}) {
        window->set_modified(false);
        window->text_editor->setPlainText(text);
        EXPECT_TRUE(window->has_unsaved_changes) << text.toStdString();
    }

    // Outside the code view the same edit changes nothing.
    window->set_modified(false);
    window->current_view = ViewKind::Split;
    window->text_editor->setPlainText(QStringLiteral("[2]"));
    EXPECT_FALSE(window->has_unsaved_changes);
}

TEST_F(EditorGlue, BeautifyingAnAlreadyBeautifiedTextMarksModified) {
    window->current_view = ViewKind::Text;
    window->text_editor->setPlainText(QStringLiteral("[\n    1\n]"));
    window->set_modified(false);
    window->text_editor->beautify_button->click();
    EXPECT_EQ(window->text_editor->toPlainText(), "[\n    1\n]");
    EXPECT_TRUE(window->has_unsaved_changes);
}

TEST_F(EditorGlue, RefreshRecoloursBothEditors) {
    for (CodeEditor* editor : {window->text_editor, window->split_text}) {
        editor->setPlainText(QStringLiteral("{\"k\": 1}"));
    }
    for (bool light : {false, true}) {
        window->is_light_theme = light;
        window->refresh_syntax_highlighting();
        EXPECT_EQ(window->highlighter->is_light_theme, light);
        EXPECT_EQ(window->split_highlighter->is_light_theme, light);
        const QColor bracket = light ? QColor("#000000") : QColor("#ffffff");
        EXPECT_EQ(key_colour_on_first_line(window->text_editor), bracket) << light;
        EXPECT_EQ(key_colour_on_first_line(window->split_text), bracket) << light;
    }
}

TEST_F(EditorGlue, PaletteChangeRecoloursWithoutEditing) {
    window->current_view = ViewKind::Text;
    window->text_editor->setPlainText(QStringLiteral("{\"k\": 1}"));
    window->set_modified(false);
    int text_changes = 0;
    QObject::connect(window->text_editor, &QPlainTextEdit::textChanged, [&] { ++text_changes; });

    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(dark);
    const QColor bracket = key_colour_on_first_line(window->text_editor);
    const QString row_style = window->text_editor->json_status_frame->styleSheet();
    QApplication::setPalette(original);

    EXPECT_EQ(bracket, QColor("#ffffff"));
    EXPECT_EQ(text_changes, 0);
    EXPECT_FALSE(window->has_unsaved_changes);
    // The status row went back to its neutral style and waits for the next validation.
    EXPECT_EQ(row_style,
              "QFrame { background-color: #2B2B2B; color: #A0A0A0; padding: 2px; font-size: 12px; }");
}

TEST_F(EditorGlue, ZoomInTheMainWindowStoresTheSize) {
    QFont font = window->text_editor->font();
    font.setPointSize(12);
    window->text_editor->setFont(font);
    window->split_text->setFont(font);
    window->text_editor->zoom_in();
    EXPECT_EQ(window->text_editor->font().pointSize(), 13);
    EXPECT_EQ(window->split_text->font().pointSize(), 12);  // only this editor at once
    EXPECT_EQ(
        QSettings(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane")).value("editor_font_size").toInt(),
        13);
    window->split_text->zoom_out();
    EXPECT_EQ(
        QSettings(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane")).value("editor_font_size").toInt(),
        11);
}

}  // namespace

}  // namespace morvane
