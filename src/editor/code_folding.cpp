#include "editor/code_folding.h"

#include "editor/bracket_match.h"
#include "editor/code_editor.h"

#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace morvane {

namespace editor {

namespace {

// What the gutter knows of a block: whether it opens a fold, as of the block's revision.
class FoldMark : public QTextBlockUserData {
public:
    int revision = -1;
    bool opens = false;
};

}  // namespace

qsizetype unclosed_opener(QStringView line) {
    std::vector<qsizetype> brackets;
    brackets_outside_strings(line, 0, line.size(), brackets);
    std::vector<qsizetype> open;
    for (const qsizetype i : brackets) {
        if (is_opening_bracket(line[i])) {
            open.push_back(i);
        } else if (!open.empty()) {
            open.pop_back();
        }
    }
    return open.empty() ? -1 : open.front();
}

std::vector<FoldRange> fold_ranges(QStringView text) {
    std::vector<FoldRange> ranges;
    std::vector<int> open_lines;  // line of each bracket still open
    std::vector<qsizetype> brackets;
    int line = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        brackets.clear();
        brackets_outside_strings(text, start, end, brackets);
        for (const qsizetype i : brackets) {
            if (is_opening_bracket(text[i])) {
                open_lines.push_back(line);
            } else if (!open_lines.empty()) {
                const int first = open_lines.back();
                open_lines.pop_back();
                if (line > first + 1) {
                    ranges.push_back({first, line});
                }
            }
        }
        start = end + 1;
        ++line;
    }
    // Several brackets opened on one line: the line folds to the partner of the first of them,
    // which closes last.
    std::sort(ranges.begin(), ranges.end(), [](const FoldRange& a, const FoldRange& b) {
        return a.first != b.first ? a.first < b.first : a.last > b.last;
    });
    ranges.erase(std::unique(ranges.begin(), ranges.end(),
                             [](const FoldRange& a, const FoldRange& b) { return a.first == b.first; }),
                 ranges.end());
    return ranges;
}

CodeFolding::CodeFolding(CodeEditor* editor) : QObject(editor), editor_(editor) {
    block_count_ = editor->document()->blockCount();
    connect(editor->document(), &QTextDocument::contentsChange, this, &CodeFolding::on_contents_change);
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &CodeFolding::on_cursor_moved);
}

bool CodeFolding::opens_fold(const QTextBlock& block) const {
    auto* mark = static_cast<FoldMark*>(block.userData());
    if (mark == nullptr) {
        mark = new FoldMark;
        const_cast<QTextBlock&>(block).setUserData(mark);
    }
    if (mark->revision != block.revision()) {
        mark->revision = block.revision();
        mark->opens = unclosed_opener(block.text()) >= 0;
    }
    return mark->opens;
}

bool CodeFolding::is_folded(int line) const {
    const auto it = std::lower_bound(folds_.begin(), folds_.end(), line,
                                     [](const FoldRange& f, int l) { return f.first < l; });
    return it != folds_.end() && it->first == line;
}

bool CodeFolding::toggle(int line) {
    return is_folded(line) ? unfold(line) : fold(line);
}

bool CodeFolding::fold(int line) {
    QTextDocument* doc = editor_->document();
    const QTextBlock block = doc->findBlockByNumber(line);
    if (!block.isValid() || !block.isVisible() || is_folded(line)) {
        return false;
    }
    const qsizetype opener = unclosed_opener(block.text());
    if (opener < 0) {
        return false;
    }
    const QString text = editor_->document_text();
    const qsizetype match = matching_bracket(text, block.position() + opener);
    if (match < 0) {
        return false;
    }
    const int last = doc->findBlock(static_cast<int>(match)).blockNumber();
    if (last <= line + 1) {
        return false;
    }
    const int cursor_line = editor_->textCursor().blockNumber();
    if (cursor_line > line && cursor_line < last) {
        // The cursor does not stay in lines about to be hidden: it goes to the end of the fold's line.
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor_->setTextCursor(cursor);
    }
    const FoldRange range{line, last};
    folds_.insert(std::lower_bound(folds_.begin(), folds_.end(), range,
                                   [](const FoldRange& a, const FoldRange& b) { return a.first < b.first; }),
                  range);
    apply_visibility(line + 1, last - 1);
    emit folds_changed();
    return true;
}

bool CodeFolding::unfold(int line) {
    const auto it = std::lower_bound(folds_.begin(), folds_.end(), line,
                                     [](const FoldRange& f, int l) { return f.first < l; });
    if (it == folds_.end() || it->first != line) {
        return false;
    }
    const FoldRange range = *it;
    folds_.erase(it);
    apply_visibility(range.first + 1, range.last - 1);
    emit folds_changed();
    return true;
}

void CodeFolding::fold_all() {
    const QString text = editor_->document_text();
    std::vector<FoldRange> ranges = fold_ranges(text);
    if (ranges.empty()) {
        return;
    }
    folds_ = std::move(ranges);
    const int cursor_line = editor_->textCursor().blockNumber();
    // The cursor goes to the line of the outermost fold around it, which stays shown.
    for (const FoldRange& f : folds_) {
        if (f.first < cursor_line && cursor_line < f.last) {
            QTextCursor cursor(editor_->document()->findBlockByNumber(f.first));
            cursor.movePosition(QTextCursor::EndOfBlock);
            editor_->setTextCursor(cursor);
            break;
        }
    }
    apply_visibility(0, editor_->document()->blockCount() - 1);
    emit folds_changed();
}

void CodeFolding::unfold_all() {
    if (folds_.empty()) {
        return;
    }
    folds_.clear();
    apply_visibility(0, editor_->document()->blockCount() - 1);
    emit folds_changed();
}

void CodeFolding::apply_visibility(int from, int to) {
    QTextDocument* doc = editor_->document();
    from = std::max(from, 0);
    to = std::min(to, doc->blockCount() - 1);
    if (from > to) {
        return;
    }
    // A line is hidden while it lies strictly inside some fold.
    auto next = folds_.begin();
    int hidden_before = -1;  // lines up to, not including, this one are hidden
    QTextBlock block = doc->findBlockByNumber(from);
    const int start_position = block.position();
    int end_position = start_position;
    for (int line = from; line <= to && block.isValid(); ++line, block = block.next()) {
        while (next != folds_.end() && next->first < line) {
            hidden_before = std::max(hidden_before, next->last);
            ++next;
        }
        const bool visible = line >= hidden_before;
        if (block.isVisible() != visible) {
            block.setVisible(visible);
        }
        end_position = block.position() + block.length();
    }
    // Laying the lines out again is no change of the text: no contentsChange, no undo step.
    doc->markContentsDirty(start_position, end_position - start_position);
    editor_->viewport()->update();
    editor_->line_number_area->update();
    editor_->ensureCursorVisible();
}

void CodeFolding::on_contents_change(int position, int /*removed*/, int added) {
    QTextDocument* doc = editor_->document();
    const int count = doc->blockCount();
    const int delta = count - block_count_;
    block_count_ = count;
    if (folds_.empty()) {
        return;
    }
    // The lines the change touched, before it (first, last_before) and after it (first, last_after).
    const int first = doc->findBlock(position).blockNumber();
    const QTextBlock end_block = doc->findBlock(position + added);
    const int last_after = end_block.isValid() ? end_block.blockNumber() : count - 1;
    const int last_before = last_after - delta;
    int show_from = -1;
    int show_to = -1;
    std::vector<FoldRange> kept;
    kept.reserve(folds_.size());
    for (const FoldRange& f : folds_) {
        if (f.last < first) {
            kept.push_back(f);
        } else if (f.first > last_before) {
            kept.push_back({f.first + delta, f.last + delta});
        } else if (delta == 0 && first == last_before && (first == f.last || first == f.first) &&
                   (first == f.last || opens_fold(doc->findBlockByNumber(first)))) {
            // Typing on a fold's own line or on its closing line, both shown: the fold keeps its
            // lines, as long as its line still opens a bracket (whose marker unfolds it).
            kept.push_back(f);
        } else {
            // Touched: opened. Its lines, as they are numbered now, are shown again.
            const int from = std::min(f.first, first);
            const int to = f.last > last_before ? f.last + delta : last_after;
            show_from = show_from < 0 ? from : std::min(show_from, from);
            show_to = std::max(show_to, to);
        }
    }
    const bool opened = kept.size() != folds_.size();
    folds_ = std::move(kept);
    if (opened) {
        apply_visibility(show_from, show_to);
        emit folds_changed();
    }
}

void CodeFolding::on_cursor_moved() {
    const QTextBlock block = editor_->textCursor().block();
    if (folds_.empty() || block.isVisible()) {
        return;
    }
    // Put there by a search, Go to Line or the history: every fold hiding the line opens.
    const int line = block.blockNumber();
    int from = line;
    int to = line;
    std::erase_if(folds_, [&](const FoldRange& f) {
        if (f.first < line && line < f.last) {
            from = std::min(from, f.first + 1);
            to = std::max(to, f.last - 1);
            return true;
        }
        return false;
    });
    apply_visibility(from, to);
    emit folds_changed();
}

}  // namespace editor

}  // namespace morvane
