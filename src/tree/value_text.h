// Reading a tree's texts as document values when nothing about an item records what it holds, and
// reading a key as an array index. Plain text rules: no widgets.
#pragma once

#include "json/value.h"

#include <QString>
#include <optional>
#include <string_view>

namespace morvane {

namespace tree {

// Reading back a single value text (no children) with nothing recorded: true/false/null in any
// case, a fractional number when the text has '.', 'e' or 'E' and reads as one, an exact integer
// for [-]digits, otherwise the text itself as a string.
morvane::json::Value value_from_text(const QString& text);

// A number text as the filling writes it: an integer with every digit, or a fraction (a text with
// '.', 'e' or 'E'). nullopt for any other text.
std::optional<morvane::json::Value> number_from_text(const QString& text);

// Whether a key text reads as a whole number (surrounding blanks and one sign allowed).
bool key_is_whole_number(const QString& key);

// A fractional reading of `text`: blanks around, an optional sign, digits with an optional point
// and an optional exponent. A magnitude beyond the double range gives an infinity (or zero).
std::optional<double> fractional_from_text(const QString& text);

// `text` equals the lower-case ASCII word `word` when lower-cased (ASCII letters only).
bool equals_ignoring_case(const QString& text, std::string_view word);

}  // namespace tree

}  // namespace morvane
