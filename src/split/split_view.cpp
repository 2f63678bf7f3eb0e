// Keeping the split view's code pane and tree pane in step, the pane limits and the pane swap.
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTextCursor>
#include <cstdio>

#include "app/morvane.h"
#include "editor/code_editor.h"
#include "json/reader.h"
#include "json/writer.h"
#include "split/tree_overlay.h"

namespace {

// The character count includes the final paragraph separator, so the last valid cursor position is
// one less: for the text "abc" the count is 4, and an offset of 9 lands on 3.
void place_cursor(CodeEditor* editor, int offset) {
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(std::min(offset, editor->document()->characterCount() - 1));
    editor->setTextCursor(cursor);
}

void report_failure(const char* what) {
    std::printf("Error updating split view: %s\n", what);
    std::fflush(stdout);
}

}  // namespace

void Morvane::rebuild_split_tree(const morvane::json::Value& value) {
    // The guard restores the flag's earlier value on every way out, an exception from the filling
    // included.
    QScopedValueRollback<bool> guard(split_tree_rebuilding, true);
    populate_tree(value, split_tree);
}

void Morvane::update_split_view(bool from_tree) {
    if (from_tree) {
        try {
            morvane::json::Value value = tree_to_dict(nullptr, split_tree);
            const auto layout = split_text->current_mode == QLatin1String("minify")
                                    ? morvane::json::Layout::Compact
                                    : morvane::json::Layout::Beautified;
            // The tree is read and its text written before either pane is touched, so an exception
            // from these steps leaves the panes and data as they were.
            const QString text = json_text_for_editor(value, layout);
            // Taken first because setPlainText() sends the cursor back to the start.
            const int offset = split_text->textCursor().position();
            {
                const QSignalBlocker block(split_text);
                split_text->setPlainText(text);
                place_cursor(split_text, offset);
            }
            data = std::move(value);
            set_modified(true);
            tree_overlay->hide();
            split_tree->setEnabled(true);
        } catch (const std::exception& e) {
            report_failure(e.what());
        }
        return;
    }

    try {
        const int offset = split_text->textCursor().position();
        auto result = read_json_text(split_text->document_text());
        if (!result.ok()) {
            // The tree keeps its last items, covered and disabled, and data keeps its last value
            // until the text reads again.
            tree_overlay->show();
            tree_overlay->raise();
            split_tree->setEnabled(false);
            return;
        }
        {
            const QSignalBlocker block(split_tree);
            refill_split_tree_keeping_expanded(*result.value);
        }
        place_cursor(split_text, offset);
        // Moved out only now, since the refill above still reads the value.
        data = std::move(*result.value);
        set_modified(true);
        tree_overlay->hide();
        split_tree->setEnabled(true);
    } catch (const std::exception& e) {
        report_failure(e.what());
    }
}

void Morvane::swap_split_layout() {
    if (current_view != QLatin1String("split")) {
        return;
    }
    QWidget* right = splitter->widget(1);
    // Read before the move, then handed back crosswise so each pane keeps its width: 300 and 700
    // become 700 and 300.
    const QList<int> sizes = splitter->sizes();
    splitter->insertWidget(0, right);
    splitter->setSizes({sizes.value(1), sizes.value(0)});
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
}

void Morvane::enforce_split_limits(int /*pos*/, int /*index*/) {
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2) {
        return;
    }
    const int total = sizes[0] + sizes[1];
    // A total of 1000 gives the bounds 150 and 850, so a first pane of 100 becomes 150 and the
    // second 850.
    const int low = static_cast<int>(total * 0.15);
    const int high = static_cast<int>(total * 0.85);
    const int first = sizes[0];
    if (first < low) {
        splitter->setSizes({low, total - low});
    } else if (first > high) {
        splitter->setSizes({high, total - high});
    }
}
