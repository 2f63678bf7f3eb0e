#include "editor/bracket_match.h"

#include <algorithm>

namespace morvane {

namespace editor {

namespace {

// Start of the line holding `position`.
qsizetype line_start_of(QStringView text, qsizetype position) {
    const qsizetype lf = position > 0 ? text.first(position).lastIndexOf(u'\n') : -1;
    return lf + 1;
}

// End of the line holding `position` (the index of its line feed, or the text's size).
qsizetype line_end_of(QStringView text, qsizetype position) {
    const qsizetype lf = text.indexOf(u'\n', position);
    return lf < 0 ? text.size() : lf;
}

// Index of the quote that closes a string opened by the quote at `open`, on the same line; -1
// when the line ends first.
qsizetype closing_quote(QStringView text, qsizetype open, qsizetype line_end) {
    for (qsizetype i = open + 1; i < line_end; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\\') {
            ++i;
        } else if (c == u'"') {
            return i;
        }
    }
    return -1;
}

// Walks text[from, to) of one line (from being outside any string), calling visit(i) for each
// bracket outside strings; stops early when visit returns false. Returns false when stopped.
template <typename Visit>
bool walk_line(QStringView text, qsizetype from, qsizetype to, qsizetype line_end, Visit&& visit) {
    bool strings_possible = true;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'"' && strings_possible) {
            const qsizetype close = closing_quote(text, i, line_end);
            if (close < 0) {
                // No later quote of this line can close a string either: the rest is plain text.
                strings_possible = false;
            } else {
                i = close;
            }
        } else if (c == u'{' || c == u'}' || c == u'[' || c == u']') {
            if (!visit(i)) {
                return false;
            }
        }
    }
    return true;
}

bool same_kind(QChar open, QChar close) {
    return (open == u'{' && close == u'}') || (open == u'[' && close == u']');
}

}  // namespace

bool is_bracket(QChar c) {
    return c == u'{' || c == u'}' || c == u'[' || c == u']';
}

bool is_opening_bracket(QChar c) {
    return c == u'{' || c == u'[';
}

void brackets_outside_strings(QStringView text, qsizetype line_start, qsizetype end,
                              std::vector<qsizetype>& out) {
    const qsizetype line_end = line_end_of(text, line_start);
    walk_line(text, line_start, std::min(end, line_end), line_end, [&](qsizetype i) {
        out.push_back(i);
        return true;
    });
}

bool outside_strings(QStringView text, qsizetype position, qsizetype budget) {
    if (position < 0 || position >= text.size()) {
        return false;
    }
    const qsizetype start = line_start_of(text, position);
    if (position - start > budget) {
        return false;
    }
    const qsizetype line_end = line_end_of(text, position);
    bool strings_possible = true;
    for (qsizetype i = start; i < position; ++i) {
        if (text[i] == u'"' && strings_possible) {
            const qsizetype close = closing_quote(text, i, line_end);
            if (close < 0) {
                strings_possible = false;
            } else if (close >= position) {
                return false;
            } else {
                i = close;
            }
        }
    }
    // A quote at the position itself opens or closes a string: it is part of it.
    return !(text[position] == u'"' && strings_possible && closing_quote(text, position, line_end) >= 0);
}

qsizetype matching_bracket(QStringView text, qsizetype position, qsizetype budget) {
    if (position < 0 || position >= text.size() || !is_bracket(text[position])) {
        return -1;
    }
    const QChar bracket = text[position];
    qsizetype depth = 0;
    qsizetype found = -1;
    bool mismatch = false;
    if (is_opening_bracket(bracket)) {
        // Forward, line by line; the position after a bracket outside strings is outside them too.
        qsizetype from = position + 1;
        qsizetype read = 0;
        while (from <= text.size() && found < 0 && !mismatch) {
            const qsizetype line_end = line_end_of(text, from);
            read += line_end - from + 1;
            if (read > budget) {
                return -1;
            }
            walk_line(text, from, line_end, line_end, [&](qsizetype i) {
                if (is_opening_bracket(text[i])) {
                    ++depth;
                    return true;
                }
                if (depth > 0) {
                    --depth;
                    return true;
                }
                if (same_kind(bracket, text[i])) {
                    found = i;
                } else {
                    mismatch = true;
                }
                return false;
            });
            from = line_end + 1;
        }
        return found;
    }
    // Backward: each line's brackets are found reading it forwards, then taken in reverse.
    std::vector<qsizetype> brackets;
    qsizetype end = position;
    qsizetype read = 0;
    while (end >= 0) {
        const qsizetype start = line_start_of(text, end);
        read += end - start + 1;
        if (read > budget) {
            return -1;
        }
        brackets.clear();
        brackets_outside_strings(text, start, end, brackets);
        for (auto it = brackets.rbegin(); it != brackets.rend(); ++it) {
            const QChar c = text[*it];
            if (!is_opening_bracket(c)) {
                ++depth;
            } else if (depth > 0) {
                --depth;
            } else {
                return same_kind(c, bracket) ? *it : -1;
            }
        }
        end = start - 1;
    }
    return -1;
}

BracketPair bracket_pair_at(QStringView text, qsizetype cursor, qsizetype budget) {
    BracketPair pair;
    for (const qsizetype at : {cursor, cursor - 1}) {
        if (at >= 0 && at < text.size() && is_bracket(text[at]) && outside_strings(text, at, budget)) {
            pair.bracket = at;
            break;
        }
    }
    if (pair.found()) {
        pair.match = matching_bracket(text, pair.bracket, budget);
    }
    return pair;
}

}  // namespace editor

}  // namespace morvane
