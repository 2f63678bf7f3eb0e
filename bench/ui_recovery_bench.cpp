// What a recovery copy costs the GUI thread, a few seconds after a change, on generated documents of
// 1 and 10 MB (sizes in MB as arguments): writing the copy of an edited document in the split view,
// beside writing its UTF-8 text with QSaveFile alone (the floor) and Save of the same document.
//
// Usage: ui_recovery_bench [size-in-MB ...]   (default: 1 10)
#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/morvane.h"
#include "editor/code_editor.h"
#include "files/document_guard.h"
#include "generate.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

double median_ms(int runs, const std::function<void()>& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    morvane::bench::UiBenchEnvironment environment;
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {1, 10};
    }
    std::printf("%-8s %18s %22s %12s\n", "size", "recovery copy (ms)", "QSaveFile floor (ms)", "Save (ms)");
    for (int mb : sizes) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        {
            const std::string text = morvane::bench::generate_document(static_cast<std::size_t>(mb) << 20);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(text.data(), static_cast<qint64>(text.size()));
        }
        Morvane window;
        window.show();
        window.start({path});
        QTextCursor cursor(window.split_text->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral(" "));
        DocumentGuard& guard = *window.document_guard;
        const double copy = median_ms(5, [&] { guard.write_recovery_copy(); });
        const QByteArray bytes = guard.current_text().toUtf8();
        const double floor = median_ms(5, [&] {
            QSaveFile out(dir.filePath(QStringLiteral("floor.json")));
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            out.commit();
        });
        const double save = median_ms(3, [&] {
            window.set_modified(true);
            window.save_file();
        });
        std::printf("%-8s %18.1f %22.1f %12.1f\n", (std::to_string(mb) + " MB").c_str(), copy, floor, save);
        window.has_unsaved_changes = false;
        guard.closing_cleanly();
    }
    return 0;
}
