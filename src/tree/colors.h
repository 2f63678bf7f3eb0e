// Colour values: the four colour notations shown with a swatch in the trees, and the helpers the
// main window's colour operations are built from.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace morvane {

// The colour patterns in their fixed order: "named", "hex", "rgb", "rgba". \d and \s are
// Unicode-aware (any decimal digit, any white space), as in the patterns' original dialect.
std::vector<std::pair<QString, QRegularExpression>> make_color_patterns();

namespace tree {

// Cheap, exact pre-check for colour detection: false only for texts that no colour pattern can
// match once lower-cased and trimmed. Lets the tree filling skip the regular expressions for
// almost every string.
bool may_be_color(const QString& text);

}  // namespace tree

// The colour rules over a set of named patterns (the main window's `color_patterns`): detection of
// a colour string, its colour, its swatch, the strict check of the "color" type and the notation of
// a picked colour.
class ColorRules {
public:
    using Patterns = std::vector<std::pair<QString, QRegularExpression>>;
    explicit ColorRules(const Patterns& patterns) : patterns_(patterns) {}

    bool is_color_value(const QString& value) const;
    std::optional<QColor> parse_color(const QString& color_value) const;
    // A 16 x 16 swatch of the colour inside a one-pixel frame of kSwatchBorder.
    QIcon create_color_icon(const QString& color_value) const;
    static constexpr QRgb kSwatchBorder = 0xff808080;
    static bool is_valid_color(const QString& value);
    QString color_notation(const QString& replaced_text, const QColor& picked) const;

private:
    const Patterns& patterns_;
};

}  // namespace morvane
