// Colour values: the four colour notations shown with a swatch in the trees, and the helpers the
// main window's colour operations are built from.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <utility>
#include <vector>

// The colour patterns in their fixed order: "named", "hex", "rgb", "rgba". \d and \s are
// Unicode-aware (any decimal digit, any white space), as in the patterns' original dialect.
std::vector<std::pair<QString, QRegularExpression>> make_color_patterns();

namespace morvane::tree {

// Cheap, exact pre-check for colour detection: false only for texts that no colour pattern can
// match once lower-cased and trimmed. Lets the tree filling skip the regular expressions for
// almost every string.
bool may_be_color(const QString& text);

}  // namespace morvane::tree
