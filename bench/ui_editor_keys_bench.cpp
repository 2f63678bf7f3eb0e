// The code editor's bracket matching and folding on a generated document of about 10 MB, in a real
// (offscreen) editor, once beautified (many short lines) and once compact (one line):
//  - the bracket highlight on a cursor move, worst case: the cursor beside the outermost bracket,
//    whose partner is at the other end of the text (the whole text read), and a small array;
//  - per keystroke with every object and array folded: a character typed on the first line, with
//    and without the folds (the difference is what folding adds to the editor's own keystroke,
//    whose validation of the whole text is measured by ui_editor_bench), and one repaint of the
//    gutter with its markers;
//  - informational, as commands rather than keystrokes: Ctrl+M from the outermost bracket, Fold
//    All, Unfold All, and the fold ranges of the whole text.
// Reference: 100 ms per keystroke. Each figure is the median of several runs.
//
// Usage: ui_editor_keys_bench [size-in-MB]   (default: 10)
#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/code_editor.h"
#include "editor/code_folding.h"
#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

constexpr double kReferenceMs = 100.0;

double time_ms(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median_ms(int runs, const std::function<void()>& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(time_ms(f));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double ms, bool keystroke = true) {
    if (keystroke) {
        std::printf("  %-64s %9.2f ms   (reference %5.0f ms) %s\n", what, ms, kReferenceMs,
                    ms <= kReferenceMs ? "ok" : "OVER");
    } else {
        std::printf("  %-64s %9.2f ms   (informational)\n", what, ms);
    }
}

void move_to(CodeEditor& editor, int position) {
    QTextCursor c = editor.textCursor();
    c.setPosition(position);
    editor.setTextCursor(c);
}

void run(const QString& text, const char* shape) {
    CodeEditor editor;
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.resize(1000, 700);
    editor.show();
    editor.load_text(text, true);
    QApplication::processEvents();
    std::printf("== %s: %.2f MB, %d lines ==\n", shape, static_cast<double>(text.toUtf8().size()) / (1 << 20),
                editor.document()->blockCount());

    const int end = static_cast<int>(text.size());
    // Alternating between two places beside the outermost brackets: each move searches anew.
    bool at_start = false;
    const double worst = median_ms(7, [&] {
        move_to(editor, at_start ? end : 0);
        at_start = !at_start;
    });
    if (!editor.highlighted_brackets().matched()) {
        std::printf("  (the outermost brackets were not matched within the highlight's reach)\n");
    }
    report("bracket highlight, cursor at the outermost bracket", worst);

    // A small value: the last array of the text.
    const int small = static_cast<int>(text.lastIndexOf(u'['));
    const double usual = median_ms(7, [&] {
        move_to(editor, at_start ? small : small + 1);
        at_start = !at_start;
    });
    report("bracket highlight, cursor at a small array", usual);

    const double jump = median_ms(5, [&] {
        move_to(editor, 0);
        editor.jump_to_matching_bracket();
    });
    report("Ctrl+M from the outermost bracket (a command, not a keystroke)", jump, false);

    // A keystroke on the first line (shown even with every fold folded), without folds and then
    // with every fold folded.
    const int middle = 0;
    bool typed = false;
    auto keystroke = [&] {
        QTextCursor c(editor.document());
        c.setPosition(middle);
        if (typed) {
            c.deleteChar();
        } else {
            c.insertText(QStringLiteral(" "));
        }
        typed = !typed;
        QApplication::processEvents();
    };
    const double plain = median_ms(6, keystroke);
    report("typed character (edit, validation, repaint), no folds", plain, false);

    const double fold_all = time_ms([&] {
        editor.fold_all();
        QApplication::processEvents();
    });
    const std::size_t folds = editor.folding->folds().size();
    const double folded = median_ms(6, [&] { keystroke(); });
    std::printf("  %zu folds before the keystrokes, %zu after\n", folds, editor.folding->folds().size());
    report("typed character, every fold folded", folded, false);
    report("what the folds add to a keystroke (difference of the two)", std::max(0.0, folded - plain));
    const double gutter = median_ms(7, [&] { editor.line_number_area->repaint(); });
    report("gutter repaint with fold markers", gutter);
    report("Fold All", fold_all, false);
    const double unfold_all = time_ms([&] {
        editor.unfold_all();
        QApplication::processEvents();
    });
    report("Unfold All", unfold_all, false);
    const double ranges = median_ms(3, [&] { (void)morvane::editor::fold_ranges(text); });
    report("fold ranges of the whole text", ranges, false);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured
    morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::size_t target = static_cast<std::size_t>(megabytes) << 20;

    const auto parsed = morvane::json::parse(morvane::bench::generate_document(target * 2 / 5, 7));
    if (!parsed.ok()) {
        std::fprintf(stderr, "generated document does not read\n");
        return 1;
    }
    const QString beautified = QString::fromStdString(morvane::json::write(*parsed.value));
    run(beautified, "beautified");
    morvane::json::WriteOptions compact;
    compact.layout = morvane::json::Layout::Compact;
    const auto big = morvane::json::parse(morvane::bench::generate_document(target, 7));
    run(QString::fromStdString(morvane::json::write(*big.value, compact)), "compact, one line");
    return 0;
}
