// Brackets of JSON text outside its strings: which bracket stands beside a position, and where the
// bracket that matches it is. A string is what the highlighter colours as one: a double quote, then
// characters and backslash escapes, up to a closing quote on the same line (a quote that has no
// closing partner on its line starts no string, and neither does any later quote of that line).
#pragma once

#include <QStringView>

#include <cstddef>
#include <limits>
#include <vector>

namespace morvane {

namespace editor {

// How many code units a search may read; a search that would read more gives up.
inline constexpr qsizetype kUnboundedScan = std::numeric_limits<qsizetype>::max();

struct BracketPair {
    qsizetype bracket = -1;  // the bracket beside the position
    qsizetype match = -1;    // its partner; -1 when it has none (unbalanced, of another kind, too far)
    bool found() const { return bracket >= 0; }
    bool matched() const { return match >= 0; }
};

// Whether `c` is one of { } [ ].
bool is_bracket(QChar c);
bool is_opening_bracket(QChar c);

// Positions of the brackets outside strings in text[line_start, end), in order. `line_start` must
// be the start of a line; the line's strings are taken as they stand up to its end, even past `end`.
void brackets_outside_strings(QStringView text, qsizetype line_start, qsizetype end,
                              std::vector<qsizetype>& out);

// Whether the character at `position` lies outside every string (reads its line up to there, and
// answers false when that is more than `budget` code units).
bool outside_strings(QStringView text, qsizetype position, qsizetype budget = kUnboundedScan);

// The partner of the bracket at `position` (which must lie outside strings), reading at most
// `budget` code units; -1 when there is none within that reach or the partner is of another kind.
qsizetype matching_bracket(QStringView text, qsizetype position, qsizetype budget = kUnboundedScan);

// The bracket just after the cursor position `cursor`, or else the one just before it, outside
// strings, and its partner, reading at most about `budget` code units.
BracketPair bracket_pair_at(QStringView text, qsizetype cursor, qsizetype budget = kUnboundedScan);

}  // namespace editor

}  // namespace morvane
