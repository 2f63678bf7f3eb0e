// Keystrokes in the split view's code pane of a real main window (offscreen) on a generated document
// of about 10 MB: each timed from the key press until the tree pane has settled on the new text
// (validation, status rows, the tree refilled in place or covered by the overlay), median and worst
// of several keys. Beside them, the reference: a bare parse of the same text with the JSON reader
// plus a bare walk of the tree's items (reading both texts of every item); the target is under
// 250 ms and within 2x that reference.
//
// Three keys are timed: a letter typed inside a string value (the text stays valid), a quote typed
// there (the text stops reading, the overlay covers the tree), and the Backspace that removes it
// again (the tree comes back). The key alone, until the code pane shows it, is printed too.
//
// Usage: ui_split_key_bench [size-in-MB]   (default 10)
#include <rapidjson/document.h>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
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
#include "ui/json_text.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

constexpr int kRuns = 9;

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double time_ms(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return ms_between(start, Clock::now());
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

// Whether the split view shows what its text says: the overlay exactly when the text does not
// read, the tree enabled otherwise and standing for the document.
bool settled(Morvane& window, bool expect_valid) {
    const bool covered = window.tree_overlay->isVisible() && !window.split_tree->isEnabled();
    return expect_valid ? !covered : covered;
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

    Morvane window;
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
    window._open_file(path);
    QApplication::processEvents();
    CodeEditor* pane = window.split_text;
    pane->setFocus();

    // A string value in the middle of the document: the cursor goes right after its opening quote.
    const QString initial = pane->toPlainText();
    int at = static_cast<int>(initial.indexOf(QStringLiteral("\": \""), initial.size() / 2));
    if (at < 0) {
        std::fprintf(stderr, "no string value in the generated document\n");
        return 1;
    }
    at += 4;
    const int line = pane->document()->findBlock(at).blockNumber();
    {
        QTextCursor c = pane->textCursor();
        c.setPosition(at);
        pane->setTextCursor(c);
        pane->centerCursor();
    }
    QApplication::processEvents();

    int items = 0;
    for (QTreeWidgetItemIterator it(window.split_tree); *it; ++it) {
        ++items;
    }
    std::printf(
        "Keystrokes in the split code pane of a %.2f MB document (%d lines, %d tree items), %d "
        "keys each\n",
        static_cast<double>(QFile(path).size()) / (1 << 20), pane->blockCount(), items, kRuns);

    Figure letter, letter_key, quote, quote_key, back, back_key;
    bool all_settled = true;
    const auto key = [&](Figure& to_settled, Figure& key_alone, int code, const QString& text,
                         bool valid_after) {
        const auto start = Clock::now();
        press(pane, code, text);
        key_alone.ms.push_back(ms_between(start, Clock::now()));
        // Events the key left behind (a pause before the tree follows, repaints) run until the view
        // has settled.
        QApplication::processEvents();
        while (!settled(window, valid_after) && ms_between(start, Clock::now()) < 5000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        to_settled.ms.push_back(ms_between(start, Clock::now()));
        all_settled = all_settled && settled(window, valid_after);
    };
    for (int i = 0; i < kRuns; ++i) {
        key(letter, letter_key, Qt::Key_X, QStringLiteral("x"), true);
        key(quote, quote_key, Qt::Key_QuoteDbl, QStringLiteral("\""), false);
        key(back, back_key, Qt::Key_Backspace, QString(), true);
    }
    const QString typed = pane->toPlainText();
    const auto final_value = read_json_text(typed);
    const bool in_step = final_value.ok() && window.data == *final_value.value &&
                         window.data == window.tree_to_dict(nullptr, window.split_tree) &&
                         pane->document()->findBlockByNumber(line).text().contains(QString(kRuns, u'x'));

    // The reference: the reader on the same text, and a walk of the tree reading every item's texts.
    Figure parse_ms, walk_ms, rapid_ms, check_ms, text_ms;
    const std::string utf8 = morvane::ui::to_utf8(typed);
    qsizetype chars = 0;
    for (int i = 0; i < kRuns; ++i) {
        parse_ms.ms.push_back(time_ms([&] { (void)morvane::json::parse(utf8); }));
        rapid_ms.ms.push_back(time_ms([&] {
            rapidjson::Document d;
            d.Parse<rapidjson::kParseFullPrecisionFlag>(utf8.data(), utf8.size());
        }));
        walk_ms.ms.push_back(time_ms([&] {
            for (QTreeWidgetItemIterator it(window.split_tree); *it; ++it) {
                chars += (*it)->text(0).size() + (*it)->text(1).size();
            }
        }));
        check_ms.ms.push_back(time_ms([&] { (void)check_json_text(typed); }));
        text_ms.ms.push_back(time_ms([&] { chars += pane->document_text().size(); }));
    }
    const double reference = parse_ms.median() + walk_ms.median();

    std::printf("\n  key                               to settled tree        | key alone | vs reference\n");
    const auto row = [&](const char* what, const Figure& f, const Figure& alone) {
        const bool met = f.worst() < 250.0 && f.median() <= 2.0 * reference;
        std::printf("  %-30s %8.1f ms (worst %6.1f) | %7.1f ms | %5.2fx   %s\n", what, f.median(), f.worst(),
                    alone.median(), f.median() / reference,
                    met ? "(target < 250 ms and <= 2x: met)" : "(target < 250 ms and <= 2x: MISSED)");
    };
    row("letter in a string (valid)", letter, letter_key);
    row("quote in a string (overlay)", quote, quote_key);
    row("Backspace (valid again)", back, back_key);
    std::printf("\n  reference: bare parse %.1f ms + bare walk of %d items %.1f ms = %.1f ms\n",
                parse_ms.median(), items, walk_ms.median(), reference);
    std::printf(
        "  beside: RapidJSON parse of the same text %.1f ms; checking the text as the code pane's "
        "validation does %.1f ms; taking the pane's text %.1f ms\n",
        rapid_ms.median(), check_ms.median(), text_ms.median());
    std::printf("  tree and document in step with the typed text: %s\n",
                in_step && all_settled ? "yes" : "NO");
    window.has_unsaved_changes = false;
    return in_step && all_settled && chars > 0 ? 0 : 1;
}
