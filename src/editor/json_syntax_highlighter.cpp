#include "editor/json_syntax_highlighter.h"

#include <QColor>
#include <QGuiApplication>

#include "editor/highlight_scanner.h"
#include "settings/theme.h"

using morvane::editor::HighlightClass;

JsonSyntaxHighlighter::JsonSyntaxHighlighter(QTextDocument* document, bool is_light_theme)
    : QSyntaxHighlighter(document), is_light_theme(is_light_theme) {
    create_formats();
    // The application-wide palette signal is the one notification a non-widget object gets.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(qGuiApp, &QGuiApplication::paletteChanged, this, &JsonSyntaxHighlighter::on_theme_changed);
    QT_WARNING_POP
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
    rehighlight();
}

void JsonSyntaxHighlighter::highlightBlock(const QString& text) {
    const qsizetype n = text.size();
    if (n == 0) {
        return;
    }
    classes.resize(static_cast<std::size_t>(n));
    auto* cls = classes.data();
    morvane::editor::classify_line(text, cls);

    const QTextCharFormat* formats[] = {
        nullptr, &key_format, &string_format, &number_format, &bracket_format, &bool_null_format,
    };
    // One setFormat per run of equally classified characters.
    qsizetype i = 0;
    while (i < n) {
        const HighlightClass c = cls[i];
        qsizetype j = i + 1;
        while (j < n && cls[j] == c) {
            ++j;
        }
        if (c != HighlightClass::None) {
            setFormat(static_cast<int>(i), static_cast<int>(j - i), *formats[static_cast<int>(c)]);
        }
        i = j;
    }
}
