// Opening a file that does not read as JSON: its text to fix by hand, or its repair.
#include <QFileInfo>
#include <QTextCursor>

#include "editor/code_editor.h"
#include "files/file_commands.h"
#include "files/repair_dialogs.h"
#include "ui/document_host.h"
#include "ui/json_text.h"

void FileCommands::open_broken_file(const QString& path, const QByteArray& bytes, const QString& error) {
    BrokenJsonDialog question(QFileInfo(path).fileName(), error, host_.dialog_parent());
    if (question.exec() != QDialog::Accepted) {
        return;
    }
    if (question.choice() == BrokenJsonDialog::Choice::OpenAsText) {
        // The document is the text now: it counts as changed, and saving it waits until it reads.
        window_.show_text_in_code_view(QString::fromUtf8(bytes));
    } else {
        const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::optional<morvane::json::Value> repaired = repair_with_preview(text, host_.dialog_parent());
        if (!repaired) {
            return;
        }
        host_.set_document(std::move(*repaired));
        window_.show_document_in_split_view();
    }
    window_.set_file_path(path);
    host_.set_modified(true);
    window_.add_recent_file(path);
    window_.set_document_open(true);
    emit file_synced();
}

void FileCommands::repair_code_text() {
    CodeEditor* editor = host_.view_code_editor();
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
