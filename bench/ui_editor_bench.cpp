// Code editor speed on generated documents of 1 MB and 10 MB, beautified as the editor shows them.
// Each highlighting figure stands beside the same work done by the four regular expressions that the
// line scanner replaces (QRegularExpression, Unicode-aware), measured in the same run:
//  - classifying every line: the scanner against the patterns, without Qt's text formats;
//  - re-colouring every line of a loaded document (a theme switch in a document no editor shows);
//  - loading a document with every line coloured at once (setPlainText, no editor), beside loading
//    it without a highlighter;
//  - opening in the code editor: setPlainText on a shown editor and its first paint, with and
//    without the highlighter (lines are coloured as they are painted);
//  - validation of a 1 MB text: validateJson() on its own, and a whole keystroke in a code editor
//    (edit, highlighting of the line, validation), against the 20 ms per keystroke target.
// Unless told otherwise, every benchmark is repeated three times in random order; the summary printed
// after the table gives the best run of each.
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
#include <cstring>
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
#include "ui_bench_env.h"

using namespace morvane;

namespace {

using Clock = std::chrono::steady_clock;
using morvane::editor::HighlightClass;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

double megabytes_of(const QString& text) {
    return static_cast<double>(text.toUtf8().size()) / (1 << 20);
}

// The colouring as the four patterns define it, through the highlighting framework: the
// straightforward highlighter the scanner replaces.
class PatternHighlighter : public QSyntaxHighlighter {
public:
    explicit PatternHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) { set_colours(true); }

    void set_colours(bool light) {
        const char* colours[2][6] = {{"", "#87cefa", "#ffa07a", "#98fb98", "#ffffff", "#add8e6"},
                                     {"", "#0451a5", "#a31515", "#098658", "#000000", "#0000ff"}};
        for (int i = 1; i < 6; ++i) {
            formats[i].setForeground(QColor(QLatin1String(colours[light ? 1 : 0][i])));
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
            if (classes[i] != HighlightClass::None) {
                setFormat(static_cast<int>(i), static_cast<int>(j - i),
                          formats[static_cast<int>(classes[i])]);
            }
            i = j;
        }
    }

private:
    QTextCharFormat formats[6];
    std::vector<HighlightClass> classes;
};

enum class Colouring { None, Scanner, Patterns };

// Attaches a highlighter that the document owns (and destroys with itself).
QSyntaxHighlighter* attach(Colouring colouring, QTextDocument* document) {
    switch (colouring) {
        case Colouring::Scanner:
            return new JsonSyntaxHighlighter(document, true);
        case Colouring::Patterns:
            return new PatternHighlighter(document);
        case Colouring::None:
            break;
    }
    return nullptr;
}

std::unique_ptr<QTextDocument> plain_text_document() {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    return document;
}

bool line_is_coloured(const QTextBlock& block) {
    return !block.layout()->formats().isEmpty();
}

// True when lines at the start, in the middle and at the end have been coloured.
bool fully_highlighted(QTextDocument* document) {
    const int n = document->blockCount();
    for (int line : {1, n / 2, n - 1}) {
        QTextBlock b = document->findBlockByNumber(line);
        while (b.isValid() && b.text().trimmed().isEmpty()) {
            b = b.next();
        }
        if (b.isValid() && !line_is_coloured(b)) {
            return false;
        }
    }
    return true;
}

// Seconds per iteration of each measurement: the best of the repetitions, the figure least
// disturbed by other work on the machine.
std::map<std::string, double> g_seconds;

void record(const std::string& name, double seconds, benchmark::State& state) {
    const double per_iteration = seconds / static_cast<double>(state.iterations());
    auto [it, inserted] = g_seconds.emplace(name, per_iteration);
    if (!inserted) {
        it->second = std::min(it->second, per_iteration);
    }
}

std::string key(const char* what, const char* label, int megabytes) {
    return std::string(what) + "/" + label + "/" + std::to_string(megabytes);
}

void BM_ClassifyLines(benchmark::State& state, Colouring colouring, const char* label) {
    const int megabytes = static_cast<int>(state.range(0));
    const QString& text = beautified_document(megabytes);
    const QStringList lines = text.split(u'\n');
    std::vector<HighlightClass> classes;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const QString& line : lines) {
            classes.resize(static_cast<std::size_t>(line.size()));
            if (colouring == Colouring::Scanner) {
                morvane::editor::classify_line(line, classes.data());
            } else {
                morvane::editor::classify_line_with_patterns(line, classes.data());
            }
            benchmark::DoNotOptimize(classes.data());
        }
        seconds += seconds_since(start);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.toUtf8().size());
    record(key("classify", label, megabytes), seconds, state);
}

// Re-colouring every line of a loaded document in the other colour set, as a theme switch does
// in a document that no editor shows.
void BM_RecolourAllLines(benchmark::State& state, Colouring colouring, const char* label) {
    const int megabytes = static_cast<int>(state.range(0));
    const QString& text = beautified_document(megabytes);
    auto document = plain_text_document();
    QSyntaxHighlighter* highlighter = attach(colouring, document.get());
    document->setPlainText(text);
    bool light = true;
    double seconds = 0;
    for (auto _ : state) {
        light = !light;
        const auto start = Clock::now();
        if (auto* scanner = dynamic_cast<JsonSyntaxHighlighter*>(highlighter)) {
            scanner->is_light_theme = light;
            scanner->create_formats();
            scanner->rehighlight_document();
        } else {
            auto* patterns = static_cast<PatternHighlighter*>(highlighter);
            patterns->set_colours(light);
            patterns->rehighlight();
        }
        seconds += seconds_since(start);
    }
    const QColor expected = light ? QColor("#000000") : QColor("#ffffff");  // the opening bracket
    if (document->begin().layout()->formats().value(0).format.foreground().color() != expected) {
        state.SkipWithError("the document was not recoloured");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.toUtf8().size());
    record(key("recolour", label, megabytes), seconds, state);
}

// Loading a document with every line coloured at once: setPlainText on a document laid out as in
// the editor but shown by none, so that nothing can wait until it is painted.
void BM_LoadColouringAllLines(benchmark::State& state, Colouring colouring, const char* label) {
    const int megabytes = static_cast<int>(state.range(0));
    const QString& text = beautified_document(megabytes);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = plain_text_document();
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
    record(key("load", label, megabytes), seconds, state);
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
    record(key("open", label, megabytes), seconds, state);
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
// highlighter: the edit, the line's re-colouring and the validation of the whole text, twice.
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
    auto ms = [](const std::string& k) {
        auto it = g_seconds.find(k);
        return it == g_seconds.end() ? -1.0 : it->second * 1e3;
    };
    std::printf("\nSummary: best of the repetitions, each figure beside its reference from the same run\n");
    for (int mb : {1, 10}) {
        const double size = megabytes_of(beautified_document(mb));
        auto rate = [&](double t) { return t > 0 ? size / (t / 1e3) : 0.0; };
        auto pair = [&](const char* title, const char* what) {
            const double scanner = ms(key(what, "scanner", mb));
            const double patterns = ms(key(what, "patterns", mb));
            std::printf("    %-44s scanner %8.1f ms (%6.1f MB/s)   four patterns %8.1f ms (%6.1f MB/s)\n",
                        title, scanner, rate(scanner), patterns, rate(patterns));
        };
        std::printf("  %2d MB document, beautified: %.1f MB of text, %lld lines\n", mb, size,
                    static_cast<long long>(beautified_document(mb).count(u'\n') + 1));
        pair("classifying every line:", "classify");
        pair("re-colouring every line (theme switch):", "recolour");
        pair("loading with every line coloured:", "load");
        std::printf("    %-44s %8.1f ms\n",
                    "  the same load without a highlighter:", ms(key("load", "none", mb)));
        std::printf("    %-44s highlighted %8.1f ms   without highlighter %8.1f ms\n",
                    "opening in the code editor (incl. validation):", ms(key("open", "scanner", mb)),
                    ms(key("open", "none", mb)));
    }
    std::printf("  validateJson on the 1 MB text: %.2f ms   (target: under 20 ms per keystroke)\n",
                ms("validate"));
    std::printf(
        "  keystroke in the 1 MB editor (edit, highlight, validate): %.2f ms   (target: under 20 ms)\n",
        ms("keystroke"));
}

}  // namespace

BENCHMARK_CAPTURE(BM_ClassifyLines, scanner, Colouring::Scanner, "scanner")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClassifyLines, patterns, Colouring::Patterns, "patterns")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecolourAllLines, scanner, Colouring::Scanner, "scanner")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecolourAllLines, patterns, Colouring::Patterns, "patterns")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadColouringAllLines, none, Colouring::None, "none")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadColouringAllLines, scanner, Colouring::Scanner, "scanner")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadColouringAllLines, patterns, Colouring::Patterns, "patterns")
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
    const morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    // Repeat in random order unless the command line says otherwise, so that no measurement always
    // runs on a heap left cold or crowded by the one before it.
    std::vector<char*> args(argv, argv + argc);
    bool repetitions_given = false;
    for (char* a : args) {
        repetitions_given |= std::strncmp(a, "--benchmark_repetitions", 23) == 0;
    }
    static char repetitions[] = "--benchmark_repetitions=3";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitions_given) {
        args.push_back(repetitions);
        args.push_back(interleaving);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    for (int mb : {1, 10}) {
        beautified_document(mb);  // generated before any measurement
    }
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    benchmark::Shutdown();
    return 0;
}
