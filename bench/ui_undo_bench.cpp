// The undo history on a generated document of about 10 MB in a real main window (offscreen): 100
// tree edits (values typed in place and records deleted) in the tree view and in the split view,
// and 100 code edits in the code view. Printed for each: the heap in use with the document shown
// and no history, the same after the 100 steps (reference: at most 2x), the bytes the history
// keeps beside what 100 whole-document copies would keep, and the time of one undo and one redo.
//
// Usage: ui_undo_bench [size-in-MB]   (default: 10)
#include <malloc.h>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/morvane.h"
#include "editor/code_editor.h"
#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"
#include "split/undo_history.h"
#include "tree/tree_item_delegate.h"
#include "tree/tree_mapping.h"
#include "ui/document_history.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

constexpr int kSteps = 100;

double heap_mb() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// Lets the work queued by opening the document (fits, refreshes, freed buffers) finish, so the
// heap measured before the edits is the document's, not the opening's.
void settle() {
    for (int i = 0; i < 30; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

double time_ms(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The first item with at least `min_children` children, walking down from the top.
QTreeWidgetItem* records_of(QTreeWidget* tree, int min_children) {
    std::vector<QTreeWidgetItem*> stack;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        stack.push_back(tree->topLevelItem(i));
    }
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (item->childCount() >= min_children) {
            return item;
        }
        for (int i = item->childCount() - 1; i >= 0; --i) {
            stack.push_back(item->child(i));
        }
    }
    return nullptr;
}

// The first leaf under `item` (in pre-order) whose value can be typed over with another one of its
// type: a null cannot.
QTreeWidgetItem* editable_leaf(QTreeWidgetItem* item) {
    if (item->childCount() == 0) {
        return morvane::tree::item_type(item) == morvane::tree::ValueType::Null ? nullptr : item;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        if (QTreeWidgetItem* leaf = editable_leaf(item->child(i))) {
            return leaf;
        }
    }
    return nullptr;
}

// A text of the leaf's type (the value-change handler refuses others with a message) that differs
// from the one it shows: typing the value a cell already holds changes nothing and is no step.
QString other_value_text(const QTreeWidgetItem* leaf, int i) {
    using morvane::tree::ValueType;
    const ValueType type = morvane::tree::item_type(leaf);
    const QString old = leaf->text(1);
    QString text;
    if (type == ValueType::Number) {
        text = QString::number(1000000 + i);
    } else if (type == ValueType::Bool) {
        return old == QLatin1String("true") ? QStringLiteral("false") : QStringLiteral("true");
    } else if (type == ValueType::Color) {
        text = QStringLiteral("#1234%1").arg(i % 100, 2, 10, QLatin1Char('0'));
    } else {
        text = QStringLiteral("edited %1").arg(i);
    }
    return text != old ? text : text + QLatin1Char('0');
}

struct Report {
    const char* what;
    double before_mb = 0;
    double after_mb = 0;
    std::size_t history_bytes = 0;
    std::size_t steps = 0;
    double undo_ms = 0;
    double redo_ms = 0;
};

void print(const Report& r, double document_value_mb) {
    std::printf("%-28s heap %.1f MB -> %.1f MB with %zu steps: x%.2f (reference: %d steps, at most x2.00)\n",
                r.what, r.before_mb, r.after_mb, r.steps, r.after_mb / r.before_mb, kSteps);
    std::printf("%-28s history keeps %.3f MB; %d whole-document copies would keep %.1f MB\n", "",
                static_cast<double>(r.history_bytes) / (1 << 20), kSteps, document_value_mb * kSteps);
    std::printf("%-28s one undo %.1f ms, one redo %.1f ms (median)\n", "", r.undo_ms, r.redo_ms);
}

Report run_tree_edits(Morvane& window, const QString& path, ViewKind view, const char* what) {
    Report r{what};
    window._open_file(path);
    if (view != ViewKind::Split) {
        window.switch_view(view);
    }
    QApplication::processEvents();
    QTreeWidget* tree = window.view_tree();
    QTreeWidgetItem* records = records_of(tree, kSteps + 10);
    settle();
    r.before_mb = heap_mb();
    auto& steps = window.undo_history->history();
    int typed_steps = 0;
    int delete_steps = 0;
    for (int i = 0; i < kSteps; ++i) {
        const std::size_t steps_before = steps.size();
        if (i % 2 == 0) {
            // A value typed in place through the tree's own delegate.
            QTreeWidgetItem* leaf = editable_leaf(records->child(i));
            if (leaf == nullptr) {
                std::printf("!! record %d holds no value to type over\n", i);
                continue;
            }
            const QString text = other_value_text(leaf, i);
            auto* delegate = qobject_cast<TreeItemDelegate*>(tree->itemDelegate());
            QLineEdit line;
            line.setText(text);
            delegate->setModelData(&line, tree->model(), tree->indexFromItem(leaf, 1));
        } else {
            tree->clearSelection();
            records->child(records->childCount() - 1)->setSelected(true);
            window.force_delete_items(tree);
        }
        QApplication::processEvents();
        (i % 2 == 0 ? typed_steps : delete_steps) += static_cast<int>(steps.size() - steps_before);
        if (steps.size() == steps_before) {
            std::printf("!! step %d (%s) left no history step\n", i, i % 2 == 0 ? "typed" : "delete");
        }
    }
    std::printf("%-28s steps recorded: %d typed values of %d, %d deletes of %d\n", what, typed_steps,
                kSteps / 2, delete_steps, kSteps / 2);
    QApplication::processEvents();
    auto& history = window.undo_history->history();
    r.history_bytes = history.bytes();
    r.steps = history.size();
    r.after_mb = heap_mb();
    std::vector<double> undos;
    std::vector<double> redos;
    for (int i = 0; i < 15; ++i) {
        undos.push_back(time_ms([&] { window.undo_action(); }));
    }
    for (int i = 0; i < 15; ++i) {
        redos.push_back(time_ms([&] { window.redo_action(); }));
    }
    r.undo_ms = median(undos);
    r.redo_ms = median(redos);
    if (history.size() != static_cast<std::size_t>(kSteps)) {
        std::printf("!! %s: %zu steps recorded, %d expected\n", what, history.size(), kSteps);
    }
    return r;
}

Report run_code_edits(Morvane& window, const QString& path) {
    Report r{"code view, typing"};
    window._open_file(path);
    window.switch_view(ViewKind::Text);
    QApplication::processEvents();
    CodeEditor* editor = window.text_editor;
    settle();
    r.before_mb = heap_mb();
    for (int i = 0; i < kSteps; ++i) {
        // An edit at a new place each time (no two merge): a blank after a line's first character.
        QTextCursor cursor(editor->document()->findBlockByNumber(10 + i * 50));
        cursor.movePosition(QTextCursor::NextCharacter);
        cursor.insertText(QStringLiteral(" "));
    }
    QApplication::processEvents();
    auto& history = window.undo_history->history();
    r.history_bytes = history.bytes();
    r.steps = history.size();
    r.after_mb = heap_mb();
    std::vector<double> undos;
    std::vector<double> redos;
    for (int i = 0; i < 15; ++i) {
        undos.push_back(time_ms([&] { window.undo_action(); }));
    }
    for (int i = 0; i < 15; ++i) {
        redos.push_back(time_ms([&] { window.redo_action(); }));
    }
    r.undo_ms = median(undos);
    r.redo_ms = median(redos);
    if (history.size() != static_cast<std::size_t>(kSteps)) {
        std::printf("!! code view: %zu steps recorded, %d expected\n", history.size(), kSteps);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    double value_mb = 0;
    {
        const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
        std::string text;
        for (std::size_t compact = target * 2 / 5;;) {
            auto parsed = morvane::json::parse(morvane::bench::generate_document(compact, 7));
            text = morvane::json::write(*parsed.value);
            value_mb = static_cast<double>(morvane::ui::value_bytes(*parsed.value)) / (1 << 20);
            if (text.size() <= target + target / 20) {
                break;
            }
            compact = compact * target / text.size();
        }
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::printf("== Undo history on a %.2f MB document (its value: about %.1f MB) ==\n",
                static_cast<double>(QFile(path).size()) / (1 << 20), value_mb);

    Morvane window;
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
    print(run_tree_edits(window, path, ViewKind::Tree, "tree view, tree edits"), value_mb);
    print(run_tree_edits(window, path, ViewKind::Split, "split view, tree edits"), value_mb);
    print(run_code_edits(window, path), value_mb);
    window.has_unsaved_changes = false;
    return 0;
}
