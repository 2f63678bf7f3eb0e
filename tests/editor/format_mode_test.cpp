// The format mode as the program uses it and the names under which an editor holds it.
#include <gtest/gtest.h>

#include <QTest>

#include "editor/code_editor.h"
#include "editor/format_mode.h"

namespace morvane {

namespace {

using morvane::editor::FormatMode;

TEST(FormatMode, NamesReadBackAndChooseTheLayout) {
    struct Case {
        FormatMode mode;
        const char* name;
        morvane::json::Layout layout;
    };
    const Case cases[] = {
        {FormatMode::Beautify, "beautify", morvane::json::Layout::Beautified},
        {FormatMode::Minify, "minify", morvane::json::Layout::Compact},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(morvane::editor::format_mode_name(c.mode), QString::fromLatin1(c.name));
        EXPECT_EQ(morvane::editor::format_mode_from_name(QString::fromLatin1(c.name)), c.mode) << c.name;
        EXPECT_EQ(morvane::editor::layout_of(c.mode), c.layout) << c.name;
    }
    // Only the exact name selects the compact mode; anything else is the start mode.
    for (const char* other : {"", "Minify", "MINIFY", "minify ", "compact", "beautified"}) {
        EXPECT_EQ(morvane::editor::format_mode_from_name(QString::fromLatin1(other)), FormatMode::Beautify)
            << "[" << other << "]";
    }
}

// The editor's mode follows the buttons and the text in `current_mode`, which other parts of the
// program read and tests set directly.
TEST(FormatMode, EditorModeFollowsItsButtonsAndItsField) {
    CodeEditor editor;
    EXPECT_EQ(editor.format_mode(), FormatMode::Beautify);
    editor.setPlainText(QStringLiteral("[1, 2]"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.minify_button->isEnabled(); }, 5000));
    editor.minify_button->click();
    EXPECT_EQ(editor.format_mode(), FormatMode::Minify);
    EXPECT_EQ(editor.current_mode, "minify");
    EXPECT_EQ(editor.toPlainText(), "[1,2]");
    editor.change_mode(QStringLiteral("beautify"));
    EXPECT_EQ(editor.format_mode(), FormatMode::Beautify);
    EXPECT_TRUE(editor.beautify_button->isChecked());
    editor.current_mode = QStringLiteral("minify");
    EXPECT_EQ(editor.format_mode(), FormatMode::Minify);
}

}  // namespace

}  // namespace morvane
