// Mapping between the document value and the key/value trees: the type icons and the private
// item markers the filling leaves behind so that reading back keeps what the texts alone lose.
#pragma once

#include "json/value.h"
#include "tree/colors.h"
#include "tree/value_text.h"
#include "tree/value_type.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <optional>
#include <utility>
#include <vector>

namespace morvane {

// The seven type icons in the fixed order of the type names: "string", "number", "bool", "null",
// "array", "object", "color".
using TypeIcons = std::vector<std::pair<QString, QIcon>>;
TypeIcons load_type_icons();
// The icon of a type name; a null icon for a name that is not a type.
QIcon icon_of_type(const TypeIcons& icons, const QString& type_name);
QIcon icon_of_type(const TypeIcons& icons, morvane::tree::ValueType type);

// Fills key/value trees from document values and reads them back, with the type icons and colour
// rules it is given.
class TreeMapping {
public:
    TreeMapping(const TypeIcons& type_icons, const ColorRules& colors)
        : icons_(type_icons), colors_(colors) {}

    // Clears `tree` and fills it from `value`.
    void fill(QTreeWidget* tree, const morvane::json::Value& value) const;
    // Appends the members or elements of `value` as children of `parent` and marks `parent` as
    // standing for that container.
    void append_children(QTreeWidgetItem* parent, const morvane::json::Value& value) const;
    // Detached items for the members or elements of `container`, made as the filling makes them
    // (texts, icons, swatches, markers, children).
    QList<QTreeWidgetItem*> make_items(const morvane::json::Value& container) const;
    // The same end state as recording the expanded paths of `tree`, filling it from `value` and
    // expanding those paths again, but unchanged items are updated in place.
    void refill_keeping_expanded(QTreeWidget* tree, const morvane::json::Value& value) const;
    // The same end state again, for a `tree` whose items are exactly those that filling it from
    // `shown` made (texts, icons, flags, data; only expanded and selected items may differ) and in
    // which every item with an expanded descendant is expanded itself: only the items for members
    // and elements that differ between `shown` and `value` are visited.
    void refill_changed(QTreeWidget* tree, const morvane::json::Value& shown,
                        const morvane::json::Value& value) const;

    // The value a whole tree stands for.
    morvane::json::Value read(const QTreeWidget* tree) const;
    // The value one item stands for (the invisible root item reads as its whole tree).
    morvane::json::Value read_item(const QTreeWidgetItem* item) const;

    static QList<QList<int>> expanded_paths(const QTreeWidget* tree);
    static void restore_expanded(QTreeWidget* tree, const QList<QList<int>>& paths);

    const TypeIcons& type_icons() const { return icons_; }
    const ColorRules& colors() const { return colors_; }

private:
    const TypeIcons& icons_;
    const ColorRules& colors_;
};

namespace tree {

// Column 0, private: the kind of value an item was made from or last given (ItemKind). Kept apart
// from the stored key/value/type roles (UserRole, UserRole + 1), which the dialogs own.
inline constexpr int kItemKindRole = Qt::UserRole + 2;
// Column 0, private: set on the single item that shows a document whose root is a scalar.
inline constexpr int kRootScalarRole = Qt::UserRole + 3;
// Tree-widget property set by a whole refill: whether the value it was filled from is an array.
// Absent on a tree no refill has filled (its top level is then read by its keys alone).
inline constexpr const char* kRootIsArrayProperty = "morvane_root_is_array";
// Column 1, private: the double a non-finite number item was made from ("inf", "-inf", "nan").
inline constexpr int kNonFiniteRole = Qt::UserRole + 2;

enum class ItemKind : int {
    Plain = 0,  // no marker: read back by inference from its texts
    Array = 1,
    Object = 2,
    String = 4,
    Number = 5,
    Bool = 6,
    Null = 7,
};

// The kind recorded on `item` (Plain when none is).
ItemKind item_kind(const QTreeWidgetItem* item);
// The kind of a value.
ItemKind kind_of_value(const morvane::json::Value& value);

// The type an item's value text is checked against and read back as: the stored type a dialog
// wrote, else the type of the kind the item was made from, else a string.
ValueType item_type(const QTreeWidgetItem* item);
// Whether `item` records what it holds (a stored type or a kind), so that reading it back does not
// guess from its texts.
bool item_is_typed(const QTreeWidgetItem* item);

// Sets the private markers of `item` for the value it now shows: its kind, and the double of a
// non-finite number. Everything that makes or changes an item from a value calls it, so that
// reading back gives that value again whatever its texts look like.
void mark_item_for_value(QTreeWidgetItem* item, const morvane::json::Value& value);

// Whether the children of `parent` (an item, or a tree's invisible root item) read back as an
// array: a container made from an object stays an object whatever its keys; one made from an array
// is an array while every key is a whole number (a member moved in with another key makes it an
// object, keeping that key); a container nothing records decides by its keys alone.
bool children_read_as_array(const QTreeWidgetItem* parent);

}  // namespace tree

}  // namespace morvane
