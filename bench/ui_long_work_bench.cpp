// Long work on a large document through a real main window (offscreen): opening a generated
// document of about 10 MB, switching to the tree, code and split views, the longest wait of the
// event loop while its diagram is drawn, and closing the window with the document open until the
// process has ended. Each figure is printed beside the one measured before this work was done.
//
// Usage: ui_long_work_bench [size-in-MB [rounds]]   (default: 10 MB, 3 rounds)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "app/morvane.h"
#include "app/process_end.h"
#include "diagram/json_diagram_view.h"
#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// CPU time of this thread, in ms: on a loaded machine it says what the work itself costs.
double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double last_cpu_ms = 0;  // CPU time of the last time_ms() or longest_wait_ms()

double time_ms(const std::function<void()>& f) {
    const auto start = Clock::now();
    const double cpu_start = cpu_ms();
    f();
    last_cpu_ms = cpu_ms() - cpu_start;
    return ms_between(start, Clock::now());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A beautified document of about `megabytes` on disk, as the window saves documents.
void write_document(const QString& path, int megabytes) {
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

// Runs the event loop while `work` runs from it, and `settle_ms` after, with a timer ticking every
// few milliseconds; returns the longest time between two turns of the loop.
double longest_wait_ms(const std::function<void()>& work, int settle_ms) {
    std::vector<Clock::time_point> ticks;
    std::vector<double> cpu;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ticks.push_back(Clock::now());
        cpu.push_back(cpu_ms());
    });
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        ticks.push_back(Clock::now());
        cpu.push_back(cpu_ms());
        work();
        ticks.push_back(Clock::now());
        cpu.push_back(cpu_ms());
        QTimer::singleShot(settle_ms, &loop, &QEventLoop::quit);
    });
    ticker.start();
    loop.exec();
    ticker.stop();
    double longest = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        if (ms_between(ticks[i - 1], ticks[i]) > longest) {
            longest = ms_between(ticks[i - 1], ticks[i]);
            last_cpu_ms = cpu[i] - cpu[i - 1];
        }
    }
    return longest;
}

// In a child process, as the program itself runs (see main.cpp): the window made, the document
// opened, then the window closed from the event loop and the process ended. Prints when the close
// started, on the clock the parent reads too.
int run_close_child(QApplication& app, const QString& path, const QString& view) {
    Morvane& window = *new Morvane;
    window.show();
    QApplication::processEvents();
    window._open_file(path);
    QApplication::processEvents();
    if (const auto kind = view_from_name(view)) {
        window.switch_view(*kind);
        QApplication::processEvents();
    }
    QTimer::singleShot(0, &window, [&window] {
        std::printf("close-start %lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                            .count()));
        std::fflush(stdout);
        window.close();
    });
    morvane::app::end_process(window, app.exec());
}

// The close in a child process, from the close until the process has ended, in ms.
double close_ms(const QString& path, ViewKind view) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--close"), path, view_name(view)});
    child.waitForFinished(-1);
    const auto ended = Clock::now();
    const QByteArray out = child.readAllStandardOutput();
    const int at = out.indexOf("close-start ");
    long long started_ns = 0;
    if (at < 0 || std::sscanf(out.constData() + at, "close-start %lld", &started_ns) != 1) {
        std::fprintf(stderr, "the close child said: %s\n", out.constData());
        return -1;
    }
    return ms_between(Clock::time_point(std::chrono::nanoseconds(started_ns)), ended);
}

void run(int megabytes, int rounds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    write_document(path, megabytes);
    const double file_mb = static_cast<double>(QFile(path).size()) / (1 << 20);
    std::printf("== generated document: %.1f MB on disk, medians of %d rounds ==\n", file_mb, rounds);

    // Each figure with the CPU time the GUI thread spent in it.
    struct Figure {
        std::vector<double> wall, cpu;
        void add(double ms) {
            wall.push_back(ms);
            cpu.push_back(last_cpu_ms);
        }
    };
    Figure open, tree, text, split, diagram_wait;
    std::vector<double> diagram_total;
    for (int i = 0; i < rounds; ++i) {
        Morvane w;
        w.show();
        QApplication::processEvents();
        open.add(time_ms([&] {
            w._open_file(path);
            QApplication::processEvents();
        }));
        const auto switch_ms = [&](ViewKind view) {
            return time_ms([&] {
                w.switch_view(view);
                QApplication::processEvents();
            });
        };
        tree.add(switch_ms(ViewKind::Tree));
        text.add(switch_ms(ViewKind::Text));
        split.add(switch_ms(ViewKind::Split));
        double total = 0;
        const double wait =
            longest_wait_ms([&] { total = time_ms([&] { w.switch_view(ViewKind::Diagram); }); }, 1000);
        diagram_wait.add(wait);
        diagram_total.push_back(total);
        w.has_unsaved_changes = false;
    }
    // The close, with each view shown; the slowest counts.
    std::vector<std::pair<ViewKind, double>> close_by_view;
    for (ViewKind view : {ViewKind::Split, ViewKind::Tree, ViewKind::Text, ViewKind::Diagram}) {
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i) {
            times.push_back(close_ms(path, view));
        }
        close_by_view.emplace_back(view, median(times));
    }

    std::printf("%-46s %9s      %9s\n", "", "wall", "GUI CPU");
    const auto row = [](const char* name, const Figure& figure, const char* reference) {
        std::printf("%-46s %9.0f ms   %9.0f ms   (reference: %s)\n", name, median(figure.wall),
                    median(figure.cpu), reference);
    };
    row("open until the split view is shown", open, "3.0 s");
    row("switch split -> tree", tree, "1.0 s");
    row("switch tree -> code", text, "2.1 s");
    row("switch code -> split", split, "2.9 s");
    row("diagram: longest wait of the event loop", diagram_wait, "1.2-1.5 s; target < 1 s");
    std::printf("%-46s %9.0f ms\n", "  (diagram drawn in)", median(diagram_total));
    double slowest_close = 0;
    for (const auto& [view, ms] : close_by_view) {
        slowest_close = std::max(slowest_close, ms);
    }
    std::printf("%-46s %9.0f ms   %9s      (reference: 5-9 s; target < 1 s)\n",
                "close with the document open, until exit", slowest_close, "");
    for (const auto& [view, ms] : close_by_view) {
        std::printf("  %-44s %9.0f ms\n", ("in the " + view_name(view) + " view").toUtf8().constData(), ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--close") == 0) {
        return run_close_child(app, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        write_document(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    run(argc >= 2 ? std::atoi(argv[1]) : 10, argc >= 3 ? std::max(1, std::atoi(argv[2])) : 3);
    return 0;
}
