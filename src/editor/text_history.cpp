/*
 * Turns the user's edits in a code editor into steps of a document history. A listener on the
 * editor pushes a TextStep for each edit, and the step undoes or redoes it by swapping the removed
 * and the added text at one position. Changes made by the program are not recorded as steps, nor
 * are those made while the history is applying one. An event filter keeps undo and redo keys from
 * the editor, so that its built-in undo does not bypass these steps.
 */
#include "editor/text_history.h"

#include "editor/code_editor.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace morvane {

namespace {

// Ctrl+Y and Ctrl+Shift+Z are tested explicitly because the platform's standard Redo bindings may
// lack one of them.
bool is_history_key(const QKeyEvent* event) {
    const QKeySequence pressed(event->keyCombination());
    return event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
           pressed == QKeySequence(QStringLiteral("Ctrl+Y")) ||
           pressed == QKeySequence(QStringLiteral("Ctrl+Shift+Z"));
}

// Both texts start at from_: replacing "ab" at 5 by "xyz" makes undo() expect "xyz" at 5 and put
// "ab" back.
class TextStep : public morvane::ui::HistoryStep {
public:
    TextStep(CodeEditor* editor, qsizetype from, QString removed, QString added)
        : editor_(editor), from_(from), removed_(std::move(removed)), added_(std::move(added)) {}

    bool undo() override { return replace(added_, removed_); }
    bool redo() override { return replace(removed_, added_); }

    bool merge(const HistoryStep& next_step) override {
        if (next_step.text_editor() != editor_) {
            return false;
        }
        // The cast relies on only a TextStep returning this editor from text_editor().
        const auto& next = static_cast<const TextStep&>(next_step);
        // A step at 10 holding "ab" takes in a "c" typed at 12. A line feed neither joins a step
        // nor lets one grow past it.
        const bool typing = removed_.isEmpty() && next.removed_.isEmpty() && next.added_.size() == 1 &&
                            next.from_ == from_ + added_.size() && next.added_ != QLatin1String("\n") &&
                            !added_.endsWith(QLatin1Char('\n'));
        if (typing) {
            added_ += next.added_;
            return true;
        }
        // Backspace moves the position down: after a removal at 7, one at 6 goes in front and
        // becomes the start.
        const bool erasing_back =
            added_.isEmpty() && next.added_.isEmpty() && next.removed_.size() == 1 && next.from_ + 1 == from_;
        if (erasing_back) {
            removed_.prepend(next.removed_);
            from_ = next.from_;
            return true;
        }
        // Forward deletion stays at the same position because the following text moves up, so the
        // new character goes at the end.
        const bool erasing_forward =
            added_.isEmpty() && next.added_.isEmpty() && next.removed_.size() == 1 && next.from_ == from_;
        if (erasing_forward) {
            removed_ += next.removed_;
            return true;
        }
        return false;
    }

    const void* text_editor() const override { return editor_; }

    // Expects the text as it stood right after this step; several steps must therefore be reverted
    // newest first.
    void revert_text(QString& text) const override { text.replace(from_, added_.size(), removed_); }

    std::size_t bytes() const override {
        return sizeof(*this) + static_cast<std::size_t>(removed_.size() + added_.size()) * sizeof(QChar);
    }

private:
    // Puts `with` where `expected` stands; false when the editor does not hold `expected` there.
    bool replace(const QString& expected, const QString& with) {
        // The comparison comes before any change, so a mismatch leaves the document as it was.
        const QString text = editor_->document_text();
        if (from_ + expected.size() > text.size() ||
            QStringView(text).mid(from_, expected.size()) != expected) {
            return false;
        }
        QTextCursor cursor(editor_->document());
        cursor.setPosition(static_cast<int>(from_));
        cursor.setPosition(static_cast<int>(from_ + expected.size()), QTextCursor::KeepAnchor);
        cursor.insertText(with);
        editor_->setTextCursor(cursor);
        editor_->ensureCursorVisible();
        return true;
    }

    CodeEditor* editor_;
    qsizetype from_;
    QString removed_;
    QString added_;
};

}  // namespace

TextHistory::TextHistory(morvane::ui::DocumentHistory& history, CodeEditor* editor, QObject* parent)
    : QObject(parent), history_(history), editor_(editor) {
    editor_->installEventFilter(this);
    editor_->set_edit_listener([this](const CodeEditor::TextEdit& edit) {
        // Undo and redo edit the document too; recording those edits would add new steps for them.
        if (history_.applying()) {
            return;
        }
        if (edit.programmatic) {
            if (edit.old_text != nullptr) {
                history_.seal_text_steps(editor_.data(), *edit.old_text);
            }
            return;
        }
        if (edit.old_text == nullptr) {
            history_.clear();  // what the change removed is not known
            return;
        }
        history_.push(std::make_unique<TextStep>(editor_.data(), edit.from, edit.removed, edit.added));
    });
}

TextHistory::~TextHistory() {
    // The listener captures this object, so it must not outlive it.
    if (editor_ != nullptr) {
        editor_->set_edit_listener(nullptr);
        editor_->removeEventFilter(this);
    }
}

void TextHistory::seal() {
    if (editor_ != nullptr) {
        history_.seal_text_steps(editor_.data(), editor_->document_text());
    }
}

bool TextHistory::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the editor also sends events while it is destroyed, when it is no longer a
    // CodeEditor that the pointer may be compared as.
    const bool history_key =
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        is_history_key(static_cast<QKeyEvent*>(event));
    if (history_key && watched == editor_) {
        // Left to the window's Undo and Redo, which go through the document's history; never the
        // editor's own undo.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace morvane
