#include "editor/highlight_scanner.h"

#include <QChar>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>

namespace morvane {

namespace editor {

namespace {

constexpr std::uint8_t kWord = 1;
constexpr std::uint8_t kDigit = 2;

// Character kinds of ASCII, where \w is [A-Za-z0-9_] and \d is [0-9].
constexpr std::array<std::uint8_t, 128> make_ascii_kinds() {
    std::array<std::uint8_t, 128> kinds{};
    for (int c = '0'; c <= '9'; ++c) {
        kinds[c] = kWord | kDigit;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        kinds[c] = kWord;
        kinds[c - 'a' + 'A'] = kWord;
    }
    kinds['_'] = kWord;
    return kinds;
}
constexpr std::array<std::uint8_t, 128> kAsciiKinds = make_ascii_kinds();

// Kind of a code point above ASCII: \d is the category Nd; \w is any letter (L*), any number (N*)
// and the underscore.
std::uint8_t unicode_kind(char32_t cp) {
    switch (QChar::category(cp)) {
        case QChar::Number_DecimalDigit:
            return kWord | kDigit;
        case QChar::Number_Letter:
        case QChar::Number_Other:
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
            return kWord;
        default:
            return 0;
    }
}

// A view of one line that knows the kind of the character at or before a position. The line is
// known to be well-formed UTF-16, so a high surrogate is always followed by a low one.
struct Line {
    const char16_t* s;
    qsizetype n;

    // Kind of the character that starts at i, and its length in code units (0 at the end).
    std::uint8_t kind_at(qsizetype i, int* length) const {
        if (i >= n) {
            *length = 0;
            return 0;
        }
        const char16_t c = s[i];
        if (c < 128) {
            *length = 1;
            return kAsciiKinds[c];
        }
        if (QChar::isHighSurrogate(c)) {
            *length = 2;
            return unicode_kind(QChar::surrogateToUcs4(c, s[i + 1]));
        }
        *length = 1;
        return unicode_kind(c);
    }
    std::uint8_t kind_at(qsizetype i) const {
        int length;
        return kind_at(i, &length);
    }
    bool word_at(qsizetype i) const { return kind_at(i) & kWord; }
    // Whether the character that ends just before i is a word character (false at the start).
    bool word_before(qsizetype i) const {
        if (i <= 0) {
            return false;
        }
        const char16_t c = s[i - 1];
        if (c < 128) {
            return kAsciiKinds[c] & kWord;
        }
        if (QChar::isLowSurrogate(c)) {
            return unicode_kind(QChar::surrogateToUcs4(s[i - 2], c)) & kWord;
        }
        return unicode_kind(c) & kWord;
    }
    // End of the run of decimal digits that starts at i.
    qsizetype digits_end(qsizetype i) const {
        for (;;) {
            if (i < n && s[i] >= u'0' && s[i] <= u'9') {
                ++i;
                continue;
            }
            int length;
            if (i < n && s[i] >= 128 && (kind_at(i, &length) & kDigit)) {
                i += length;
                continue;
            }
            return i;
        }
    }
};

bool is_well_formed_utf16(const char16_t* s, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if ((c & 0xF800) != 0xD800) {
            continue;
        }
        if (QChar::isLowSurrogate(c) || i + 1 >= n || !QChar::isLowSurrogate(s[i + 1])) {
            return false;
        }
        ++i;
    }
    return true;
}

// Rule 1: double-quoted strings with backslash escapes, in which the escaped character may be
// anything but a line feed.
void mark_strings(const Line& line, HighlightClass* out) {
    const char16_t* s = line.s;
    const qsizetype n = line.n;
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != u'"') {
            ++i;
            continue;
        }
        const qsizetype open = i;
        qsizetype j = open + 1;
        qsizetype close = -1;
        while (j < n) {
            const char16_t c = s[j];
            if (c == u'"') {
                close = j;
                break;
            }
            if (c == u'\\') {
                if (j + 1 >= n) {
                    return;  // no closing quote: no later start can close either
                }
                if (s[j + 1] == u'\n') {
                    break;  // every quote up to here is escaped and fails here too
                }
                j += QChar::isHighSurrogate(s[j + 1]) ? 3 : 2;
                continue;
            }
            ++j;
        }
        if (close < 0) {
            if (j >= n) {
                return;
            }
            i = j + 1;
            continue;
        }
        qsizetype k = close + 1;
        while (k < n && QChar::isSpace(s[k])) {
            ++k;
        }
        const HighlightClass cls = k < n && s[k] == u':' ? HighlightClass::Key : HighlightClass::String;
        std::fill(out + open, out + close + 1, cls);
        i = close + 1;
    }
}

// Where a number match \b-?\d+\.?\d*\b ends when its digits start at `digits` (the first of them a
// decimal digit and its start boundary already satisfied), or -1 when no end gives a boundary.
qsizetype number_end(const Line& line, qsizetype digits) {
    const qsizetype a = line.digits_end(digits);
    if (a < line.n && line.s[a] == u'.') {
        const qsizetype b = line.digits_end(a + 1);
        if (b > a + 1) {
            // Greedy fraction: a boundary after the last digit when a non-word follows; otherwise
            // backtracking ends just after the point, between "." and a digit.
            return line.word_at(b) ? a + 1 : b;
        }
        // A point without digits: it belongs to the match only when a word character follows it;
        // otherwise the match is the integer part, ending between a digit and ".".
        return line.word_at(a + 1) ? a + 1 : a;
    }
    return line.word_at(a) ? -1 : a;
}

bool matches_word(const char16_t* s, qsizetype n, qsizetype i, const char16_t* word, qsizetype length) {
    if (i + length > n) {
        return false;
    }
    for (qsizetype k = 0; k < length; ++k) {
        if (s[i + k] != word[k]) {
            return false;
        }
    }
    return true;
}

// Rules 2 to 4. Their matches never share a character (digits, "-" and "." against brackets against
// letters), and none of them depends on another's matches, so one pass finds all three.
void mark_numbers_brackets_words(const Line& line, HighlightClass* out) {
    const char16_t* s = line.s;
    const qsizetype n = line.n;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i];
        switch (c) {
            case u'[':
            case u']':
            case u'{':
            case u'}':
                out[i] = HighlightClass::Bracket;
                ++i;
                continue;
            case u'-':
                // "-" is not a word character, so the boundary before it needs a word character.
                if (line.word_before(i) && (line.kind_at(i + 1) & kDigit)) {
                    const qsizetype end = number_end(line, i + 1);
                    if (end >= 0) {
                        std::fill(out + i, out + end, HighlightClass::Number);
                        i = end;
                        continue;
                    }
                }
                ++i;
                continue;
            case u't':
            case u'f':
            case u'n': {
                qsizetype length = 0;
                if (c == u't' && matches_word(s, n, i, u"true", 4)) {
                    length = 4;
                } else if (c == u'f' && matches_word(s, n, i, u"false", 5)) {
                    length = 5;
                } else if (c == u'n' && matches_word(s, n, i, u"null", 4)) {
                    length = 4;
                }
                if (length > 0 && !line.word_before(i) && !line.word_at(i + length)) {
                    std::fill(out + i, out + i + length, HighlightClass::BoolNull);
                    i += length;
                } else {
                    ++i;
                }
                continue;
            }
            default:
                break;
        }
        int length;
        if (c < 128) {
            if (c < u'0' || c > u'9') {
                ++i;
                continue;
            }
            length = 1;
        } else if (!(line.kind_at(i, &length) & kDigit)) {
            i += length;
            continue;
        }
        // A decimal digit.
        if (line.word_before(i)) {
            i += length;  // inside a word: no boundary before it
            continue;
        }
        const qsizetype end = number_end(line, i);
        if (end >= 0) {
            std::fill(out + i, out + end, HighlightClass::Number);
            i = end;
        } else {
            // The digits run into a word character; no start inside the run has a boundary.
            i = line.digits_end(i);
        }
    }
}

}  // namespace

void classify_line(QStringView line, HighlightClass* out) {
    const qsizetype n = line.size();
    std::fill(out, out + n, HighlightClass::None);
    const char16_t* s = line.utf16();
    if (!is_well_formed_utf16(s, n)) {
        return;
    }
    const Line view{s, n};
    mark_strings(view, out);
    mark_numbers_brackets_words(view, out);
}

void classify_line_with_patterns(QStringView line, HighlightClass* out) {
    const auto options = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression string_pattern(QStringLiteral(R"("[^"\\]*(?:\\.[^"\\]*)*")"), options);
    static const QRegularExpression number_pattern(QStringLiteral(R"(\b-?\d+\.?\d*\b)"), options);
    static const QRegularExpression bracket_pattern(QStringLiteral(R"([\[\]{}])"), options);
    static const QRegularExpression word_pattern(QStringLiteral(R"(\b(true|false|null)\b)"), options);

    const QString text = line.toString();
    std::fill(out, out + text.size(), HighlightClass::None);

    auto matches = string_pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        const qsizetype end = m.capturedEnd();
        const bool key = QStringView(text).mid(end).trimmed().startsWith(u':');
        std::fill(out + m.capturedStart(), out + end, key ? HighlightClass::Key : HighlightClass::String);
    }
    const std::pair<const QRegularExpression*, HighlightClass> later_rules[] = {
        {&number_pattern, HighlightClass::Number},
        {&bracket_pattern, HighlightClass::Bracket},
        {&word_pattern, HighlightClass::BoolNull},
    };
    for (const auto& [pattern, cls] : later_rules) {
        auto it = pattern->globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            std::fill(out + m.capturedStart(), out + m.capturedEnd(), cls);
        }
    }
}

}  // namespace editor

}  // namespace morvane
