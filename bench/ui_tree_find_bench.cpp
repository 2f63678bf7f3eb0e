// Find in the tree view of a real main window (offscreen) on a generated document of about 10 MB:
// one search step (F3) for a text found often, for one found once near the end, and for one found
// nowhere (a whole round of the tree), each timed from the key to the revealed item. Reference: a
// step under 100 ms. Beside it, the filter (informational: it runs once per change of the text).
//
// Usage: ui_tree_find_bench [size-in-MB]   (default: 10)
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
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
#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"
#include "tree/tree_find_bar.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

double time_ms(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    {
        const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
        std::string text;
        for (std::size_t compact = target * 2 / 5;;) {
            auto parsed = morvane::json::parse(morvane::bench::generate_document(compact, 7));
            // One member near the end that a search can find once.
            auto& records = parsed.value->as_object().member_at(parsed.value->as_object().size() - 1).value;
            if (records.is_array() && !records.as_array().empty() && records.as_array().back().is_object()) {
                records.as_array().back().as_object().set("needle_key",
                                                          morvane::json::Value("unique-needle"));
            }
            text = morvane::json::write(*parsed.value);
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
    window.switch_view(ViewKind::Tree);
    QApplication::processEvents();
    int items = 0;
    for (QTreeWidgetItemIterator it(window.tree); *it; ++it) {
        ++items;
    }
    std::printf("== Find in the tree view: %.2f MB document, %d items ==\n",
                static_cast<double>(QFile(path).size()) / (1 << 20), items);

    TreeFindBar* bar = window.tree_find_bar;
    bar->open();
    const struct {
        const char* what;
        const char* needle;
    } searches[] = {
        {"text found often", "a"},
        {"text found once, near the end", "unique-needle"},
        {"text found nowhere (whole round)", "zzqqxx-not-there"},
    };
    for (const auto& s : searches) {
        bar->find_edit->setText(QString::fromLatin1(s.needle));
        window.tree->setCurrentItem(window.tree->topLevelItem(0));
        std::vector<double> ms;
        for (int i = 0; i < 9; ++i) {
            ms.push_back(time_ms([&] { bar->find_next(false); }));
        }
        std::sort(ms.begin(), ms.end());
        std::printf("search step, %-34s median %7.1f ms, worst %7.1f ms (reference: under 100 ms)\n", s.what,
                    ms[ms.size() / 2], ms.back());
    }
    bar->find_edit->setText(QStringLiteral("unique-needle"));
    const double filter_on = time_ms([&] { bar->filter_box->setChecked(true); });
    const double filter_off = time_ms([&] { bar->filter_box->setChecked(false); });
    std::printf("filter on %.1f ms, off %.1f ms (informational)\n", filter_on, filter_off);
    window.has_unsaved_changes = false;
    return 0;
}
