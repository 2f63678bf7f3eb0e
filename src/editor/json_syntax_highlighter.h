// Colours JSON text line by line: keys, strings, numbers, brackets and true/false/null.
#pragma once

#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

#include <cstdint>
#include <vector>

namespace morvane {

namespace editor {
enum class HighlightClass : std::uint8_t;
}

class JsonSyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit JsonSyntaxHighlighter(QTextDocument* document, bool is_light_theme = false);
    ~JsonSyntaxHighlighter() override;

    void create_formats();

    // Colours every line again with the current formats, as after a theme change. A long document
    // shown in an editor gets the lines on screen coloured now and the others as they come into view.
    // Unlike QSyntaxHighlighter::rehighlight() this is no text change: textChanged is not emitted.
    void rehighlight_document();

    // Changes that touch more lines than this, in a document shown in an editor, colour their lines
    // when they are painted instead of all at once.
    static constexpr int kEagerLineLimit = 1000;

    bool is_light_theme = false;
    QTextCharFormat key_format;
    QTextCharFormat string_format;
    QTextCharFormat number_format;
    QTextCharFormat bracket_format;
    QTextCharFormat bool_null_format;

public slots:
    void on_theme_changed(const QPalette& palette);

protected:
    void highlightBlock(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_contents_change(int from, int removed, int added);
    // Sets the formats of one line from the scanner, exactly as highlightBlock() would through the
    // highlighting framework, but without opening an edit block (which would count as a text change).
    void colour_block(const QTextBlock& block);
    void colour_lines_on_screen(const QRect& area);
    const QTextCharFormat& format_of(morvane::editor::HighlightClass c) const;
    // The plain-text editor showing the document, if any; its viewport is then watched for paints.
    QPlainTextEdit* attached_view();

    QPointer<QPlainTextEdit> view;
    // Per-character classes of the line being coloured, kept to avoid an allocation per line.
    std::vector<morvane::editor::HighlightClass> classes;
};

}  // namespace morvane
