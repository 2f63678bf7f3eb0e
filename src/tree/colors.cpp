// Colour values: detection and parsing of the four colour notations, the swatch shown next to a
// colour string, the strict validation of the "color" type and the notation of a picked colour.
//
// The patterns are Perl-compatible and compiled with UseUnicodePropertiesOption, so \d matches any
// Unicode decimal digit and \s any Unicode white space; captured digit runs are read digit by digit
// through their Unicode digit values, so "rgb(١,٢,٣)" is rgb(1, 2, 3). Note that a Perl "$" also
// matches just before a final line feed; detection trims the text first, so that does not matter
// there, and the strict check of the "color" type ends its patterns with \z so that "#aabbcc\n" is
// not a colour.
//
// Components above 255 (and an alpha factor above 1) pass detection, as the patterns put no bound
// on them. Handed to QColor they make an invalid colour; such a text parses to no colour and gets
// no swatch (QColor itself would only warn and give an invalid colour).
#include "tree/colors.h"
#include "json/writer.h"

#include <QPainter>
#include <QPixmap>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace morvane {

namespace {

constexpr auto kPatternOptions = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& strict_hex_pattern() {
    static const QRegularExpression re(QStringLiteral("^#[0-9A-Fa-f]{6}\\z"), kPatternOptions);
    return re;
}

const QRegularExpression& strict_rgb_pattern() {
    static const QRegularExpression re(QStringLiteral("^rgb\\(\\s*\\d+\\s*,\\s*\\d+\\s*,\\s*\\d+\\s*\\)\\z"),
                                       kPatternOptions);
    return re;
}

const QRegularExpression* find_pattern(const std::vector<std::pair<QString, QRegularExpression>>& patterns,
                                       QLatin1StringView name) {
    for (const auto& [pattern_name, re] : patterns) {
        if (pattern_name == name) {
            return &re;
        }
    }
    return nullptr;
}

bool matches(const QRegularExpression* re, const QString& text) {
    return re != nullptr && re->match(text).hasMatch();
}

// Walks the code points of `text` (surrogate pairs joined).
template <typename F>
void for_each_code_point(QStringView text, F&& f) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        f(c);
    }
}

// A run of Unicode decimal digits as a number; saturates at INT_MAX (far beyond any valid
// component, so the colour is invalid either way).
int digits_value(QStringView digits) {
    long long v = 0;
    for_each_code_point(digits, [&v](char32_t c) {
        const int d = QChar::digitValue(c);
        if (d >= 0 && v <= INT_MAX) {
            v = v * 10 + d;
        }
    });
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// The alpha capture ([01] \.? \d*) as a double: digits mapped to ASCII first.
double alpha_factor(QStringView text) {
    std::string ascii;
    ascii.reserve(static_cast<size_t>(text.size()) + 1);
    for_each_code_point(text, [&ascii](char32_t c) {
        if (c == U'.') {
            ascii.push_back('.');
        } else {
            const int d = QChar::digitValue(c);
            ascii.push_back(static_cast<char>('0' + (d < 0 ? 0 : d)));
        }
    });
    if (!ascii.empty() && ascii.back() == '.') {
        ascii.push_back('0');
    }
    double v = 0.0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        return HUGE_VAL;  // only a huge integer part gets here: [01] then digits without a point
    }
    return v;
}

std::optional<QColor> rgba_color(int r, int g, int b, int a = 255) {
    const auto ok = [](int v) { return v >= 0 && v <= 255; };
    if (!ok(r) || !ok(g) || !ok(b) || !ok(a)) {
        return std::nullopt;
    }
    return QColor(r, g, b, a);
}

bool is_blank(QChar c) {
    return c.isSpace();
}

}  // namespace

std::vector<std::pair<QString, QRegularExpression>> make_color_patterns() {
    std::vector<std::pair<QString, QRegularExpression>> patterns;
    patterns.reserve(4);
    patterns.emplace_back(
        QStringLiteral("named"),
        QRegularExpression(
            QStringLiteral(
                "^(red|blue|green|yellow|purple|cyan|magenta|white|black|gray|orange|pink|brown)$"),
            kPatternOptions));
    patterns.emplace_back(QStringLiteral("hex"),
                          QRegularExpression(QStringLiteral("^#(?:[0-9a-fA-F]{3}){1,2}$"), kPatternOptions));
    patterns.emplace_back(
        QStringLiteral("rgb"),
        QRegularExpression(QStringLiteral("^rgb\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)$"),
                           kPatternOptions));
    patterns.emplace_back(
        QStringLiteral("rgba"),
        QRegularExpression(
            QStringLiteral("^rgba\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*([01]\\.?\\d*)\\)$"),
            kPatternOptions));
    return patterns;
}

namespace tree {

// The detection lower-cases and trims the text before matching. Lower-casing never shortens a
// text, never makes or removes white space, and maps no non-ASCII character to '#' or to a
// letter that starts a colour word or "rgb" (only U+0130 -> 'i' and U+212A -> 'k' reach ASCII).
// So after trimming: '#' needs 4 or 7 characters; 'r' needs "red" (3) or "rgb" ahead; any other
// colour word starts with b, g, y, p, c, m, w or o and has at most 7 characters.
bool may_be_color(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    while (first <= last && is_blank(text[first])) {
        ++first;
    }
    while (last >= first && is_blank(text[last])) {
        --last;
    }
    const qsizetype n = last - first + 1;
    if (n < 3) {
        return false;
    }
    const char16_t c0 = text[first].unicode();
    if (c0 >= 0x80) {
        return false;
    }
    const char lower = static_cast<char>(c0 >= 'A' && c0 <= 'Z' ? c0 + ('a' - 'A') : c0);
    const auto lower_at = [&text, first](qsizetype i) {
        const char16_t c = text[first + i].unicode();
        return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + ('a' - 'A')) : c;
    };
    switch (lower) {
        case '#':
            return n == 4 || n == 7;
        case 'r':
            return n == 3 || (n >= 5 && lower_at(1) == u'g' && lower_at(2) == u'b');
        case 'b':
        case 'g':
        case 'y':
        case 'p':
        case 'c':
        case 'm':
        case 'w':
        case 'o':
            return n <= 7;
        default:
            return false;
    }
}

}  // namespace tree

bool ColorRules::is_color_value(const QString& value) const {
    if (!morvane::tree::may_be_color(value)) {
        return false;
    }
    const QString text = value.toLower().trimmed();
    for (const auto& [name, re] : patterns_) {
        if (re.match(text).hasMatch()) {
            return true;
        }
    }
    return false;
}

std::optional<QColor> ColorRules::parse_color(const QString& color_value) const {
    if (!morvane::tree::may_be_color(color_value)) {
        return std::nullopt;
    }
    const QString text = color_value.toLower().trimmed();
    if (matches(find_pattern(patterns_, QLatin1StringView("named")), text)) {
        return QColor(text);
    }
    if (matches(find_pattern(patterns_, QLatin1StringView("hex")), text)) {
        QColor c(text);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    }
    if (const auto* rgb = find_pattern(patterns_, QLatin1StringView("rgb"))) {
        const auto m = rgb->match(text);
        if (m.hasMatch()) {
            return rgba_color(digits_value(m.capturedView(1)), digits_value(m.capturedView(2)),
                              digits_value(m.capturedView(3)));
        }
    }
    if (const auto* rgba = find_pattern(patterns_, QLatin1StringView("rgba"))) {
        const auto m = rgba->match(text);
        if (m.hasMatch()) {
            const double scaled = alpha_factor(m.capturedView(4)) * 255.0;
            const int alpha = scaled >= 256.0 ? INT_MAX : static_cast<int>(std::trunc(scaled));
            return rgba_color(digits_value(m.capturedView(1)), digits_value(m.capturedView(2)),
                              digits_value(m.capturedView(3)), alpha);
        }
    }
    return std::nullopt;
}

QIcon ColorRules::create_color_icon(const QString& color_value) const {
    const auto color = parse_color(color_value);
    if (!color) {
        return QIcon();
    }
    QPixmap pixmap(16, 16);
    if (pixmap.isNull()) {
        return QIcon();
    }
    pixmap.fill(*color);
    // A thin frame in a mid grey keeps white on a white tree, and black on a dark one, visible.
    QPainter painter(&pixmap);
    painter.setPen(QColor(kSwatchBorder));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    painter.end();
    return QIcon(pixmap);
}

bool ColorRules::is_valid_color(const QString& value) {
    if (strict_hex_pattern().match(value).hasMatch()) {
        return true;
    }
    if (!strict_rgb_pattern().match(value).hasMatch()) {
        return false;
    }
    // Every run of decimal digits must be a component from 0 to 255.
    bool ok = true;
    long long run = -1;
    const auto end_run = [&]() {
        if (run > 255) {
            ok = false;
        }
        run = -1;
    };
    for_each_code_point(QStringView(value), [&](char32_t c) {
        const int d = QChar::isDigit(c) ? QChar::digitValue(c) : -1;
        if (d >= 0) {
            run = (run < 0 ? 0 : run) * 10 + d;
            if (run > 256) {
                run = 256;  // already out of range; keep it from growing
            }
        } else {
            end_run();
        }
    });
    end_run();
    return ok;
}

QString ColorRules::color_notation(const QString& replaced_text, const QColor& picked) const {
    if (matches(find_pattern(patterns_, QLatin1StringView("hex")), replaced_text)) {
        return picked.name();
    }
    if (matches(find_pattern(patterns_, QLatin1StringView("rgb")), replaced_text)) {
        return QStringLiteral("rgb(%1, %2, %3)").arg(picked.red()).arg(picked.green()).arg(picked.blue());
    }
    if (matches(find_pattern(patterns_, QLatin1StringView("rgba")), replaced_text)) {
        const std::string alpha = morvane::json::display_double(picked.alpha() / 255.0);
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(picked.red())
            .arg(picked.green())
            .arg(picked.blue())
            .arg(QString::fromLatin1(alpha.data(), static_cast<qsizetype>(alpha.size())));
    }
    return picked.name();
}

}  // namespace morvane
