// Going to a line of a code editor by its number.
#pragma once

class QWidget;

namespace morvane {

class CodeEditor;

// Asks for a line number (from 1 to the editor's line count) and puts the cursor at the start of
// that line, scrolled into view. Returns whether the cursor moved.
bool go_to_line(CodeEditor* editor, QWidget* dialog_parent);

}  // namespace morvane
