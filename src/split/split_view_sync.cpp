#include "split/split_view_sync.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextCursor>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "editor/code_editor.h"
#include "split/tree_overlay.h"
#include "tree/tree_mapping.h"
#include "ui/document_host.h"
#include "ui/json_text.h"

namespace {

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

SplitViewSync::SplitViewSync(DocumentHost& host, const TreeMapping& mapping, CodeEditor* split_text,
                             QTreeWidget* split_tree, QSplitter* splitter, QObject* parent)
    : QObject(parent),
      host_(host),
      mapping_(mapping),
      split_text_(split_text),
      split_tree_(split_tree),
      splitter_(splitter) {}

void SplitViewSync::connect_signals() {
    connect(split_tree_, &QTreeWidget::itemChanged, this, [this] { update_split_view(true); });
    connect(split_tree_->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (!rebuilding_) {
            update_split_view(true);
        }
    });
    connect(split_tree_->model(), &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!rebuilding_) {
            update_split_view(true);
        }
    });
    connect(split_text_, &QPlainTextEdit::textChanged, this, [this] { update_split_view(false); });
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { enforce_limits(); });
}

void SplitViewSync::rebuild_tree(const morvane::json::Value& value) {
    QScopedValueRollback<bool> guard(rebuilding_, true);
    mapping_.fill(split_tree_, value);
}

void SplitViewSync::refill_tree_keeping_expanded(const morvane::json::Value& value) {
    QScopedValueRollback<bool> guard(rebuilding_, true);
    mapping_.refill_keeping_expanded(split_tree_, value);
}

void SplitViewSync::show_tree_usable(bool usable) {
    if (overlay_ != nullptr) {
        if (usable) {
            overlay_->hide();
        } else {
            overlay_->show();
            overlay_->raise();
        }
    }
    split_tree_->setEnabled(usable);
}

void SplitViewSync::update_split_view(bool from_tree) {
    if (from_tree) {
        try {
            morvane::json::Value value = mapping_.read(split_tree_);
            const auto layout = split_text_->current_mode == QLatin1String("minify")
                                    ? morvane::json::Layout::Compact
                                    : morvane::json::Layout::Beautified;
            const QString text = json_text_for_editor(value, layout);
            const int offset = split_text_->textCursor().position();
            {
                const QSignalBlocker block(split_text_);
                split_text_->setPlainText(text);
                place_cursor(split_text_, offset);
            }
            host_.set_document(std::move(value));
            host_.set_modified(true);
            show_tree_usable(true);
        } catch (const std::exception& e) {
            report_failure(e.what());
        }
        return;
    }

    try {
        const int offset = split_text_->textCursor().position();
        auto result = read_json_text(split_text_->document_text());
        if (!result.ok()) {
            show_tree_usable(false);
            return;
        }
        {
            const QSignalBlocker block(split_tree_);
            refill_tree_keeping_expanded(*result.value);
        }
        place_cursor(split_text_, offset);
        host_.set_document(std::move(*result.value));
        host_.set_modified(true);
        show_tree_usable(true);
    } catch (const std::exception& e) {
        report_failure(e.what());
    }
}

void SplitViewSync::swap_layout() {
    QWidget* right = splitter_->widget(1);
    const QList<int> sizes = splitter_->sizes();
    splitter_->insertWidget(0, right);
    splitter_->setSizes({sizes.value(1), sizes.value(0)});
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
}

void SplitViewSync::enforce_limits() {
    const QList<int> sizes = splitter_->sizes();
    if (sizes.size() < 2) {
        return;
    }
    const int total = sizes[0] + sizes[1];
    const int low = static_cast<int>(total * 0.15);
    const int high = static_cast<int>(total * 0.85);
    const int first = sizes[0];
    if (first < low) {
        splitter_->setSizes({low, total - low});
    } else if (first > high) {
        splitter_->setSizes({high, total - high});
    }
}
