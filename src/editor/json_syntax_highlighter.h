// Colours JSON text line by line: keys, strings, numbers, brackets and true/false/null.
#pragma once

#include <QPalette>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <cstdint>
#include <vector>

namespace morvane::editor {
enum class HighlightClass : std::uint8_t;
}

class JsonSyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit JsonSyntaxHighlighter(QTextDocument* document, bool is_light_theme = false);

    void create_formats();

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

private:
    // Per-character classes of the line being highlighted, kept to avoid an allocation per line.
    std::vector<morvane::editor::HighlightClass> classes;
};
