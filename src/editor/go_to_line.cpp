/*
 * Asks for a line in a modal dialog and moves the editor's cursor there, turning the one-based
 * number shown to the user into Qt's zero-based block number.
 */
#include "editor/go_to_line.h"

#include "editor/code_editor.h"

#include <QInputDialog>
#include <QTextBlock>

namespace morvane {

bool go_to_line(CodeEditor* editor, QWidget* dialog_parent) {
    if (editor == nullptr) {
        return false;
    }
    QInputDialog dialog(dialog_parent);
    dialog.setWindowTitle(QStringLiteral("Go to Line"));
    dialog.setLabelText(QStringLiteral("Line (1 to %1):").arg(editor->blockCount()));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(1, editor->blockCount());
    dialog.setIntValue(editor->textCursor().blockNumber() + 1);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // Entering 1 looks up block 0; the validity test covers a document that lost lines while
    // exec() ran its event loop.
    const QTextBlock block = editor->document()->findBlockByNumber(dialog.intValue() - 1);
    if (!block.isValid()) {
        return false;
    }
    QTextCursor cursor(block);
    editor->setTextCursor(cursor);
    editor->centerCursor();
    editor->setFocus();
    return true;
}

}  // namespace morvane
