#include "ui/json_text.h"

#include <QStringDecoder>

#include <cstring>

namespace morvane {

namespace ui {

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
    // The first surrogate form. Its lead byte 0xED also starts the well-formed characters
    // U+D000..U+D7FF (Hangul among them), so each 0xED found is looked at.
    const unsigned char* found = nullptr;
    for (const unsigned char* at = p + i; at < p + n;) {
        at = static_cast<const unsigned char*>(std::memchr(at, 0xED, static_cast<std::size_t>(p + n - at)));
        if (at == nullptr) {
            break;
        }
        if (is_surrogate_form(at, static_cast<std::size_t>(p + n - at))) {
            found = at;
            break;
        }
        ++at;
    }
    if (found == nullptr) {
        // No surrogate form: Qt decodes it all in one go.
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(n));
    }
    // Decode runs of well-formed UTF-8 with Qt, straight into one buffer, and surrogate forms by
    // hand. A run never gives more UTF-16 code units than it has bytes.
    QString out(static_cast<qsizetype>(n), Qt::Uninitialized);
    QChar* cursor = out.data();
    const auto decode_run = [&](std::size_t from, std::size_t to) {
        if (to > from) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            cursor = decoder.appendToBuffer(
                cursor, QByteArrayView(utf8.data() + from, static_cast<qsizetype>(to - from)));
        }
    };
    std::size_t run_start = 0;
    for (i = static_cast<std::size_t>(found - p); i < n; ++i) {
        if (p[i] == 0xED && is_surrogate_form(p + i, n - i)) {
            decode_run(run_start, i);
            *cursor++ = QChar(static_cast<char16_t>(0xD000 | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F)));
            i += 2;
            run_start = i + 1;
        }
    }
    decode_run(run_start, n);
    out.truncate(cursor - out.constData());
    return out;
}

std::string to_utf8(QStringView text) {
    std::string out;
    to_utf8(text, out);
    return out;
}

void to_utf8(QStringView text, std::string& out) {
    // Two passes over the text: the exact size first, so that the result is allocated once and
    // written once (this runs over a whole editor text on every keystroke). A surrogate pair is
    // the four-byte form of its character; a lone surrogate gets the three-byte form of its code
    // unit, as a document string keeps it.
    const qsizetype n = text.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.data());
    std::size_t size = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    out.resize(size);
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t u = QChar::surrogateToUcs4(c, p[i + 1]);
            *o++ = static_cast<unsigned char>(0xF0 | (u >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
            ++i;
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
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

}  // namespace ui

QString json_text_for_editor(const morvane::json::Value& value, morvane::json::Layout layout) {
    return editor_text_of_written(morvane::json::write(value, {layout}));
}

QString editor_text_of_written(const std::string& written) {
    QString text = morvane::ui::to_qstring(written);
    // Outside strings the writer puts no such characters, so every one found is inside a string.
    for (const char16_t c : {char16_t(0x2028), char16_t(0x2029), char16_t(0xFDD0), char16_t(0xFDD1)}) {
        if (text.contains(QChar(c))) {
            text.replace(QChar(c), QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0')));
        }
    }
    return text;
}

morvane::json::ParseResult read_json_text(const QString& text) {
    const std::string utf8 = morvane::ui::to_utf8(text);
    return morvane::json::parse(utf8);
}

}  // namespace morvane
