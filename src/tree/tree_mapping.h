// Mapping between the document value and the key/value trees: the type icons and the private
// item markers the filling leaves behind so that reading back keeps what the texts alone lose.
#pragma once

#include "json/value.h"

#include <QIcon>
#include <QString>
#include <QTreeWidgetItem>
#include <utility>
#include <vector>

// The seven type icons in the fixed order of the type names: "string", "number", "bool", "null",
// "array", "object", "color".
std::vector<std::pair<QString, QIcon>> load_type_icons();

namespace morvane::tree {

// Column 0, private: what kind of item the filling made (ItemKind). Kept apart from the stored
// key/value/type roles (UserRole, UserRole + 1), which the dialogs own.
inline constexpr int kItemKindRole = Qt::UserRole + 2;
// Column 1, private: the double a non-finite number item was made from ("inf", "-inf", "nan").
inline constexpr int kNonFiniteRole = Qt::UserRole + 2;

enum class ItemKind : int {
    Plain = 0,       // no marker
    Array = 1,       // made from an array: with no children and no value text it reads back as []
    Object = 2,      // made from an object: likewise {}
    RootScalar = 3,  // the single item that shows a document whose root is a scalar
};

// Sets or clears the private markers of `item` for the value it now shows. The filling calls it
// for every item; code that changes what an existing item shows (a new type chosen in a dialog)
// may call it too, so that an item that stopped being a container no longer reads back as one.
void mark_item_for_value(QTreeWidgetItem* item, const morvane::json::Value& value);

// Reading back a single value text (no children): true/false/null in any case, a fractional
// number when the text has '.', 'e' or 'E' and reads as one, an exact integer for [-]digits,
// otherwise the text itself as a string.
morvane::json::Value value_from_text(const QString& text);

// Whether a key text reads as a whole number (surrounding blanks and one sign allowed).
bool key_is_whole_number(const QString& key);

}  // namespace morvane::tree
