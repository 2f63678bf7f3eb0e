// Find and replace on large documents, each figure beside a bare Qt reference measured in the same
// run (best of several interleaved rounds):
//  - Replace All of 10,000 matches in a 1 MB document: in the split view of a real main window
//    (its code pane reparses the text and refills the tree on every text change, and highlights
//    it), and in a code editor whose only listener parses the text; the reference is a bare
//    QPlainTextEdit making the same replacements through a QTextCursor in one edit block. Beside
//    them, the same edit block with the positions found beforehand by one pass over the text (the
//    cost of the edits alone), and, for scale, replacing one occurrence at a time in the split
//    view, timed on the first few and extrapolated.
//  - Find Next over a 10 MB document, the match near its end, from the start and wrapping round;
//    the reference is QPlainTextEdit::find on the same text from the same place.
// The information box that ends Replace All is not part of the figures: they time the replacement
// itself (replace_all_in, what the dialog runs before its message).
//
// Usage: find_bench [rounds]   (default 5)
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/morvane.h"
#include "editor/code_editor.h"
#include "editor/find_replace_dialog.h"
#include "generate.h"
#include "json/reader.h"
#include "json/writer.h"
#include "ui_bench_env.h"

using namespace morvane;

namespace {

using Clock = std::chrono::steady_clock;

double time_ms(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double best(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// A beautified array of exactly `records` small objects, each with one "tag" key, padded so that
// the whole text is about `bytes` long.
QString tagged_document(int records, int bytes) {
    const int filler = std::max(1, bytes / records - 72);
    std::string text = "[\n";
    for (int i = 0; i < records; ++i) {
        text += "    {\n        \"id\": " + std::to_string(i) + ",\n        \"tag\": \"t" +
                std::to_string(i % 97) + "\",\n        \"note\": \"" +
                std::string(static_cast<std::size_t>(filler), 'n') + "\"\n    }";
        text += i + 1 < records ? ",\n" : "\n";
    }
    text += "]";
    return QString::fromStdString(text);
}

// The beautified text of a generated document of about `megabytes` MB (as UTF-8), with a marker
// inside the last string value.
QString marked_document(int megabytes, const QString& marker) {
    // The beautified form is about 2.5 times the generated compact text.
    const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
    std::string text;
    for (std::size_t compact = target * 2 / 5;;) {
        const morvane::json::ParseResult parsed =
            morvane::json::parse(morvane::bench::generate_document(compact, 11));
        text = morvane::json::write(*parsed.value);
        if (text.size() <= target + target / 20) {
            break;
        }
        compact = compact * target / text.size();
    }
    QString result = QString::fromStdString(text);
    const qsizetype at = result.lastIndexOf(QStringLiteral("\": \""));
    result.insert(at + 4, marker);
    return result;
}

void place_cursor(QPlainTextEdit* editor, int position) {
    QTextCursor c = editor->textCursor();
    c.setPosition(position);
    editor->setTextCursor(c);
}

void replace_all_figures(int rounds) {
    const int records = 10000;
    const QString text = tagged_document(records, 1 << 20);
    const QString needle = QStringLiteral("\"tag\"");
    const QString replacement = QStringLiteral("\"label\"");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tagged.json"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    std::printf("\n== Replace All: %d matches of %s in a %.2f MB document ==\n", records,
                needle.toUtf8().constData(), static_cast<double>(text.toUtf8().size()) / (1 << 20));

    Morvane window;
    window.show();
    QApplication::processEvents();
    CodeEditor editor;
    int parses = 0;
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&] {
        if (read_json_text(editor.document_text()).ok()) {
            ++parses;
        }
    });
    editor.resize(800, 600);
    editor.show();
    QPlainTextEdit bare;
    bare.resize(800, 600);
    bare.show();
    QApplication::processEvents();

    std::vector<double> window_ms, editor_ms, bare_ms, edits_ms;
    int window_count = 0, editor_count = 0, bare_count = 0;
    for (int round = 0; round < rounds; ++round) {
        window._open_file(path);
        QApplication::processEvents();
        window_ms.push_back(time_ms([&] {
            window_count = morvane::editor::replace_all_in(window.split_text, needle, replacement, {});
            window.set_modified(true);
            QApplication::processEvents();
        }));
        window.has_unsaved_changes = false;

        editor.setPlainText(text);
        QApplication::processEvents();
        editor_ms.push_back(time_ms([&] {
            editor_count = morvane::editor::replace_all_in(&editor, needle, replacement, {});
            QApplication::processEvents();
        }));

        bare.setPlainText(text);
        QApplication::processEvents();
        bare_ms.push_back(time_ms([&] {
            QTextDocument* document = bare.document();
            QTextCursor edit(document);
            edit.beginEditBlock();
            bare_count = 0;
            for (QTextCursor found = document->find(needle, QTextCursor(document)); !found.isNull();
                 found = document->find(needle, found)) {
                found.insertText(replacement);
                ++bare_count;
            }
            edit.endEditBlock();
            QApplication::processEvents();
        }));

        // The edits alone: positions found by one pass over the text, then the same edit block.
        bare.setPlainText(text);
        QApplication::processEvents();
        edits_ms.push_back(time_ms([&] {
            const QString plain = bare.document()->toRawText();
            std::vector<qsizetype> positions;
            for (qsizetype at = plain.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
                 at = plain.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
                positions.push_back(at);
            }
            QTextCursor edit(bare.document());
            edit.beginEditBlock();
            qsizetype shift = 0;
            for (const qsizetype at : positions) {
                edit.setPosition(static_cast<int>(at + shift));
                edit.setPosition(static_cast<int>(at + shift + needle.size()), QTextCursor::KeepAnchor);
                edit.insertText(replacement);
                shift += replacement.size() - needle.size();
            }
            edit.endEditBlock();
            QApplication::processEvents();
        }));
    }
    const bool same = window.split_text->toPlainText() == bare.toPlainText() &&
                      editor.toPlainText() == bare.toPlainText() && window_count == bare_count &&
                      editor_count == bare_count;
    const double reference = best(bare_ms);
    std::printf("%-58s %9.1f ms\n", "reference: bare QPlainTextEdit, one edit block", reference);
    std::printf("%-58s %9.1f ms\n", "  the same edits alone, positions known in advance", best(edits_ms));
    std::printf("%-58s %9.1f ms   (%.2fx reference; target < 3x)\n",
                "split view of the window (parse, tree refill, highlight)", best(window_ms),
                best(window_ms) / reference);
    std::printf("%-58s %9.1f ms   (%.2fx reference)\n", "code editor with a parsing listener",
                best(editor_ms), best(editor_ms) / reference);
    std::printf("  replacements %d / %d / %d, same final text: %s, tree items: %d, listener parses: %d\n",
                window_count, editor_count, bare_count, same ? "yes" : "NO",
                window.split_tree->topLevelItemCount(), parses);

    // For scale: one edit per occurrence, each with the split view's whole text-change handling.
    window._open_file(path);
    QApplication::processEvents();
    const int sample = 10;
    const double sample_ms = time_ms([&] {
        for (int i = 0; i < sample; ++i) {
            window.split_text->find(needle);
            window.split_text->textCursor().insertText(replacement);
        }
        QApplication::processEvents();
    });
    window.has_unsaved_changes = false;
    std::printf("%-58s %9.1f ms   (%d edits timed, %.1f ms each)\n",
                "one edit per occurrence in the split view, extrapolated", sample_ms / sample * records,
                sample, sample_ms / sample);
}

void find_next_figures(int rounds) {
    const QString marker = QStringLiteral("Needle-Marker");
    const QString text = marked_document(10, marker);
    const int marker_at = static_cast<int>(text.indexOf(marker));
    std::printf("\n== Find Next over a %.1f MB document, the only match at %.0f %% of it ==\n",
                static_cast<double>(text.toUtf8().size()) / (1 << 20), 100.0 * marker_at / text.size());

    CodeEditor editor;
    editor.resize(800, 600);
    editor.setPlainText(text);
    editor.show();
    QPlainTextEdit bare;
    bare.resize(800, 600);
    bare.setPlainText(text);
    bare.show();
    QApplication::processEvents();
    FindReplaceDialog dialog([&editor] { return &editor; }, [] {});
    dialog.find_input->setText(marker.toLower());

    struct Row {
        const char* name;
        bool match_case;
        int start;  // cursor position before the search
        std::vector<double> ours, reference;
        bool found = true;
    };
    const int after_marker = marker_at + static_cast<int>(marker.size()) + 1;
    std::vector<Row> rows = {
        {"from the start, ignoring case", false, 0, {}, {}},
        {"from the start, match case", true, 0, {}, {}},
        {"wrapping round from behind the match", false, after_marker, {}, {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (Row& row : rows) {
            const QString needle = row.match_case ? marker : marker.toLower();
            dialog.find_input->setText(needle);
            dialog.case_sensitive->setChecked(row.match_case);
            place_cursor(&editor, row.start);
            row.ours.push_back(time_ms([&] {
                dialog.find_text(false);
                QApplication::processEvents();
            }));
            row.found = row.found && editor.textCursor().selectionStart() == marker_at;

            // The reference searches once from the start: what the wrapped search amounts to.
            place_cursor(&bare, 0);
            const QTextDocument::FindFlags flags =
                row.match_case ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
            row.reference.push_back(time_ms([&] {
                bare.find(needle, flags);
                QApplication::processEvents();
            }));
            row.found = row.found && bare.textCursor().selectionStart() == marker_at;
        }
    }
    for (const Row& row : rows) {
        std::printf("%-40s ours %8.1f ms   QPlainTextEdit::find %8.1f ms   (%.2fx; target < 2x)%s\n",
                    row.name, best(row.ours), best(row.reference), best(row.ours) / best(row.reference),
                    row.found ? "" : "   MATCH NOT FOUND");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const morvane::bench::UiBenchEnvironment environment;
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    replace_all_figures(rounds);
    std::fflush(stdout);
    find_next_figures(rounds);
    return 0;
}
