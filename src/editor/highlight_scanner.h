// Classification of one line of JSON text for the syntax highlighter.
//
// The colouring is defined by four regular expressions applied in order, a later one overriding an
// earlier one where their matches share characters:
//   1. strings  "[^"\\]*(?:\\.[^"\\]*)*"   (a key when the rest of the line, after whitespace, starts
//                                           with a colon; otherwise a string)
//   2. numbers  \b-?\d+\.?\d*\b
//   3. brackets [\[\]{}]
//   4. words    \b(true|false|null)\b
// with Unicode-aware \d (any decimal digit) and \b (word characters: letters and numbers of every
// script, and the underscore). classify_line() is a single-pass scanner that gives exactly the
// classes those patterns give; classify_line_with_patterns() runs the patterns themselves through
// QRegularExpression and is the executable definition the scanner is checked and measured against.
#pragma once

#include <QStringView>

#include <cstdint>

namespace morvane {

namespace editor {

enum class HighlightClass : std::uint8_t {
    None = 0,
    Key,
    String,
    Number,
    Bracket,
    BoolNull,
};

// Writes one class per UTF-16 code unit of `line` to out[0 .. line.size()). Both units of a surrogate
// pair always get the same class. A line that is not well-formed UTF-16 (an unpaired surrogate) gets
// no colour at all, as the pattern engine refuses such a subject.
void classify_line(QStringView line, HighlightClass* out);

// The same classification computed with the four QRegularExpression patterns.
void classify_line_with_patterns(QStringView line, HighlightClass* out);

}  // namespace editor

}  // namespace morvane
