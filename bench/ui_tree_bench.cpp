// Tree mapping speed on generated documents of 1 MB and 10 MB, in a real main window (offscreen):
//  - filling the split tree from the document value (populate_tree), beside a bare loop that
//    creates the same QTreeWidgetItems with the same, ready-made texts and adds them to the same
//    tree (the floor of item creation; target: filling within 1.5x of it);
//  - reading the split tree back into a value (tree_to_dict), beside a bare walk that takes the two
//    texts of every item.
// Figures are items per second. A summary with each figure beside its reference follows the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/morvane.h"
#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"
#include "split/split_view_sync.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

using Clock = std::chrono::steady_clock;
using morvane::json::Value;

Morvane* window = nullptr;

// One item of the flattened tree: its parent's position in the list (-1 at the top) and its texts.
struct FlatItem {
    int parent;
    QString key;
    QString text;
};

struct Document {
    Value value;
    std::vector<FlatItem> items;
};

void flatten(const Value& container, int parent, std::vector<FlatItem>& out) {
    const auto add = [&](QString key, const Value& v) {
        const int self = static_cast<int>(out.size());
        out.push_back(
            {parent, std::move(key),
             v.is_container() ? QString() : QString::fromStdString(morvane::json::display_form(v))});
        if (v.is_container()) {
            flatten(v, self, out);
        }
    };
    if (container.is_object()) {
        for (const auto& member : container.as_object()) {
            add(QString::fromStdString(member.key), member.value);
        }
    } else if (container.is_array()) {
        int index = 0;
        for (const Value& element : container.as_array()) {
            add(QString::number(index++), element);
        }
    }
}

const Document& document(int megabytes) {
    static std::map<int, Document> cache;
    auto it = cache.find(megabytes);
    if (it == cache.end()) {
        const std::string text =
            morvane::bench::generate_document(static_cast<std::size_t>(megabytes) << 20, 7);
        morvane::json::ParseResult parsed = morvane::json::parse(text);
        if (!parsed.ok()) {
            std::fprintf(stderr, "generated document does not read: %s\n", parsed.error.message().c_str());
            std::abort();
        }
        Document doc;
        doc.value = std::move(*parsed.value);
        flatten(doc.value, -1, doc.items);
        it = cache.emplace(megabytes, std::move(doc)).first;
    }
    return it->second;
}

// Seconds per run of each measurement, for the summary.
std::map<std::string, std::vector<double>> runs;

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string key(const char* what, int mb) {
    return std::string(what) + " " + std::to_string(mb) + " MB";
}

void empty_split_tree() {
    window->split_sync->as_rebuild([] { window->split_tree->clear(); });
}

template <typename F>
void timed(benchmark::State& state, const std::string& name, F&& body, bool clear_before) {
    const Document& doc = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (clear_before) {
            empty_split_tree();
        }
        const auto start = Clock::now();
        body(doc);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        runs[name].push_back(seconds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(doc.items.size()));
    state.counters["items"] = static_cast<double>(doc.items.size());
}

void BM_FillSplitTree(benchmark::State& state) {
    timed(
        state, key("fill", static_cast<int>(state.range(0))),
        [](const Document& doc) { window->populate_tree(doc.value, window->split_tree); }, true);
}

// Same items, same texts, same tree; texts made beforehand, no icons, no inference of any kind.
void BM_BareItemLoop(benchmark::State& state) {
    timed(
        state, key("bare", static_cast<int>(state.range(0))),
        [](const Document& doc) {
            std::vector<QTreeWidgetItem*> made(doc.items.size());
            QList<QTreeWidgetItem*> top;
            for (size_t i = 0; i < doc.items.size(); ++i) {
                const FlatItem& f = doc.items[i];
                auto* item = f.parent < 0 ? new QTreeWidgetItem() : new QTreeWidgetItem(made[f.parent]);
                item->setText(0, f.key);
                item->setText(1, f.text);
                made[i] = item;
                if (f.parent < 0) {
                    top.append(item);
                }
            }
            window->split_sync->as_rebuild([&] { window->split_tree->addTopLevelItems(top); });
        },
        true);
}

void BM_ReadBackSplitTree(benchmark::State& state) {
    const Document& doc = document(static_cast<int>(state.range(0)));
    window->populate_tree(doc.value, window->split_tree);
    // Strings that spell numbers read back as numbers, so the value may differ; say so once.
    const bool same = window->tree_to_dict(nullptr, window->split_tree) == doc.value;
    state.counters["same_value"] = same ? 1 : 0;
    timed(
        state, key("read", static_cast<int>(state.range(0))),
        [](const Document&) {
            Value v = window->tree_to_dict(nullptr, window->split_tree);
            benchmark::DoNotOptimize(v);
        },
        false);
}

// The floor of reading: the two texts of every item, in the same order.
void BM_BareTextWalk(benchmark::State& state) {
    window->populate_tree(document(static_cast<int>(state.range(0))).value, window->split_tree);
    timed(
        state, key("walk", static_cast<int>(state.range(0))),
        [](const Document&) {
            qsizetype total = 0;
            std::vector<const QTreeWidgetItem*> stack{window->split_tree->invisibleRootItem()};
            while (!stack.empty()) {
                const QTreeWidgetItem* item = stack.back();
                stack.pop_back();
                for (int i = item->childCount() - 1; i >= 0; --i) {
                    const QTreeWidgetItem* child = item->child(i);
                    total += child->text(0).size() + child->text(1).size();
                    stack.push_back(child);
                }
            }
            benchmark::DoNotOptimize(total);
        },
        false);
}

BENCHMARK(BM_BareItemLoop)->Arg(1)->Arg(10)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillSplitTree)->Arg(1)->Arg(10)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTextWalk)->Arg(1)->Arg(10)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackSplitTree)
    ->Arg(1)
    ->Arg(10)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

void print_summary() {
    std::printf("\nTree mapping, items per second (median run), each beside its reference from this run:\n");
    for (int mb : {1, 10}) {
        if (runs.count(key("fill", mb)) == 0) {
            continue;
        }
        const double items = static_cast<double>(document(mb).items.size());
        const double fill = median(runs[key("fill", mb)]);
        const double bare = median(runs[key("bare", mb)]);
        std::printf("  %2d MB (%.0f items)\n", mb, items);
        std::printf(
            "    fill split tree   %12.0f items/s   bare item loop %12.0f items/s   ratio %.2fx (target <= "
            "1.5x)\n",
            items / fill, items / bare, fill / bare);
        if (runs.count(key("read", mb)) != 0) {
            const double read = median(runs[key("read", mb)]);
            const double walk = median(runs[key("walk", mb)]);
            std::printf(
                "    read back         %12.0f items/s   bare text walk %12.0f items/s   ratio %.2fx\n",
                items / read, items / walk, read / walk);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    auto main_window = std::make_unique<Morvane>();
    window = main_window.get();
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    empty_split_tree();
    main_window.reset();
    benchmark::Shutdown();
    return 0;
}
