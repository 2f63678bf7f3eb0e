/*
 * Finds where a value stands in JSON text by scanning it, without building a document. A scanner
 * keeps one cursor; each location step moves it from a container's opening bracket to the start of
 * the chosen child, skipping the values in between, and a final skip finds the end. It checks only
 * the structure it needs, so success does not mean that the whole text is valid JSON.
 */
#include "query_ui/text_locator.h"

namespace morvane {

namespace query_ui {

namespace {

// After a method returns false, pos is wherever the scan stopped and is not put back, so the
// caller has to give up the search.
class Scanner {
public:
    explicit Scanner(QStringView text) : t_(text) {}

    // An index in UTF-16 units. It can land one past the end when the text stops right after a
    // backslash, so the bounds tests compare with < or >= and not for equality.
    qsizetype pos = 0;

    bool at_end() const { return pos >= t_.size(); }
    // Call only when at_end() is false.
    QChar cur() const { return t_[pos]; }

    void skip_blanks() {
        while (pos < t_.size()) {
            const char16_t c = t_[pos].unicode();
            // Besides JSON's four blanks, Unicode spaces such as U+00A0 are skipped. skip_value
            // ends a bare token at the same characters.
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || (c > 0x7F && t_[pos].isSpace())) {
                ++pos;
            } else {
                break;
            }
        }
    }

    // Past the string that starts at pos (at its opening quote); false when it does not end.
    bool skip_string() {
        ++pos;
        while (pos < t_.size()) {
            const char16_t c = t_[pos].unicode();
            if (c == '\\') {
                pos += 2;
            } else if (c == '"') {
                ++pos;
                return true;
            } else {
                ++pos;
            }
        }
        return false;
    }

    // The string at pos (at its opening quote) with its escapes read, and pos past it.
    std::optional<QString> read_string() {
        const qsizetype start = ++pos;
        qsizetype p = pos;
        // A string without escapes is copied in one piece; otherwise the loop further down goes on
        // from the first backslash.
        while (p < t_.size() && t_[p] != u'"' && t_[p] != u'\\') {
            ++p;
        }
        if (p < t_.size() && t_[p] == u'"') {
            pos = p + 1;
            return t_.mid(start, p - start).toString();
        }
        QString out = t_.mid(start, p - start).toString();
        pos = p;
        while (pos < t_.size()) {
            const QChar c = t_[pos];
            if (c == u'"') {
                ++pos;
                return out;
            }
            if (c != u'\\') {
                out += c;
                ++pos;
                continue;
            }
            if (pos + 1 >= t_.size()) {
                return std::nullopt;
            }
            const char16_t e = t_[pos + 1].unicode();
            pos += 2;
            switch (e) {
                case 'n':
                    out += u'\n';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 'b':
                    out += u'\b';
                    break;
                case 'f':
                    out += u'\f';
                    break;
                case 'u': {
                    if (pos + 4 > t_.size()) {
                        return std::nullopt;
                    }
                    bool ok = false;
                    const uint code = t_.mid(pos, 4).toString().toUInt(&ok, 16);
                    if (!ok) {
                        return std::nullopt;
                    }
                    out += QChar(static_cast<char16_t>(code));
                    pos += 4;
                    break;
                }
                // Quote, backslash and slash stand for themselves, and so does any other letter:
                // unknown escapes are not rejected.
                default:
                    out += QChar(e);
            }
        }
        return std::nullopt;
    }

    // Past the value that starts at pos; false when the text ends first or is no value there.
    bool skip_value() {
        if (at_end()) {
            return false;
        }
        const char16_t c = cur().unicode();
        if (c == '"') {
            return skip_string();
        }
        if (c == '{' || c == '[') {
            // One counter serves both kinds of bracket, and a loop replaces recursion, so deep
            // nesting uses no extra stack. For [1,{"a":"]"}] the depth goes 1, 2, 1, 0; the
            // bracket inside the string is skipped with it.
            int depth = 0;
            while (pos < t_.size()) {
                const char16_t d = t_[pos].unicode();
                if (d == '"') {
                    if (!skip_string()) {
                        return false;
                    }
                    continue;
                }
                if (d == '{' || d == '[') {
                    ++depth;
                } else if (d == '}' || d == ']') {
                    if (--depth == 0) {
                        ++pos;
                        return true;
                    }
                }
                ++pos;
            }
            return false;
        }
        // A number or literal is whatever runs up to the next delimiter, unchecked. Nothing before
        // the delimiter, as at a stray comma, means there is no value.
        const qsizetype start = pos;
        while (pos < t_.size()) {
            const char16_t d = t_[pos].unicode();
            if (d == ',' || d == ']' || d == '}' || d == ' ' || d == '\n' || d == '\r' || d == '\t' ||
                (d > 0x7F && t_[pos].isSpace())) {
                break;
            }
            ++pos;
        }
        return pos > start;
    }

    // From a container's opening bracket to the element at `index`.
    bool enter_element(qsizetype index) {
        if (at_end() || cur() != u'[') {
            return false;
        }
        ++pos;
        // For index 1 in [10, 20, 30], the first round skips 10 and its comma, and the second
        // stops at offset 5, the start of 20. Reaching the closing bracket first means there is no
        // such element.
        for (qsizetype i = 0;; ++i) {
            skip_blanks();
            if (at_end() || cur() == u']') {
                return false;
            }
            if (i == index) {
                return true;
            }
            if (!skip_value()) {
                return false;
            }
            skip_blanks();
            if (at_end() || cur() != u',') {
                return false;
            }
            ++pos;
        }
    }

    // From an object's opening brace to the value of the last member named `key`.
    bool enter_member(const QString& key) {
        if (at_end() || cur() != u'{') {
            return false;
        }
        ++pos;
        std::optional<qsizetype> found;
        for (;;) {
            skip_blanks();
            if (at_end()) {
                return false;
            }
            if (cur() == u'}') {
                break;
            }
            if (cur() != u'"') {
                return false;
            }
            const std::optional<QString> name = read_string();
            if (!name) {
                return false;
            }
            skip_blanks();
            if (at_end() || cur() != u':') {
                return false;
            }
            ++pos;
            skip_blanks();
            // The scan goes on after a hit so that a later duplicate wins: in {"a":1,"b":2,"a":3}
            // the key a is found at 5, then at 17. The object must therefore be readable up to its
            // closing brace.
            if (*name == key) {
                found = pos;
            }
            if (!skip_value()) {
                return false;
            }
            skip_blanks();
            if (!at_end() && cur() == u',') {
                ++pos;
            }
        }
        if (!found) {
            return false;
        }
        // Goes back from the closing brace to the start of the value noted above.
        pos = *found;
        return true;
    }

private:
    // Only a view, so the text has to outlive the scanner.
    QStringView t_;
};

}  // namespace

// For {"a": [10, 20]} and the steps a, 1, the cursor goes to 6 and then 11, and the result is 11
// to 13, the end exclusive. An empty location gives the root value. Any step that cannot be
// followed gives nullopt.
std::optional<TextRange> locate_in_text(QStringView text, const std::vector<LocationStep>& location) {
    Scanner s(text);
    s.skip_blanks();
    for (const LocationStep& step : location) {
        if (step.is_index ? !s.enter_element(step.index) : !s.enter_member(step.key)) {
            return std::nullopt;
        }
    }
    const qsizetype start = s.pos;
    if (!s.skip_value()) {
        return std::nullopt;
    }
    return TextRange{start, s.pos};
}

}  // namespace query_ui

}  // namespace morvane
