// The query bar's answer time over a generated 10 MB document in a real main window (offscreen):
// from asking for the query to the results shown, in the split view and the code view (the bar reads
// the code's text) and in the tree view (the bar reads the tree). Each figure is printed beside the
// budget of 200 ms; the query alone over the document value is shown for reference. The first query
// after a change reads the document again (the code view's text is the beautified one, about 2.5
// times the file), the next ones reuse what was read.
// Options: --mb=N (10), --runs=N (5). Times are wall-clock, the best of the runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/morvane.h"
#include "generate.h"
#include "json/reader.h"
#include "query/jsonpath.h"
#include "query_ui/query_bar.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

std::size_t option(int argc, char** argv, const char* name, std::size_t fallback) {
    const std::size_t len = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, len) == 0 && argv[i][len] == '=') {
            return static_cast<std::size_t>(std::atol(argv[i] + len + 1));
        }
    }
    return fallback;
}

// Runs the event loop until `done` or `ms` have passed; whether `done` came true.
template <typename F>
bool wait_for(F done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Milliseconds from asking for the query to its results on screen; the number of matches.
double answer_ms(morvane::query_ui::QueryBar* bar, const QString& query, std::size_t* matches) {
    bar->query_field()->setText(query);
    bool shown = false;
    auto connection =
        QObject::connect(bar, &morvane::query_ui::QueryBar::results_shown, [&] { shown = true; });
    QElapsedTimer timer;
    timer.start();
    bar->run_query();
    if (!wait_for([&] { return shown; }, 60000)) {
        std::fprintf(stderr, "no answer for %s\n", qPrintable(query));
        std::exit(1);
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    *matches = bar->match_count();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    const std::size_t mb = option(argc, argv, "--mb", 10);
    const int runs = static_cast<int>(option(argc, argv, "--runs", 5));

    const std::string text = morvane::bench::generate_document(mb << 20, 13);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("query.json"));
    std::ofstream(path.toStdString(), std::ios::binary) << text;

    const std::vector<QString> queries = {
        QStringLiteral("$.records[?@.score > 99].id"),
        QStringLiteral("$..tags[0]"),
        QStringLiteral("$.records[?match(@.guid, '0.*') && @.active == true].name"),
    };

    // The query alone over the value, for reference.
    const morvane::json::Value value = *morvane::json::parse(text).value;
    std::printf("query bar over a %.1f MB document (budget: 200 ms from asking to results shown)\n",
                static_cast<double>(text.size()) / 1048576.0);
    std::printf("  %-58s %10s %10s %10s %10s\n", "query", "split", "code", "tree", "query only");

    auto window = std::make_unique<Morvane>();
    window->show();
    window->_open_file(path);
    morvane::query_ui::QueryBar* bar = window->query_bar;
    bar->open();

    struct Row {
        double split = 1e300, code = 1e300, tree = 1e300, alone = 1e300;
        std::size_t matches = 0;
    };
    // rows[0]: the first query after a change, which reads the document again (the text is parsed
    // on the worker thread; the tree view's tree is read on the GUI thread); the others: queries
    // typed one after another over the same document.
    std::vector<Row> rows(queries.size() + 1);
    const struct {
        QAction* action;
        double Row::*field;
    } views[] = {{window->split_view_action, &Row::split},
                 {window->text_view_action, &Row::code},
                 {window->tree_view_action, &Row::tree}};
    for (const auto& view : views) {
        view.action->trigger();
        wait_for([] { return false; }, 3000);  // the refill after the switch settles
        for (int r = 0; r < runs; ++r) {
            bar->document_changed();
            rows[0].*(view.field) =
                std::min(rows[0].*(view.field), answer_ms(bar, queries[0], &rows[0].matches));
            for (std::size_t q = 0; q < queries.size(); ++q) {
                Row& row = rows[q + 1];
                row.*(view.field) = std::min(row.*(view.field), answer_ms(bar, queries[q], &row.matches));
            }
        }
    }
    for (std::size_t q = 0; q < queries.size(); ++q) {
        auto parsed = morvane::query::JsonPath::parse(queries[q].toStdString());
        const auto& query = std::get<morvane::query::JsonPath>(parsed);
        for (int r = 0; r < runs; ++r) {
            const auto start = std::chrono::steady_clock::now();
            (void)query.select(value).size();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            rows[q + 1].alone = std::min(rows[q + 1].alone, ms);
        }
    }
    double worst = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const QString label =
            i == 0 ? QStringLiteral("after a change (reads the document): ") + queries[0] : queries[i - 1];
        if (i > 0) {
            worst = std::max({worst, row.split, row.code, row.tree});
        }
        std::printf("  %-58s %7.1f ms %7.1f ms %7.1f ms", qPrintable(label.left(58)), row.split, row.code,
                    row.tree);
        if (i > 0) {
            std::printf(" %7.1f ms  (%zu matches)", row.alone, row.matches);
        }
        std::printf("\n");
    }
    std::printf("  slowest answer to a query typed over a document, any view: %.1f ms (budget 200 ms): %s\n",
                worst, worst < 200 ? "within" : "OVER");
    std::printf(
        "  slowest first answer after a change: split %.1f ms, code %.1f ms, tree %.1f ms (budget 200 ms)\n",
        rows[0].split, rows[0].code, rows[0].tree);
    window->has_unsaved_changes = false;
    window.reset();
    return 0;
}
