/*
 * Searches and replaces text in whichever editor a callback names at the moment of each action.
 * Searching is left to the editor's own find, with one wrap around the document. Replacing
 * everything works in two steps: the spans are first planned on a plain copy of the text,
 * following the rules of the document's find, and then applied in one edit block. The dialog's
 * fields and check boxes supply the needle, the replacement and the flags for both ways, and a
 * second callback is told when text was replaced.
 */
#include "editor/find_replace_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <optional>

#include "editor/code_editor.h"

namespace morvane {

namespace editor {

// Returns spans in ascending order that do not overlap, as positions in the text before any
// replacement. Nothing is edited here, so the caller has to shift each span by the growth of the
// ones before it.
std::vector<TextSpan> plan_replacements(const QString& raw_text, const QString& needle,
                                        const QString& replacement, QTextDocument::FindFlags flags) {
    std::vector<TextSpan> spans;
    if (needle.isEmpty()) {
        return spans;
    }
    // The document's find sees each block with no-break spaces as spaces.
    QString text = raw_text;
    // One character replaces one character, so offsets in this copy are still document positions.
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    const Qt::CaseSensitivity sensitivity =
        flags.testFlag(QTextDocument::FindCaseSensitively) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool whole_words = flags.testFlag(QTextDocument::FindWholeWords);
    const qsizetype length = needle.size();

    qsizetype block_start = 0;
    // Each block is searched by itself, so a match never crosses a paragraph separator. The
    // comparison admits block_start equal to the size, which is the empty block after a trailing
    // separator; the next step goes past the size and ends the loop.
    while (block_start <= text.size()) {
        qsizetype block_end = text.indexOf(QChar::ParagraphSeparator, block_start);
        if (block_end < 0) {
            block_end = text.size();
        }
        const QStringView block = QStringView(text).sliced(block_start, block_end - block_start);

        // Where the last replacement in this block ended (block offsets before any replacement),
        // and the character that now stands before that point: the replacement's last one, or,
        // for an empty replacement, whatever stood before the match (none at the block's start).
        qsizetype last_end = -1;
        std::optional<QChar> before_last_end;
        qsizetype offset = 0;
        while (offset <= block.size()) {
            const qsizetype at = block.indexOf(needle, offset, sensitivity);
            if (at < 0) {
                break;
            }
            const qsizetype end = at + length;
            std::optional<QChar> before;
            // A match that touches the previous one is judged by the text as it would stand after
            // that replacement. With whole words on, replacing "-" by "x" in "--" accepts the
            // match at 0; the one at 1 then has "x" before it and is rejected.
            if (at == last_end) {
                before = before_last_end;
            } else if (at > 0) {
                before = block[at - 1];
            }
            // A block's start and end count as word boundaries, and only letters and digits next
            // to the match reject it. For "cat" in "catcat" the first match ends at 3, where "c"
            // follows; the search resumes at 4 and finds nothing more.
            if (whole_words && ((before && before->isLetterOrNumber()) ||
                                (end != block.size() && block[end].isLetterOrNumber()))) {
                // As the document's find does: go on one character past the rejected match.
                offset = end + 1;
                continue;
            }
            spans.push_back({static_cast<int>(block_start + at), static_cast<int>(block_start + end)});
            // For an empty replacement the earlier neighbour is carried over, so a run of adjacent
            // deletions still sees the character before the first of them.
            before_last_end = replacement.isEmpty() ? before : std::optional<QChar>(replacement.back());
            last_end = end;
            offset = end;
        }
        block_start = block_end + 1;
    }
    return spans;
}

// Returns the number of replacements, which is 0 for an empty needle since the plan is then empty.
int replace_all_in(QPlainTextEdit* editor, const QString& needle, const QString& replacement,
                   QTextDocument::FindFlags flags) {
    QTextDocument* document = editor->document();
    // A copy of the editor's cursor follows the edits below and is given back at the end.
    const QTextCursor remembered = editor->textCursor();
    const std::vector<TextSpan> spans = plan_replacements(document->toRawText(), needle, replacement, flags);
    if (!spans.empty()) {
        // One edit block: the document reports one change covering every replacement when the
        // block ends, so listeners of textChanged (validation, the split view's tree) run once.
        QTextCursor edit(document);
        edit.beginEditBlock();
        // Spans hold positions from before the edits, so each is moved by the growth so far.
        // Replacing "ab" by "xyz" grows the text by 1: spans 0-2 and 5-7 are edited at 0-2 and
        // 6-8. A shorter replacement makes the shift negative. Going through the spans in any
        // order but ascending would break this sum.
        const qsizetype growth = replacement.size() - needle.size();
        qsizetype shift = 0;
        for (const TextSpan& span : spans) {
            edit.setPosition(static_cast<int>(span.start + shift));
            edit.setPosition(static_cast<int>(span.end + shift), QTextCursor::KeepAnchor);
            // Inserting over a selection replaces it, and with an empty replacement it just
            // deletes the span.
            edit.insertText(replacement);
            shift += growth;
        }
        edit.endEditBlock();
    }
    editor->setTextCursor(remembered);
    return static_cast<int>(spans.size());
}

}  // namespace editor

FindReplaceDialog::FindReplaceDialog(EditorProvider target_editor, std::function<void()> mark_modified,
                                     QWidget* parent)
    : QDialog(parent), target_editor_(std::move(target_editor)), mark_modified_(std::move(mark_modified)) {
    setWindowTitle(QStringLiteral("Find and Replace"));
    // Non-modal, so the user can go on editing and moving the cursor while the dialog is open.
    setModal(false);

    auto* layout = new QVBoxLayout(this);

    // One form for both fields, so that they line up whatever their labels' widths.
    auto* fields = new QFormLayout();
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    find_input = new QLineEdit(this);
    find_input->setObjectName(QStringLiteral("find_input"));
    fields->addRow(QStringLiteral("F&ind:"), find_input);
    replace_input = new QLineEdit(this);
    replace_input->setObjectName(QStringLiteral("replace_input"));
    fields->addRow(QStringLiteral("Re&place:"), replace_input);
    layout->addLayout(fields);

    auto* options_row = new QHBoxLayout();
    case_sensitive = new QCheckBox(QStringLiteral("Match case"), this);
    case_sensitive->setObjectName(QStringLiteral("case_sensitive"));
    whole_word = new QCheckBox(QStringLiteral("Whole word"), this);
    whole_word->setObjectName(QStringLiteral("whole_word"));
    options_row->addWidget(case_sensitive);
    options_row->addWidget(whole_word);
    layout->addLayout(options_row);

    auto* buttons_row = new QHBoxLayout();
    const auto make_button = [this, buttons_row](const QString& text, const QString& name) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        // Return searches forward (keyPressEvent); no button takes it over.
        button->setAutoDefault(false);
        buttons_row->addWidget(button);
        return button;
    };
    find_next_button = make_button(QStringLiteral("Find Next"), QStringLiteral("find_next_button"));
    find_previous_button =
        make_button(QStringLiteral("Find Previous"), QStringLiteral("find_previous_button"));
    replace_button = make_button(QStringLiteral("Replace"), QStringLiteral("replace_button"));
    replace_all_button = make_button(QStringLiteral("Replace All"), QStringLiteral("replace_all_button"));
    layout->addLayout(buttons_row);

    connect(find_next_button, &QPushButton::clicked, this, [this] { find_text(false); });
    connect(find_previous_button, &QPushButton::clicked, this, [this] { find_text(true); });
    connect(replace_button, &QPushButton::clicked, this, &FindReplaceDialog::replace_text);
    connect(replace_all_button, &QPushButton::clicked, this, &FindReplaceDialog::replace_all);

    // These shortcuts belong to the dialog and run the same searches as the two find buttons.
    find_next_shortcut = new QShortcut(QKeySequence::FindNext, this);
    find_previous_shortcut = new QShortcut(QKeySequence::FindPrevious, this);
    connect(find_next_shortcut, &QShortcut::activated, this, [this] { find_text(false); });
    connect(find_previous_shortcut, &QShortcut::activated, this, [this] { find_text(true); });
}

// Return and Enter are handled here and not passed on; other keys, such as Escape to close, keep
// QDialog's behaviour.
void FindReplaceDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        find_text(false);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Holds no direction: find_once adds the backward flag itself, and replace_all passes these flags
// on as they are.
QTextDocument::FindFlags FindReplaceDialog::search_flags() const {
    QTextDocument::FindFlags flags;
    if (case_sensitive->isChecked()) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    if (whole_word->isChecked()) {
        flags |= QTextDocument::FindWholeWords;
    }
    return flags;
}

// On success the editor selects the match, which is what replace_text later acts on; on failure
// its cursor stays put.
bool FindReplaceDialog::find_once(CodeEditor* editor, bool backward) {
    QTextDocument::FindFlags flags = search_flags();
    if (backward) {
        flags |= QTextDocument::FindBackward;
    }
    return editor->find(find_input->text(), flags);
}

void FindReplaceDialog::find_text(bool backward) {
    CodeEditor* editor = target_editor_ ? target_editor_() : nullptr;
    if (editor == nullptr || find_input->text().isEmpty()) {
        return;
    }
    const QTextCursor start = editor->textCursor();
    // The edge of the selection where the search sets out: its end going forward, its start going
    // backward. It is taken before the first search and tells below whether wrapping can reach
    // anything new.
    const int from = backward ? start.selectionStart() : start.selectionEnd();
    if (find_once(editor, backward)) {
        return;
    }
    // Wrap around: search once more from the start (or the end going backward).
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    editor->setTextCursor(cursor);
    // A search that began there has already seen the whole document.
    const bool found = cursor.position() != from && find_once(editor, backward);
    if (!found) {
        QMessageBox::information(this, QStringLiteral("Find"), QStringLiteral("No matches found."));
    }
}

// Replaces the selected match and moves to the next one. With nothing selected it only searches,
// so a first press selects a match and a second one replaces it.
void FindReplaceDialog::replace_text() {
    CodeEditor* editor = target_editor_ ? target_editor_() : nullptr;
    if (editor == nullptr) {
        return;
    }
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) {
        find_text(false);
        return;
    }
    const QString selected = cursor.selectedText();
    const QString wanted = find_input->text();
    // Guards against overwriting a selection that is not the searched text. Only the case option
    // counts here, not whole words. An empty find field never matches, because the selection has
    // at least one character.
    const bool matches =
        case_sensitive->isChecked() ? selected == wanted : selected.toLower() == wanted.toLower();
    if (!matches) {
        return;
    }
    cursor.insertText(replace_input->text());
    // The cursor now stands after the inserted text, so the search below starts behind it:
    // replacing "a" by "aa" does not select the new text straight away.
    editor->setTextCursor(cursor);
    if (mark_modified_) {
        mark_modified_();
    }
    find_text(false);
}

void FindReplaceDialog::replace_all() {
    CodeEditor* editor = target_editor_ ? target_editor_() : nullptr;
    if (editor == nullptr) {
        return;
    }
    // Counts replacements made, even where the new text equals the old, so such a run also reports
    // the document as modified.
    const int count =
        morvane::editor::replace_all_in(editor, find_input->text(), replace_input->text(), search_flags());
    if (count > 0) {
        if (mark_modified_) {
            mark_modified_();
        }
        QMessageBox::information(this, QStringLiteral("Replace All"),
                                 QStringLiteral("Replaced %1 occurrence(s).").arg(count));
    } else {
        QMessageBox::information(this, QStringLiteral("Replace All"), QStringLiteral("No matches found."));
    }
}

}  // namespace morvane
