// Opening a file that does not read as JSON: its text to fix by hand, or its repair.
#include <QFileInfo>
#include <QTextCursor>

#include "editor/code_editor.h"
#include "files/file_commands.h"
#include "files/recent_files.h"
#include "files/repair_dialogs.h"
#include "ui/document.h"
#include "ui/document_host.h"
#include "ui/json_text.h"
#include "views/document_views.h"

namespace morvane {

void FileCommands::open_broken_file(const QString& path, const QByteArray& bytes, const QString& error) {
    BrokenJsonDialog question(QFileInfo(path).fileName(), error, host_.dialog_parent());
    if (question.exec() != QDialog::Accepted) {
        return;
    }
    if (question.choice() == BrokenJsonDialog::Choice::OpenAsText) {
        // The document is the text now: it counts as changed, and saving it waits until it reads.
        document_.open(morvane::json::Value(), path, true);
        views_.show_text(QString::fromUtf8(bytes));
    } else {
        const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::optional<morvane::json::Value> repaired = repair_with_preview(text, host_.dialog_parent());
        if (!repaired) {
            return;
        }
        document_.open(std::move(*repaired), path, true);
        views_.show_document(ViewKind::Split, document_.value);
    }
    recent_.add(path);
    emit file_synced();
}

void FileCommands::repair_code_text() {
    CodeEditor* editor = views_.code_editor_of(views_.current);
    if (editor == nullptr) {
        return;
    }
    const QByteArray text = editor->toPlainText().toUtf8();
    std::optional<morvane::json::Value> repaired = repair_with_preview(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())), host_.dialog_parent());
    if (!repaired) {
        return;
    }
    // One edit of the whole text, so that Undo brings the broken text back.
    QTextCursor cursor(editor->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(json_text_for_editor(*repaired));
}

}  // namespace morvane
