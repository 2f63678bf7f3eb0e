#include "ui/json_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace morvane::ui {

namespace {

// ED A0..BF xx: the three-byte form of a surrogate code unit (D800..DFFF).
bool is_surrogate_form(const unsigned char* p, std::size_t left) {
    return left >= 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF && (p[2] & 0xC0) == 0x80;
}

}  // namespace

QString to_qstring(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n && p[i] < 0x80) {
        ++i;
    }
    if (i == n) {
        return QString::fromLatin1(utf8.data(), static_cast<qsizetype>(n));
    }
    // Decode runs of well-formed UTF-8 with Qt and surrogate forms by hand.
    QString out;
    out.reserve(static_cast<qsizetype>(n));
    std::size_t run_start = 0;
    for (; i < n; ++i) {
        if (p[i] == 0xED && is_surrogate_form(p + i, n - i)) {
            out += QString::fromUtf8(utf8.data() + run_start, static_cast<qsizetype>(i - run_start));
            const char16_t unit =
                static_cast<char16_t>(0xD000 | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            out += QChar(unit);
            i += 2;
            run_start = i + 1;
        }
    }
    out += QString::fromUtf8(utf8.data() + run_start, static_cast<qsizetype>(n - run_start));
    return out;
}

std::string to_utf8(QStringView text) {
    std::string out;
    const qsizetype n = text.size();
    const QChar* p = text.constData();
    qsizetype i = 0;
    out.resize(static_cast<size_t>(n));
    for (; i < n && p[i].unicode() < 0x80; ++i) {
        out[static_cast<size_t>(i)] = static_cast<char>(p[i].unicode());
    }
    if (i == n) {
        return out;
    }
    out.resize(static_cast<size_t>(i));
    out.reserve(static_cast<size_t>(n) * 3);
    QStringEncoder encoder(QStringEncoder::Utf8);
    qsizetype run_start = i;
    const auto flush = [&](qsizetype end) {
        if (end > run_start) {
            const QStringView run = text.mid(run_start, end - run_start);
            const std::size_t at = out.size();
            out.resize(at + static_cast<size_t>(encoder.requiredSpace(run.size())));
            char* stop = encoder.appendToBuffer(out.data() + at, run);
            out.resize(static_cast<size_t>(stop - out.data()));
        }
    };
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < 0xD800 || c > 0xDFFF) {
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate()) {
            ++i;  // a pair: part of the run
            continue;
        }
        flush(i);
        out.push_back(static_cast<char>(0xED));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        run_start = i + 1;
    }
    flush(n);
    return out;
}

QStringView trimmed(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].isSpace()) {
        ++first;
    }
    while (last > first && text[last - 1].isSpace()) {
        --last;
    }
    return text.mid(first, last - first);
}

}  // namespace morvane::ui

QString json_text_for_editor(const morvane::json::Value& value, morvane::json::Layout layout) {
    const std::string utf8 = morvane::json::write(value, {layout});
    QString text = morvane::ui::to_qstring(utf8);
    // Outside strings the writer puts no such characters, so every one found is inside a string.
    if (text.contains(QChar(0x2028)) || text.contains(QChar(0x2029))) {
        text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
        text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    }
    return text;
}

morvane::json::ParseResult read_json_text(const QString& text) {
    const std::string utf8 = morvane::ui::to_utf8(text);
    return morvane::json::parse(utf8);
}
