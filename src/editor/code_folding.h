// Folding of the objects and arrays of a code editor's text: a line that opens an object or array
// closed on a later line can hide the lines in between. Folding only hides lines (their blocks stay
// in the document): the text, its modified flag and its undo history are untouched. An edit that
// touches a fold's hidden lines, joins or splits its lines, or leaves its first line without an
// opening bracket opens it, and so does a cursor that lands in hidden lines.
#pragma once

#include <QObject>
#include <QStringView>
#include <QTextBlock>

#include <vector>

namespace morvane {

class CodeEditor;

namespace editor {

// Lines counted from 0: the line of an opening bracket and the line of its partner.
struct FoldRange {
    int first = 0;
    int last = 0;
    bool operator==(const FoldRange&) const = default;
};

// Index in `line` of the first opening bracket outside strings that the line does not close, or
// -1 when there is none.
qsizetype unclosed_opener(QStringView line);

// Every range that can fold in `text`: for each line, its first unclosed opener and the line of
// the partner, where at least one line lies between the two. Sorted by first line.
std::vector<FoldRange> fold_ranges(QStringView text);

// The folds of one editor.
class CodeFolding : public QObject {
    Q_OBJECT
public:
    explicit CodeFolding(CodeEditor* editor);

    // Whether the block opens an object or array it does not close (the gutter shows a marker).
    // Answered from a cache kept per block until the block's text changes.
    bool opens_fold(const QTextBlock& block) const;
    bool is_folded(int line) const;
    // Folds the object or array that `line` opens, or unfolds it when folded. Returns whether
    // anything changed.
    bool toggle(int line);
    bool fold(int line);
    bool unfold(int line);
    void fold_all();
    void unfold_all();
    const std::vector<FoldRange>& folds() const { return folds_; }

signals:
    void folds_changed();

private:
    void on_contents_change(int position, int removed, int added);
    void on_cursor_moved();
    // Gives each block of lines [from, to] the visibility the folds call for, and has the editor
    // lay them out again.
    void apply_visibility(int from, int to);

    CodeEditor* editor_;
    std::vector<FoldRange> folds_;  // sorted by first line
    int block_count_ = 1;
};

}  // namespace editor

}  // namespace morvane
