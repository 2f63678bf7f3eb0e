// Edits in the split view of a real main window (offscreen) on generated documents of about 1 and
// 10 MB: a value edit, a delete, a drag-move and a paste, each timed from the edit until the code
// pane and the document have followed (median and worst of several runs). Beside each, two bare
// QTreeWidgets holding the same items do the same item operation: one as Qt sets it up (each row's
// height asked of the delegate) and one with uniform row heights, as the editor's trees are set up
// (one row's height serves for all). Beside all, the split view's whole tree-to-text rewrite (what
// an edit costs when it cannot patch only its part of the document and the text) and Qt's floor for
// a rewrite of the whole code pane: the same text set into a bare QPlainTextEdit. Targets: each edit
// under 100 ms at 1 MB and under 250 ms at 10 MB.
//
// Usage: ui_tree_edit_bench [size-in-MB ...]   (default: 1 10)
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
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
#include "split/split_view_sync.h"
#include "ui/json_text.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

constexpr int kRuns = 15;

double time_ms(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figure {
    std::vector<double> ms;
    double median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
    double worst() const { return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()); }
};

// Plain items with the two texts, as a QTreeWidget holds the document without any of our code.
QList<QTreeWidgetItem*> bare_items(const morvane::json::Value& value) {
    QList<QTreeWidgetItem*> items;
    const auto make = [](const QString& key, const morvane::json::Value& v) {
        auto* item = new QTreeWidgetItem(QStringList{
            key, v.is_container() ? QString() : morvane::ui::to_qstring(morvane::json::display_form(v))});
        if (v.is_container()) {
            item->addChildren(bare_items(v));
        }
        return item;
    };
    if (value.is_object()) {
        for (const auto& member : value.as_object()) {
            items.append(make(morvane::ui::to_qstring(member.key), member.value));
        }
    } else if (value.is_array()) {
        int i = 0;
        for (const auto& element : value.as_array()) {
            items.append(make(QString::number(i++), element));
        }
    }
    return items;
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

// The first leaf below `item`.
QTreeWidgetItem* first_leaf(QTreeWidgetItem* item) {
    while (item != nullptr && item->childCount() > 0) {
        item = item->child(0);
    }
    return item;
}

void drop_above(QTreeWidget* tree, QTreeWidgetItem* target, const std::function<void(QDropEvent&)>& deliver) {
    tree->scrollToItem(target, QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const QRect r = tree->visualItemRect(target);
    QMimeData mime;
    QDropEvent event(QPointF(r.center().x(), r.top() + 1), Qt::MoveAction, &mime, Qt::LeftButton,
                     Qt::NoModifier);
    deliver(event);
}

bool run_size(int megabytes) {
    const double target_ms = megabytes >= 10 ? 250.0 : 100.0;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    morvane::json::Value document;
    {
        // Beautified on disk, as the editor saves it, about `megabytes` in size.
        const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
        std::string text;
        for (std::size_t compact = target * 2 / 5;;) {
            auto parsed = morvane::json::parse(morvane::bench::generate_document(compact, 7));
            text = morvane::json::write(*parsed.value);
            document = std::move(*parsed.value);
            if (text.size() <= target + target / 20) {
                break;
            }
            compact = compact * target / text.size();
        }
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), static_cast<qint64>(text.size()));
    }

    Morvane window;
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
    window._open_file(path);
    QApplication::processEvents();
    QTreeWidget* tree = window.split_tree;
    window.split_tree->setFocus();
    QTreeWidgetItem* records = records_of(tree, 50);
    if (records == nullptr) {
        std::fprintf(stderr, "no list of records in the generated document\n");
        return false;
    }

    QTreeWidget bare;
    QTreeWidget uniform;
    uniform.setUniformRowHeights(true);
    for (QTreeWidget* t : {&bare, &uniform}) {
        t->setColumnCount(2);
        t->resize(800, 700);
        t->addTopLevelItems(bare_items(document));
        t->expandAll();
        t->show();
    }
    QApplication::processEvents();
    QTreeWidgetItem* bare_records = records_of(&bare, 50);
    QTreeWidgetItem* uniform_records = records_of(&uniform, 50);

    int items = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        ++items;
    }
    std::printf("\n== Split view edits on a %.2f MB document (%d items), %d runs each ==\n",
                static_cast<double>(QFile(path).size()) / (1 << 20), items, kRuns);

    Figure refresh, value, bare_value, uniform_value, del, bare_del, uniform_del, move, bare_move,
        uniform_move, paste, bare_paste, uniform_paste;
    for (int i = 0; i < kRuns; ++i) {
        refresh.ms.push_back(time_ms([&] { window.split_sync->rewrite_text_from_tree(); }));
    }

    // A value edit: the text of a leaf changes, as when the in-place editor commits.
    for (int i = 0; i < kRuns; ++i) {
        QTreeWidgetItem* leaf = first_leaf(records->child(i));
        QTreeWidgetItem* bare_leaf = first_leaf(bare_records->child(i));
        QTreeWidgetItem* uniform_leaf = first_leaf(uniform_records->child(i));
        const QString text = QStringLiteral("edited %1").arg(i);
        value.ms.push_back(time_ms([&] { leaf->setText(1, text); }));
        bare_value.ms.push_back(time_ms([&] { bare_leaf->setText(1, text); }));
        uniform_value.ms.push_back(time_ms([&] { uniform_leaf->setText(1, text); }));
    }
    // A delete of one selected record, without a question.
    for (int i = 0; i < kRuns; ++i) {
        tree->clearSelection();
        records->child(records->childCount() - 1)->setSelected(true);
        del.ms.push_back(time_ms([&] { window.force_delete_items(tree); }));
        bare_del.ms.push_back(
            time_ms([&] { delete bare_records->takeChild(bare_records->childCount() - 1); }));
        uniform_del.ms.push_back(
            time_ms([&] { delete uniform_records->takeChild(uniform_records->childCount() - 1); }));
    }
    // A drag-move: the second record dropped above the first.
    for (int i = 0; i < kRuns; ++i) {
        tree->clearSelection();
        tree->setCurrentItem(records->child(1));
        drop_above(tree, records->child(0), [&](QDropEvent& event) {
            move.ms.push_back(time_ms([&] { window.handleDropEvent(&event, tree); }));
        });
        drop_above(&bare, bare_records->child(0), [&](QDropEvent&) {
            bare_move.ms.push_back(
                time_ms([&] { bare_records->insertChild(0, bare_records->takeChild(1)); }));
        });
        drop_above(&uniform, uniform_records->child(0), [&](QDropEvent&) {
            uniform_move.ms.push_back(
                time_ms([&] { uniform_records->insertChild(0, uniform_records->takeChild(1)); }));
        });
    }
    // A paste of a small object under the current record.
    const QString pasted = QStringLiteral(R"({"pasted": {"name": "x", "tags": ["a", "b", 1, 2.5, null]}})");
    QGuiApplication::clipboard()->setText(pasted);
    const auto parsed_paste = morvane::json::parse(pasted.toStdString());
    for (int i = 0; i < kRuns; ++i) {
        tree->setCurrentItem(records->child(i + 1));
        paste.ms.push_back(time_ms([&] { window.paste_action(); }));
        bare_paste.ms.push_back(
            time_ms([&] { bare_records->child(i + 1)->addChildren(bare_items(*parsed_paste.value)); }));
        uniform_paste.ms.push_back(
            time_ms([&] { uniform_records->child(i + 1)->addChildren(bare_items(*parsed_paste.value)); }));
    }
    const bool in_step = window.data == read_json_text(window.split_text->toPlainText()).value;

    // Qt's floor for rewriting the whole code pane: the same text set into a bare QPlainTextEdit.
    Figure bare_pane;
    {
        const QString text = window.split_text->toPlainText();
        QPlainTextEdit plain;
        plain.resize(400, 700);
        plain.show();
        for (int i = 0; i < 5; ++i) {
            bare_pane.ms.push_back(
                time_ms([&] { plain.setPlainText(i % 2 ? text : text + QLatin1Char(' ')); }));
        }
    }

    std::printf(
        "\n  operation      median     worst    | bare QTreeWidget, same item operation (median):\n"
        "                                       |   per-row heights   uniform heights\n");
    const auto row = [&](const char* what, const Figure& ours, const Figure& ref, const Figure& uniform_ref) {
        std::printf("  %-12s %8.2f ms %8.2f ms | %11.3f ms %14.3f ms   (target < %.0f ms: %s)\n", what,
                    ours.median(), ours.worst(), ref.median(), uniform_ref.median(), target_ms,
                    ours.worst() < target_ms ? "met" : "MISSED");
    };
    row("value edit", value, bare_value, uniform_value);
    row("delete", del, bare_del, uniform_del);
    row("drag-move", move, bare_move, uniform_move);
    row("paste", paste, bare_paste, uniform_paste);
    std::printf(
        "  the split view's whole tree-to-text rewrite alone (read the whole tree, write the whole\n"
        "  text; an edit patches only its part of both when it can): %.2f ms (median)\n",
        refresh.median());
    std::printf("  Qt's floor, the whole text set into a bare QPlainTextEdit: %.2f ms (median)\n",
                bare_pane.median());
    std::printf("  code pane and document in step after the edits: %s\n", in_step ? "yes" : "NO");
    window.has_unsaved_changes = false;
    return in_step;
}

}  // namespace

int main(int argc, char** argv) {
    const morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (sizes.empty()) {
        sizes = {1, 10};
    }
    bool ok = true;
    for (const int megabytes : sizes) {
        ok = run_size(megabytes) && ok;
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
