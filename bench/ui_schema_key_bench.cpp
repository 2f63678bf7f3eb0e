// Keystrokes in the split view's code pane of a real main window (offscreen) on a generated document
// of about 10 MB with a schema attached: each timed from the key press until the tree pane has
// settled on the new text, as ui_split_key_bench does, against the 250 ms target. Two cases: keys
// typed while the schema worker is idle, and keys typed right after the pause has ended and the
// worker is validating the text it was handed (which the next keystroke then has to stop sharing).
//
// Beside them: the time from a key to its errors shown (the pause, the worker's whole run, then the
// list and the marks), and the reference the design avoids: copying the document value for the
// worker.
//
// Usage: ui_schema_key_bench [size-in-MB]   (default 10)
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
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
#include "split/tree_overlay.h"
#include "ui_bench_env.h"
#include "validation/schema_validation.h"

using namespace morvane;

namespace {

constexpr int kRuns = 9;

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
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

std::string beautified_document(int megabytes) {
    const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
    std::string text;
    for (std::size_t compact = target * 2 / 5;;) {
        const auto parsed = morvane::json::parse(morvane::bench::generate_document(compact, 7));
        text = morvane::json::write(*parsed.value);
        if (text.size() <= target + target / 20) {
            return text;
        }
        compact = compact * target / text.size();
    }
}

void press(QWidget* target, int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

bool wait_for(const std::function<bool()>& condition, double limit_ms) {
    const auto start = Clock::now();
    while (!condition() && ms_between(start, Clock::now()) < limit_ms) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return condition();
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    const morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    {
        const std::string text = beautified_document(megabytes);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    // The generator's schema, with names limited to 12 characters: a few thousand errors to list
    // and mark.
    const QString schema_path = dir.filePath(QStringLiteral("records.schema.json"));
    {
        QByteArray schema =
            read_file(QStringLiteral(MORVANE_BENCH_SOURCE_DIR "/schemas/generated.schema.json"));
        schema.replace("\"maxLength\": 200", "\"maxLength\": 12");
        QFile f(schema_path);
        f.open(QIODevice::WriteOnly);
        f.write(schema);
    }

    Morvane window;
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
    window._open_file(path);
    QApplication::processEvents();
    SchemaValidation* schema = window.schema_validation;
    schema->use_schema_file(schema_path);
    if (!wait_for([&] { return schema->settled(); }, 120000) || schema->schema_path() != schema_path) {
        std::fprintf(stderr, "the schema was not applied\n");
        return 1;
    }
    const qsizetype errors = schema->issues().size();

    CodeEditor* pane = window.split_text;
    pane->setFocus();
    const QString initial = pane->toPlainText();
    int at = static_cast<int>(initial.indexOf(QStringLiteral("\"about\": \""), initial.size() / 2));
    if (at < 0) {
        std::fprintf(stderr, "no string value in the generated document\n");
        return 1;
    }
    at += 10;
    {
        QTextCursor c = pane->textCursor();
        c.setPosition(at);
        pane->setTextCursor(c);
        pane->centerCursor();
    }
    QApplication::processEvents();

    std::printf(
        "Keystrokes in the split code pane of a %.2f MB document with a schema attached (%lld "
        "schema errors), %d keys each\n",
        static_cast<double>(QFile(path).size()) / (1 << 20), static_cast<long long>(errors), kRuns);

    Clock::time_point delivered;
    QObject::connect(schema, &SchemaValidation::outcome_shown, [&] { delivered = Clock::now(); });

    const auto key_to_settled = [&](Figure& into) {
        const auto start = Clock::now();
        press(pane, Qt::Key_X, QStringLiteral("x"));
        QApplication::processEvents();
        wait_for([&] { return !window.tree_overlay->isVisible() && window.split_tree->isEnabled(); }, 5000);
        into.ms.push_back(ms_between(start, Clock::now()));
    };

    Figure idle, busy, to_errors;
    bool all_validated = true;
    for (int i = 0; i < kRuns; ++i) {
        // The worker idle: the outcome of the last key is in.
        key_to_settled(idle);
        const auto typed = Clock::now();
        all_validated = wait_for([&] { return schema->settled(); }, 60000) && all_validated;
        to_errors.ms.push_back(ms_between(typed, delivered));
    }
    for (int i = 0; i < kRuns; ++i) {
        // The worker busy: the pause ended and the text was handed over; the next key comes at once.
        Figure first;
        key_to_settled(first);
        wait_for([&] { return schema->validating(); }, 5000);
        key_to_settled(busy);
        all_validated = wait_for([&] { return schema->settled(); }, 60000) && all_validated;
    }

    // The same rhythm without a schema: a key, then another as soon as the pause would have ended.
    Figure without;
    schema->clear_schema();
    wait_for([&] { return schema->settled(); }, 60000);
    for (int i = 0; i < kRuns; ++i) {
        Figure first;
        key_to_settled(first);
        wait_for([] { return false; }, 650);
        key_to_settled(without);
    }

    // The reference the design avoids: a copy of the document value for the worker.
    Figure copy_ms;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        morvane::json::Value copy = window.data;
        copy_ms.ms.push_back(ms_between(start, Clock::now()));
    }

    const auto row = [](const char* what, const Figure& f) {
        std::printf("  %-44s median %7.1f ms, worst %7.1f ms   (target < 250 ms: %s)\n", what, f.median(),
                    f.worst(), f.worst() < 250.0 ? "met" : "MISSED");
    };
    std::printf("\n");
    row("key to settled tree, worker idle", idle);
    row("key to settled tree, worker validating", busy);
    row("the same rhythm without a schema", without);
    std::printf("  %-44s median %7.1f ms, worst %7.1f ms   (pause of 600 ms included)\n",
                "key to errors shown", to_errors.median(), to_errors.worst());
    std::printf("  %-44s median %7.1f ms   (not done: the worker shares the pane's text)\n",
                "reference: copy of the document value", copy_ms.median());
    std::printf("  every key validated in the end: %s\n", all_validated ? "yes" : "NO");
    window.has_unsaved_changes = false;
    return all_validated && idle.worst() < 250.0 && busy.worst() < 250.0 ? 0 : 1;
}
