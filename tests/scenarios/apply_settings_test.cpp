// Applying the editor preferences, and the one rule for light and dark themes.
#include <QApplication>
#include <QPalette>
#include <QTextCursor>

#include "editor/code_editor.h"
#include "editor/editor_glue.h"
#include "support/window_fixture.h"
#include "ui/theme.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

// Preferences written to the window's settings store take effect through apply_settings, and the
// tests read the result off both editors: font, line-number area and the tint of the current line.
// The tint follows cursor movement, so the tests move the cursor to learn whether the highlight is
// connected, and connected just once. They do so in the split editor, after making the split view
// current. The theme test stands apart: it checks the lightness limit on separate palettes and
// then through the application's own palette, which it puts back.
class ApplySettingsTest : public WindowTest {
protected:
    // Moves the cursor of `editor` so that the current-line highlight runs when it is connected.
    static void move_cursor(CodeEditor* editor) {
        QTextCursor c = editor->textCursor();
        // Goes to the end where the cursor is not, so that its position really changes. In an
        // empty text both ends are the same place, so the editor needs some text first.
        c.movePosition(c.atEnd() ? QTextCursor::Start : QTextCursor::End);
        editor->setTextCursor(c);
    }
};

TEST_F(ApplySettingsTest, FreshStoreGivesTheDefaults) {
    for (CodeEditor* editor : {window->text_editor, window->split_text}) {
        EXPECT_EQ(editor->font().family(), QStringLiteral("Consolas"));
        EXPECT_EQ(editor->font().pointSize(), 10);
        EXPECT_TRUE(editor->font().fixedPitch());
        // isHidden reports an explicit hide, whereas isVisible would also be false for an editor
        // whose view is not on show.
        EXPECT_FALSE(editor->line_number_area->isHidden());
        EXPECT_TRUE(editor->line_number_area->numbers_visible);
    }
    // The current line is tinted as the cursor moves in the split view's editor.
    window->current_view = ViewKind::Split;
    window->split_text->setPlainText(QStringLiteral("[1,\n2]"));
    // Clears any tint left so far, so that the one counted below must come from the cursor move.
    window->split_text->setExtraSelections({});
    move_cursor(window->split_text);
    EXPECT_EQ(window->split_text->extraSelections().size(), 1);
}

TEST_F(ApplySettingsTest, StoredPreferencesReachBothEditors) {
    window->current_view = ViewKind::Split;
    window->split_text->setPlainText(QStringLiteral("[1,\n2]"));
    move_cursor(window->split_text);
    // The tint has to exist first, or finding none after apply_settings would prove nothing.
    ASSERT_EQ(window->split_text->extraSelections().size(), 1);

    window->settings->setValue(QStringLiteral("editor_font_family"), QStringLiteral("DejaVu Sans Mono"));
    window->settings->setValue(QStringLiteral("editor_font_size"), 14);
    window->settings->setValue(QStringLiteral("show_line_numbers"), false);
    window->settings->setValue(QStringLiteral("highlight_current_line"), false);
    window->apply_settings();
    for (CodeEditor* editor : {window->text_editor, window->split_text}) {
        EXPECT_EQ(editor->font().family(), QStringLiteral("DejaVu Sans Mono"));
        EXPECT_EQ(editor->font().pointSize(), 14);
        // Without numbers the area stays on show, 25 pixels wide.
        EXPECT_FALSE(editor->line_number_area->isHidden());
        EXPECT_FALSE(editor->line_number_area->numbers_visible);
        EXPECT_EQ(editor->line_number_area->width(), 25);
        // Turning the highlight off removes the tint and stops it from coming back.
        EXPECT_TRUE(editor->extraSelections().isEmpty());
    }
    move_cursor(window->split_text);
    EXPECT_TRUE(window->split_text->extraSelections().isEmpty());

    // On again, and applied twice: one connection, one tinted line.
    window->settings->setValue(QStringLiteral("highlight_current_line"), true);
    window->apply_settings();
    window->apply_settings();
    // Handlers that replace the tint would leave one tinted line however often they ran, so the
    // runs are counted as well.
    int runs = 0;
    const auto counter =
        QObject::connect(window->editor_glue, &EditorGlue::current_line_highlighted, [&] { ++runs; });
    move_cursor(window->split_text);
    // The lambda refers to the local counter, so the connection must not outlive this test.
    QObject::disconnect(counter);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(window->split_text->extraSelections().size(), 1);
}

TEST(ThemeRule, LightnessAbove128IsLight) {
    struct Case {
        QColor window;
        bool light;
    } cases[] = {
        {QColor(255, 255, 255), true},
        {QColor(129, 129, 129), true},
        {QColor(128, 128, 128), false},  // exactly 128 counts as dark
        {QColor(30, 30, 30), false},
    };
    // For a grey, lightness equals the channel value, so 129 is the darkest grey that counts as
    // light.
    for (const Case& c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        EXPECT_EQ(is_light_palette(palette), c.light) << c.window.name().toStdString();
    }
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QApplication::setPalette(dark);
    EXPECT_FALSE(current_theme_is_light());
    // The palette belongs to the whole application and would carry over into later tests. The
    // check before this uses EXPECT, so the line is reached even when it fails.
    QApplication::setPalette(original);
    EXPECT_EQ(current_theme_is_light(), original.color(QPalette::Window).lightness() > 128);
}

}  // namespace

}  // namespace morvane
