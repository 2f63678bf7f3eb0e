// Drives a real main window (offscreen) on generated documents of 1, 10 and 100 MB and prints, as
// medians: opening until the split view is shown (and its parts), a keystroke in the split code pane,
// each view switch, Save, and peak memory; beside them, reading and parsing the same file with
// RapidJSON, the floor for any editor that must at least parse the file.
//
// Usage: ui_app_bench [size-in-MB ...]   (default: 1 10 100; each size runs in its own process so that
// peak memory is per document)
#include <rapidjson/document.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/morvane.h"
#include "editor/code_editor.h"
#include "editor/json_syntax_highlighter.h"
#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"
#include "ui/json_text.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double time_ms(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return ms_since(start);
}

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

long peak_rss_kb() {
    return status_kb("VmHWM");
}

// Plain items for the members or elements of `value`: key and display text, nothing else.
QList<QTreeWidgetItem*> bare_items(const morvane::json::Value& value) {
    QList<QTreeWidgetItem*> items;
    const auto make = [](const QString& key, const morvane::json::Value& v) {
        auto* item = new QTreeWidgetItem(QStringList{
            key, v.is_container() ? QString() : morvane::ui::to_qstring(morvane::json::write(v, {}))});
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

QByteArray read_all(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Qt's own cost of holding the text and the tree of the document at `path`, measured in this
// (fresh) process: a bare QPlainTextEdit given the text, then plain items with the two texts added
// to a shown QTreeWidget and expanded. Prints "floor <text ms> <tree ms> <peak kB>".
void run_floor(const QString& path) {
    QByteArray bytes = read_all(path);
    const auto parsed =
        morvane::json::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    const QString text = QString::fromUtf8(bytes);
    bytes.clear();
    QPlainTextEdit pane;
    pane.setLineWrapMode(QPlainTextEdit::NoWrap);
    const double text_ms = time_ms([&] { pane.setPlainText(text); });
    QTreeWidget tree;
    tree.resize(800, 600);
    tree.show();
    const double tree_ms = time_ms([&] {
        tree.addTopLevelItems(bare_items(*parsed.value));
        tree.expandAll();
        QApplication::processEvents();
    });
    std::printf("floor %.3f %.3f %ld\n", text_ms, tree_ms, peak_rss_kb());
}

// run_floor() in a child process: {text ms, tree ms, peak MB}.
std::array<double, 3> fresh_floor(const QString& path) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor"), path});
    child.waitForFinished(-1);
    std::array<double, 3> result{0, 0, 0};
    long peak_kb = 0;
    const QByteArray out = child.readAllStandardOutput();
    const int at = out.indexOf("floor ");
    if (at >= 0 &&
        std::sscanf(out.constData() + at, "floor %lf %lf %ld", &result[0], &result[1], &peak_kb) == 3) {
        result[2] = peak_kb / 1024.0;
    }
    return result;
}

void run_size(int megabytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    {
        // Stored beautified, as Morvane itself saves documents, and about `megabytes` on disk: the
        // beautified form of a generated document is about 2.5 times its compact size.
        const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
        std::string text;
        for (std::size_t compact = target * 2 / 5;;) {
            const auto parsed = morvane::json::parse(morvane::bench::generate_document(compact, 7));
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
    const double file_mb = static_cast<double>(QFile(path).size()) / (1 << 20);
    const int rounds = megabytes >= 100 ? 1 : (megabytes >= 10 ? 3 : 5);
    std::printf("\n== generated document: %.1f MB on disk (%d round%s) ==\n", file_mb, rounds,
                rounds > 1 ? "s" : "");

    // The floor: RapidJSON reading and parsing the same file.
    std::vector<double> floor_ms;
    for (int i = 0; i < rounds; ++i) {
        floor_ms.push_back(time_ms([&] {
            const QByteArray bytes = read_all(path);
            rapidjson::Document d;
            d.Parse<rapidjson::kParseFullPrecisionFlag>(bytes.constData(),
                                                        static_cast<std::size_t>(bytes.size()));
        }));
    }

    // Qt's floor for holding the text and the tree, in a fresh process as the window's first open
    // is: the first use of memory costs a process far more than memory it has used and freed.
    std::vector<double> fresh_text_ms, fresh_tree_ms, fresh_peak_mb;
    for (int i = 0; i < rounds; ++i) {
        const auto [text_ms, tree_ms, peak_mb] = fresh_floor(path);
        fresh_text_ms.push_back(text_ms);
        fresh_tree_ms.push_back(tree_ms);
        fresh_peak_mb.push_back(peak_mb);
    }

    // The window's own operations. Peak memory is read after the first round, before anything
    // else of the benchmark's holds a copy of the document.
    std::vector<double> read_ms, parse_ms, fill_ms, pane_ms, bare_pane_ms, bare_tree_ms, open_ms, key_ms,
        save_ms;
    std::vector<std::pair<QString, std::vector<double>>> switches = {
        {"split -> tree", {}}, {"tree -> text", {}}, {"text -> diagram", {}}, {"diagram -> split", {}}};
    long peak = -1;
    // Memory held and peak memory after each step of the first round.
    std::vector<std::pair<std::string, std::pair<long, long>>> steps;
    const auto note_step = [&](int round, const QString& name) {
        if (round == 0) {
            steps.emplace_back(name.toStdString(), std::make_pair(status_kb("VmRSS"), peak_rss_kb()));
        }
    };
    for (int i = 0; i < rounds; ++i) {
        Morvane w;
        w.show();
        QApplication::processEvents();
        open_ms.push_back(time_ms([&] {
            w._open_file(path);
            QApplication::processEvents();
        }));
        note_step(i, QStringLiteral("open"));

        if (megabytes == 1) {
            const int at = w.split_text->toPlainText().indexOf(QLatin1Char('"')) + 1;
            for (int k = 0; k < 9; ++k) {
                QTextCursor c = w.split_text->textCursor();
                c.setPosition(at);
                key_ms.push_back(time_ms([&] {
                    c.insertText(QStringLiteral("x"));
                    QApplication::processEvents();
                }));
            }
        }
        const ViewKind order[] = {ViewKind::Tree, ViewKind::Text, ViewKind::Diagram, ViewKind::Split};
        for (int s = 0; s < 4; ++s) {
            switches[static_cast<std::size_t>(s)].second.push_back(time_ms([&] {
                w.switch_view(order[s]);
                QApplication::processEvents();
            }));
            note_step(i, switches[static_cast<std::size_t>(s)].first);
        }
        save_ms.push_back(time_ms([&] { w.save_file(); }));
        note_step(i, QStringLiteral("save"));
        w.has_unsaved_changes = false;
        if (peak < 0) {
            peak = peak_rss_kb();
        }
    }

    // The open once more, in memory this process has used and freed before, as the floor measured
    // again below is.
    double open_again_ms = 0;
    {
        Morvane w;
        w.show();
        QApplication::processEvents();
        open_again_ms = time_ms([&] {
            w._open_file(path);
            QApplication::processEvents();
        });
        w.has_unsaved_changes = false;
    }

    // The parts of an open, each measured on its own.
    for (int i = 0; i < rounds; ++i) {
        Morvane w;
        w.show();
        QApplication::processEvents();
        QByteArray bytes;
        read_ms.push_back(time_ms([&] { bytes = read_all(path); }));
        morvane::json::ParseResult parsed;
        parse_ms.push_back(time_ms([&] {
            parsed = morvane::json::parse(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        }));
        fill_ms.push_back(time_ms([&] { w.rebuild_split_tree(*parsed.value); }));
        parsed = {};
        const QString text = QString::fromUtf8(bytes);
        bytes.clear();
        {
            // A highlighter attached first, as in the window: setting the text highlights it.
            CodeEditor probe;
            JsonSyntaxHighlighter highlighter(probe.document(), true);
            pane_ms.push_back(time_ms([&] { probe.setPlainText(text); }));
        }
        {
            // Qt's own cost of holding the text: a bare QPlainTextEdit with nothing attached.
            QPlainTextEdit bare;
            bare_pane_ms.push_back(time_ms([&] { bare.setPlainText(text); }));
        }
        {
            // Qt's own cost of holding the tree: plain items with the two texts, added and expanded.
            const auto reparsed = morvane::json::parse(morvane::ui::to_utf8(text));
            QTreeWidget bare;
            bare.resize(800, 600);
            bare.show();
            bare_tree_ms.push_back(time_ms([&] {
                bare.addTopLevelItems(bare_items(*reparsed.value));
                bare.expandAll();
                QApplication::processEvents();
            }));
        }
    }

    const double floor = median(floor_ms);
    std::printf("%-44s %10.1f ms\n", "floor: RapidJSON read + parse", floor);
    std::printf("%-44s %10.1f ms   (%.1fx floor; target for 10 MB: < 1100 ms)\n",
                "_open_file until the split view is shown", median(open_ms), median(open_ms) / floor);
    std::printf("  %-42s %10.1f ms\n", "read the file", median(read_ms));
    std::printf("  %-42s %10.1f ms\n", "parse", median(parse_ms));
    std::printf("  %-42s %10.1f ms\n", "fill the split tree", median(fill_ms));
    std::printf("  %-42s %10.1f ms   (a bare QPlainTextEdit: %.1f ms)\n", "set and highlight the code pane",
                median(pane_ms), median(bare_pane_ms));
    if (!key_ms.empty()) {
        std::printf("%-44s %10.1f ms   (target: < 100 ms)\n", "keystroke in the split code pane",
                    median(key_ms));
    }
    for (const auto& [name, values] : switches) {
        std::printf("%-44s %10.1f ms\n", ("switch_view " + name).toUtf8().constData(), median(values));
    }
    std::printf("%-44s %10.1f ms\n", "Save (split view)", median(save_ms));
    const double fresh_floor_ms = median(fresh_text_ms) + median(fresh_tree_ms);
    std::printf(
        "%-44s %10.1f ms   (bare QPlainTextEdit text %.1f ms + bare QTreeWidget fill and expandAll "
        "%.1f ms, in a fresh process; its peak memory %.1f MB)\n",
        "floor: Qt holding the text and the tree", fresh_floor_ms, median(fresh_text_ms),
        median(fresh_tree_ms), median(fresh_peak_mb));
    std::printf("%-44s %10.2fx   (target: <= 1.5x)\n", "_open_file against that floor",
                median(open_ms) / fresh_floor_ms);
    const double bare_floor = median(bare_pane_ms) + median(bare_tree_ms);
    std::printf(
        "%-44s %10.1f ms   (text %.1f ms + tree %.1f ms, measured after the window's rounds, in memory "
        "used before)\n",
        "  the same floor, measured again", bare_floor, median(bare_pane_ms), median(bare_tree_ms));
    std::printf("%-44s %10.2fx\n", "  _open_file against that one", median(open_ms) / bare_floor);
    std::printf("%-44s %10.1f ms   (%.2fx that one)\n", "  _open_file again, in memory used before",
                open_again_ms, open_again_ms / bare_floor);
    for (const auto& [name, kb] : steps) {
        std::printf("  memory after %-29s %10.1f MB held, %.1f MB peak (%.1fx the file)\n", name.c_str(),
                    kb.first / 1024.0, kb.second / 1024.0, kb.second / 1024.0 / file_mb);
    }
    std::printf("%-44s %10.1f MB   (%.1fx the file; target: < 30x)\n",
                "peak memory after open, switches, save", peak / 1024.0, peak / 1024.0 / file_mb);
}

}  // namespace

int main(int argc, char** argv) {
    const morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);

    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
        run_floor(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) {
        // One process per size, so that each peak memory figure belongs to one document.
        for (const char* size : {"1", "10", "100"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(size)});
            child.waitForFinished(-1);
        }
        return 0;
    }
    for (int mb : sizes) {
        run_size(mb);
        std::fflush(stdout);
    }
    return 0;
}
