// Code editor speed on generated documents of 1 MB and 10 MB, beautified as the editor shows them:
//  - every line coloured at once: setPlainText on a document laid out as in the editor but shown by
//    no editor, with the highlighter, with a highlighter running the four regular expressions that
//    the scanner replaces (the reference), and with none (the document's own cost);
//  - opening in the code editor: setPlainText on a shown editor and its first paint, with and
//    without the highlighter (lines are coloured as they are painted);
//  - validation of a 1 MB text: validateJson() on its own, and a whole keystroke in a code editor
//    (edit, highlighting of the line, validation), against the 20 ms per keystroke target.
// A summary with each figure beside its reference is printed after the benchmark table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/code_editor.h"
#include "editor/highlight_scanner.h"
#include "editor/json_syntax_highlighter.h"
#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The beautified text of a generated document of about `megabytes` MB.
const QString& beautified_document(int megabytes) {
    static std::map<int, QString> cache;
    auto it = cache.find(megabytes);
    if (it == cache.end()) {
        const std::string generated =
            morvane::bench::generate_document(static_cast<std::size_t>(megabytes) << 20, 7);
        const morvane::json::ParseResult parsed = morvane::json::parse(generated);
        if (!parsed.ok()) {
            std::fprintf(stderr, "generated document does not read: %s\n", parsed.error.message().c_str());
            std::abort();
        }
        it = cache.emplace(megabytes, QString::fromStdString(morvane::json::write(*parsed.value))).first;
    }
    return it->second;
}

// The colouring as the four patterns define it, through QRegularExpression: the straightforward
// highlighter the scanner replaces.
class PatternHighlighter : public QSyntaxHighlighter {
public:
    explicit PatternHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        const char* colours[] = {"", "#0451a5", "#a31515", "#098658", "#000000", "#0000ff"};
        for (int i = 1; i < 6; ++i) {
            formats[i].setForeground(QColor(QLatin1String(colours[i])));
        }
    }

protected:
    void highlightBlock(const QString& text) override {
        classes.resize(static_cast<std::size_t>(text.size()));
        morvane::editor::classify_line_with_patterns(text, classes.data());
        for (qsizetype i = 0; i < text.size();) {
            qsizetype j = i + 1;
            while (j < text.size() && classes[j] == classes[i]) {
                ++j;
            }
            if (classes[i] != morvane::editor::HighlightClass::None) {
                setFormat(static_cast<int>(i), static_cast<int>(j - i),
                          formats[static_cast<int>(classes[i])]);
            }
            i = j;
        }
    }

private:
    QTextCharFormat formats[6];
    std::vector<morvane::editor::HighlightClass> classes;
};

enum class Colouring { None, Scanner, Patterns };

// Attaches a highlighter that the document owns (and destroys with itself).
void attach(Colouring colouring, QTextDocument* document) {
    switch (colouring) {
        case Colouring::Scanner:
            new JsonSyntaxHighlighter(document, true);
            break;
        case Colouring::Patterns:
            new PatternHighlighter(document);
            break;
        case Colouring::None:
            break;
    }
}

bool line_is_coloured(const QTextBlock& block) {
    return !block.layout()->formats().isEmpty();
}

// True when the last line holding any text has been coloured.
bool fully_highlighted(QTextDocument* document) {
    for (QTextBlock b = document->lastBlock(); b.isValid(); b = b.previous()) {
        if (!b.text().trimmed().isEmpty()) {
            return line_is_coloured(b);
        }
    }
    return false;
}

// Seconds per iteration of each measurement for the summary: the best run when the benchmarks are
// repeated (--benchmark_repetitions), the figure least disturbed by other work on the machine.
std::map<std::string, double> g_seconds;

void record(const std::string& name, double seconds, benchmark::State& state) {
    const double per_iteration = seconds / static_cast<double>(state.iterations());
    auto [it, inserted] = g_seconds.emplace(name, per_iteration);
    if (!inserted) {
        it->second = std::min(it->second, per_iteration);
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every line coloured at once: setPlainText on a document laid out as in the editor but shown by
// none, so that nothing can wait until it is painted.
void BM_HighlightAllLines(benchmark::State& state, Colouring colouring, const char* label) {
    const int megabytes = static_cast<int>(state.range(0));
    const QString& text = beautified_document(megabytes);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<QTextDocument>();
        document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
        attach(colouring, document.get());
        state.ResumeTiming();
        const auto start = Clock::now();
        document->setPlainText(text);
        seconds += seconds_since(start);
        state.PauseTiming();
        const bool done = colouring == Colouring::None || fully_highlighted(document.get());
        document.reset();
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("document not fully highlighted");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.toUtf8().size());
    record(std::string("all/") + label + "/" + std::to_string(megabytes), seconds, state);
}

// Opening in the editor: setPlainText on a shown code editor (which validates the text) and one
// paint of its viewport, with or without the highlighter.
void BM_EditorOpen(benchmark::State& state, Colouring colouring, const char* label) {
    const int megabytes = static_cast<int>(state.range(0));
    const QString& text = beautified_document(megabytes);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<CodeEditor>();
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->resize(900, 700);
        editor->show();
        attach(colouring, editor->document());
        QApplication::processEvents();
        state.ResumeTiming();
        const auto start = Clock::now();
        editor->setPlainText(text);
        editor->viewport()->repaint();
        seconds += seconds_since(start);
        state.PauseTiming();
        const bool coloured =
            colouring == Colouring::None || line_is_coloured(editor->document()->findBlockByNumber(1));
        const bool valid = editor->json_status_text->text() == QLatin1String("Valid data");
        editor.reset();
        state.ResumeTiming();
        if (!coloured || !valid) {
            state.SkipWithError(coloured ? "the text does not validate" : "lines on screen not coloured");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.toUtf8().size());
    record(std::string("open/") + label + "/" + std::to_string(megabytes), seconds, state);
}

void BM_ValidateJson(benchmark::State& state) {
    CodeEditor editor;
    editor.setPlainText(beautified_document(1));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        editor.validateJson();
        seconds += seconds_since(start);
    }
    if (editor.json_status_text->text() != QLatin1String("Valid data")) {
        state.SkipWithError("the 1 MB text does not validate");
        return;
    }
    record("validate", seconds, state);
}

// One typed character and its deletion, in the middle of the 1 MB text, in an editor with its
// highlighter: the edit, the line's re-highlighting and the validation of the whole text, twice.
void BM_Keystroke(benchmark::State& state) {
    CodeEditor editor;
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    new JsonSyntaxHighlighter(editor.document(), true);
    editor.setPlainText(beautified_document(1));
    QTextCursor cursor(editor.document()->findBlockByNumber(editor.blockCount() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        cursor.insertText(QStringLiteral(" "));
        cursor.deletePreviousChar();
        seconds += seconds_since(start);
    }
    if (editor.json_status_text->text() != QLatin1String("Valid data")) {
        state.SkipWithError("the 1 MB text does not validate");
        return;
    }
    record("keystroke", seconds / 2, state);
}

void print_summary() {
    auto ms = [](const std::string& key) {
        auto it = g_seconds.find(key);
        return it == g_seconds.end() ? -1.0 : it->second * 1e3;
    };
    std::printf("\nSummary (each figure beside its reference, measured in the same run)\n");
    for (int mb : {1, 10}) {
        const double mbytes = static_cast<double>(beautified_document(mb).toUtf8().size()) / (1 << 20);
        const std::string n = "/" + std::to_string(mb);
        const double floor = ms("all/none" + n);
        auto line = [&](const char* what, const std::string& key, const char* note) {
            const double t = ms(key);
            const double extra = t - floor;
            std::printf("      %-14s %8.1f ms, highlighting %7.1f ms = %6.1f MB/s %s\n", what, t, extra,
                        extra > 0 ? mbytes / (extra / 1e3) : 0.0, note);
        };
        std::printf("  %2d MB document, beautified: %.1f MB of text\n", mb, mbytes);
        std::printf("    every line coloured at once (setPlainText, no view):\n");
        std::printf("      %-14s %8.1f ms   (the document alone)\n", "no highlighter", floor);
        line("scanner", "all/scanner" + n, "");
        line("four patterns", "all/patterns" + n, "  (reference)");
        const double open_none = ms("open/none" + n);
        const double open_scanner = ms("open/scanner" + n);
        std::printf("    opening in the code editor (setPlainText, validation, first paint):\n");
        std::printf("      %-14s %8.1f ms\n", "highlighted", open_scanner);
        std::printf("      %-14s %8.1f ms   (reference: highlighting costs %.1f ms)\n", "no highlighter",
                    open_none, open_scanner - open_none);
    }
    std::printf("  validateJson on the 1 MB text: %.2f ms   (target: under 20 ms per keystroke)\n",
                ms("validate"));
    std::printf(
        "  keystroke in the 1 MB editor (edit, highlight, validate): %.2f ms   (target: under 20 ms)\n",
        ms("keystroke"));
}

}  // namespace

BENCHMARK_CAPTURE(BM_HighlightAllLines, none, Colouring::None, "none")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightAllLines, scanner, Colouring::Scanner, "scanner")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightAllLines, patterns, Colouring::Patterns, "patterns")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditorOpen, none, Colouring::None, "none")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditorOpen, scanner, Colouring::Scanner, "scanner")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    benchmark::Shutdown();
    return 0;
}
