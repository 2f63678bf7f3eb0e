// Colouring is split between the highlighting framework and this class. The classification of a
// line is the scanner of highlight_scanner.h. The framework's own reaction to edits (re-colouring
// every changed line at once, through a QTextLayout per line) is replaced by on_contents_change():
// small changes are coloured at once as before, but a change of thousands of lines in a document
// shown by an editor (loading a file, replacing the whole text) colours only its first and last line
// at once and the others when the editor paints them. Every line on screen thus always shows the
// colours its text calls for, while opening a large document costs no highlighting work for the
// lines nobody has looked at, and no text layout for each of them either.
#include "editor/json_syntax_highlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QTextDocument>
#include <QTextLayout>

#include "editor/highlight_scanner.h"
#include "ui/theme.h"

namespace morvane {

using morvane::editor::HighlightClass;

JsonSyntaxHighlighter::JsonSyntaxHighlighter(QTextDocument* document, bool is_light_theme)
    : QSyntaxHighlighter(document), is_light_theme(is_light_theme) {
    create_formats();
    // The application-wide palette signal is the one notification a non-widget object gets.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(qGuiApp, &QGuiApplication::paletteChanged, this, &JsonSyntaxHighlighter::on_theme_changed);
    QT_WARNING_POP
    // Take over the reaction to edits from the framework.
    if (document != nullptr) {
        disconnect(document, SIGNAL(contentsChange(int, int, int)), this,
                   SLOT(_q_reformatBlocks(int, int, int)));
        connect(document, &QTextDocument::contentsChange, this, &JsonSyntaxHighlighter::on_contents_change);
    }
}

JsonSyntaxHighlighter::~JsonSyntaxHighlighter() {
    // The base destructor clears the formats of the document, which reports a change: this part of
    // the object must no longer answer it. (The viewport drops this event filter by itself.)
    if (document() != nullptr) {
        disconnect(document(), nullptr, this, nullptr);
    }
}

void JsonSyntaxHighlighter::create_formats() {
    auto make = [](const char* colour) {
        QTextCharFormat format;
        format.setForeground(QColor(QLatin1String(colour)));
        return format;
    };
    const bool light = is_light_theme;
    key_format = make(light ? "#0451a5" : "#87cefa");
    string_format = make(light ? "#a31515" : "#ffa07a");
    number_format = make(light ? "#098658" : "#98fb98");
    bracket_format = make(light ? "#000000" : "#ffffff");
    bool_null_format = make(light ? "#0000ff" : "#add8e6");
}

void JsonSyntaxHighlighter::on_theme_changed(const QPalette& /*palette*/) {
    is_light_theme = current_theme_is_light();
    create_formats();
    rehighlight_document();
}

const QTextCharFormat& JsonSyntaxHighlighter::format_of(HighlightClass c) const {
    switch (c) {
        case HighlightClass::Key:
            return key_format;
        case HighlightClass::String:
            return string_format;
        case HighlightClass::Number:
            return number_format;
        case HighlightClass::Bracket:
            return bracket_format;
        case HighlightClass::BoolNull:
        case HighlightClass::None:
            break;
    }
    return bool_null_format;
}

namespace {

// Calls fn(start, length, class) for every run of equally classified, coloured characters.
template <typename Fn>
void for_each_coloured_run(const std::vector<HighlightClass>& classes, qsizetype n, Fn fn) {
    for (qsizetype i = 0; i < n;) {
        const HighlightClass c = classes[static_cast<std::size_t>(i)];
        qsizetype j = i + 1;
        while (j < n && classes[static_cast<std::size_t>(j)] == c) {
            ++j;
        }
        if (c != HighlightClass::None) {
            fn(static_cast<int>(i), static_cast<int>(j - i), c);
        }
        i = j;
    }
}

}  // namespace

void JsonSyntaxHighlighter::highlightBlock(const QString& text) {
    const qsizetype n = text.size();
    classes.resize(static_cast<std::size_t>(n));
    morvane::editor::classify_line(text, classes.data());
    // One setFormat per run of equally classified characters.
    for_each_coloured_run(
        classes, n, [&](int start, int length, HighlightClass c) { setFormat(start, length, format_of(c)); });
}

void JsonSyntaxHighlighter::colour_block(const QTextBlock& block) {
    const QString text = block.text();
    const qsizetype n = text.size();
    classes.resize(static_cast<std::size_t>(n));
    morvane::editor::classify_line(text, classes.data());

    QTextLayout* layout = block.layout();
    const QList<QTextLayout::FormatRange> old_ranges = layout->formats();
    QList<QTextLayout::FormatRange> ranges;
    // While an input method composes text in this line, its ranges are the framework's to keep,
    // and ours move past the composed text.
    const int preedit_start = layout->preeditAreaPosition();
    const int preedit_length = static_cast<int>(layout->preeditAreaText().size());
    if (preedit_length != 0) {
        for (const QTextLayout::FormatRange& r : old_ranges) {
            if (r.start >= preedit_start && r.start + r.length <= preedit_start + preedit_length) {
                ranges << r;
            }
        }
    }
    for_each_coloured_run(classes, n, [&](int start, int length, HighlightClass c) {
        QTextLayout::FormatRange r;
        r.start = start;
        r.length = length;
        r.format = format_of(c);
        if (preedit_length != 0) {
            if (r.start >= preedit_start) {
                r.start += preedit_length;
            } else if (r.start + r.length >= preedit_start) {
                r.length += preedit_length;
            }
        }
        ranges << r;
    });
    if (ranges != old_ranges) {
        layout->setFormats(ranges);
        document()->markContentsDirty(block.position(), block.length());
    }
}

void JsonSyntaxHighlighter::on_contents_change(int from, int removed, int added) {
    QTextDocument* doc = document();
    if (doc == nullptr) {
        return;
    }
    // The lines the framework would re-colour: from the line of `from` to the line after the change.
    QTextBlock block = doc->findBlock(from);
    if (!block.isValid()) {
        return;
    }
    QTextBlock last = doc->findBlock(from + added + (removed > 0 ? 1 : 0));
    if (!last.isValid()) {
        last = doc->lastBlock();
    }
    const int line_count = last.blockNumber() - block.blockNumber() + 1;
    if (line_count > kEagerLineLimit && attached_view() != nullptr) {
        // The inner lines are new and carry no formats yet; the first and last may carry the
        // formats of their old text.
        colour_block(block);
        if (last != block) {
            colour_block(last);
        }
        return;
    }
    for (;;) {
        colour_block(block);
        if (block == last) {
            break;
        }
        block = block.next();
    }
}

void JsonSyntaxHighlighter::rehighlight_document() {
    QTextDocument* doc = document();
    if (doc == nullptr) {
        return;
    }
    if (doc->blockCount() > kEagerLineLimit && attached_view() != nullptr) {
        // Lines on screen are re-coloured as the editor repaints them; the others when they appear.
        view->viewport()->update();
        return;
    }
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        colour_block(block);
    }
}

QPlainTextEdit* JsonSyntaxHighlighter::attached_view() {
    if (view != nullptr && view->document() == document()) {
        return view;
    }
    // A plain-text editor owns its document (through its text control): look among the owners.
    for (QObject* owner = document()->parent(); owner != nullptr; owner = owner->parent()) {
        auto* editor = qobject_cast<QPlainTextEdit*>(owner);
        if (editor != nullptr) {
            if (editor->document() != document()) {
                return nullptr;
            }
            view = editor;
            view->viewport()->installEventFilter(this);
            return view;
        }
    }
    return nullptr;
}

void JsonSyntaxHighlighter::colour_lines_on_screen(const QRect& area) {
    if (view == nullptr || view->document() != document()) {
        return;
    }
    QTextBlock block = view->cursorForPosition(QPoint(0, area.top())).block();
    const QTextBlock last = view->cursorForPosition(QPoint(0, area.bottom())).block();
    if (!block.isValid() || !last.isValid()) {
        return;
    }
    const int last_number = last.blockNumber();
    // One line of margin each side covers a line cut by the edge of the area.
    if (block.previous().isValid()) {
        block = block.previous();
    }
    for (; block.isValid() && block.blockNumber() <= last_number + 1; block = block.next()) {
        // Lines hidden by a fold are coloured when they are shown; a fold of a long document may
        // hide nearly all of its lines between the two on screen.
        if (block.isVisible()) {
            colour_block(block);
        }
    }
}

bool JsonSyntaxHighlighter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && view != nullptr && watched == view->viewport()) {
        colour_lines_on_screen(static_cast<QPaintEvent*>(event)->rect());
    }
    return QSyntaxHighlighter::eventFilter(watched, event);
}

}  // namespace morvane
