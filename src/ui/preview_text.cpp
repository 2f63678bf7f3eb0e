/*
 * Shortens overlong lines of a text for display. A first scan looks for a line above the limit
 * and, finding none, returns the text unchanged; otherwise a second scan rebuilds it line by line,
 * keeping the newlines.
 */
#include "ui/preview_text.h"

namespace morvane {

namespace ui {

QString preview_text(QStringView text, qsizetype max_line) {
    // Most previews have no line that long: hand the text back as it is.
    bool long_line = false;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = text.size();
        }
        if (end - start > max_line) {
            long_line = true;
            break;
        }
        start = end + 1;
    }
    if (!long_line) {
        return text.toString();
    }
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), 1 << 20));
    // After a closing newline, start equals size(): that empty last line adds nothing and leaves
    // through `last`.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const bool last = end < 0;
        if (last) {
            end = text.size();
        }
        const qsizetype length = end - start;
        if (length > max_line) {
            qsizetype cut = start + max_line;
            // With a limit of 2000, a low surrogate at index 2000 of the line moves the cut to
            // 1999, so both halves are left out.
            if (text[cut].isLowSurrogate()) {
                --cut;  // keep a character above U+FFFF whole
            }
            out += text.mid(start, cut - start);
            // Counted in UTF-16 units: 2500 cut at 2000 reports 500.
            out += QStringLiteral(" \u2026 (%1 more characters on this line; not shown in the preview)")
                       .arg(end - cut);
        } else {
            out += text.mid(start, length);
        }
        if (last) {
            break;
        }
        out += QLatin1Char('\n');
        start = end + 1;
    }
    return out;
}

}  // namespace ui

}  // namespace morvane
