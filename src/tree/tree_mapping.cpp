// Mapping between the document value and the two key/value trees: filling a tree from a value,
// reading a tree back into a value, refreshing the document from the current view's tree, and
// recording/restoring which items are expanded.
//
// Every item records the kind of value it was made from (column 0, kItemKindRole): string,
// number, boolean, null, array or object. Reading back goes by that kind, so a document read back
// from a tree it filled is the document itself: a string stays the string it shows whatever its
// text ("123", "true", "007", "3E4415"), an object stays an object whatever its keys look like,
// integers keep every digit and fractions read back from their shortest round-trip form. A stored
// type that a dialog wrote takes precedence over the kind. Only items that record nothing (made by
// hand, outside the filling and the dialogs) are read by inference from their texts, as below.
//
// - Empty containers. An empty array or object is an item with the "array"/"object" icon, no
//   children and no value text, and reads back as [] or {} by its kind.
// - Containers. An item made from an object reads back as an object whatever its keys; one made
//   from an array reads back as an array while all its keys are whole numbers, and as an object
//   when a member with another key was moved into it (the key is kept, never dropped).
// - Scalar roots. A document whose root is a string, number, boolean or null is shown as one
//   top-level item with an empty key, the value's display text and its type icon, marked as the root
//   scalar (kRootScalarRole). A tree whose only top-level item is that marked item, still with an
//   empty key and no children, reads back as that item's value. Giving it a key or adding items
//   makes the tree an ordinary object again.
// - Non-finite numbers. They show as "inf", "-inf" and "nan"; the item keeps the double it was made
//   from (column 1, kNonFiniteRole) and reads back as that double while its value text is still the
//   same.
//
// A whole tree reads back as the container it was filled from: an empty tree filled from an array
// is an empty array, and the top level of a tree filled from an object is an object whatever its
// keys.
//
// Inference details: the text rules of tree/value_text.h (no widgets there).
//
// Filling builds each subtree detached and attaches the children of an item, and the top-level
// items of a tree, in one insertion each. The rows of an item are therefore announced by the model
// once, after its whole subtree is in place, instead of once per item. Nothing depends on the
// per-item notifications: a whole refill of the split tree is a rebuild whose insertions the split
// view ignores (the split view runs it as a rebuild), and after an append
// under an item the one notification comes when the complete subtree can be read back.
//
// Recursion goes one level per nesting level with small frames; the reader's limit of 1000 levels
// is far from the stack's capacity.
#include "tree/tree_mapping.h"

#include "json/writer.h"
#include "tree/colors.h"
#include "tree/item_values.h"
#include "tree/value_text.h"
#include "ui/discard_items.h"
#include "ui/json_text.h"
#include "ui/resources.h"

#include <QHash>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStringEncoder>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace morvane {

using morvane::json::Array;
using morvane::json::Member;
using morvane::json::Object;
using morvane::json::Value;
using morvane::tree::ValueType;

namespace {

QString from_utf8(const std::string& s) {
    return morvane::ui::to_qstring(s);
}

QString from_ascii(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Builds items from values. Every subtree is built detached and attached in one insertion.
class Filler {
public:
    explicit Filler(const TreeMapping& mapping)
        : colors_(mapping.colors()),
          string_icon_(icon_of_type(mapping.type_icons(), ValueType::String)),
          number_icon_(icon_of_type(mapping.type_icons(), ValueType::Number)),
          bool_icon_(icon_of_type(mapping.type_icons(), ValueType::Bool)),
          null_icon_(icon_of_type(mapping.type_icons(), ValueType::Null)),
          array_icon_(icon_of_type(mapping.type_icons(), ValueType::Array)),
          object_icon_(icon_of_type(mapping.type_icons(), ValueType::Object)),
          color_icon_(icon_of_type(mapping.type_icons(), ValueType::Color)) {}

    // The items for the members or elements of a container (empty for a scalar).
    QList<QTreeWidgetItem*> children_of(const Value& container) {
        QList<QTreeWidgetItem*> items;
        if (container.is_object()) {
            const Object& object = container.as_object();
            items.reserve(static_cast<qsizetype>(object.size()));
            for (const Member& member : object) {
                items.append(make_item(from_utf8(member.key), member.value));
            }
        } else if (container.is_array()) {
            const Array& array = container.as_array();
            items.reserve(static_cast<qsizetype>(array.size()));
            qsizetype index = 0;
            for (const Value& element : array) {
                items.append(make_item(QString::number(index++), element));
            }
        }
        return items;
    }

    QTreeWidgetItem* make_item(const QString& key, const Value& value) {
        auto* item = new QTreeWidgetItem();
        item->setText(0, key);
        switch (value.kind()) {
            case Value::Kind::Array:
            case Value::Kind::Object: {
                const bool is_array = value.is_array();
                item->setText(1, QString());
                set_icon(item, 0, is_array ? array_icon_ : object_icon_);
                set_kind(item, is_array ? morvane::tree::ItemKind::Array : morvane::tree::ItemKind::Object);
                QList<QTreeWidgetItem*> children = children_of(value);
                if (!children.isEmpty()) {
                    item->addChildren(children);
                }
                break;
            }
            default:
                set_scalar(item, value);
                break;
        }
        return item;
    }

    void set_scalar(QTreeWidgetItem* item, const Value& value) {
        switch (value.kind()) {
            case Value::Kind::Null:
                item->setText(1, null_text_);
                set_icon(item, 0, null_icon_);
                set_kind(item, morvane::tree::ItemKind::Null);
                break;
            case Value::Kind::Bool:
                item->setText(1, value.as_bool() ? true_text_ : false_text_);
                set_icon(item, 0, bool_icon_);
                set_kind(item, morvane::tree::ItemKind::Bool);
                break;
            case Value::Kind::Integer:
                item->setText(1, value.integer_fits_int64() ? QString::number(value.as_int64())
                                                            : from_ascii(value.integer_text()));
                set_icon(item, 0, number_icon_);
                set_kind(item, morvane::tree::ItemKind::Number);
                break;
            case Value::Kind::Double: {
                const double d = value.as_double();
                item->setText(1, from_ascii(morvane::json::display_double(d)));
                set_icon(item, 0, number_icon_);
                set_kind(item, morvane::tree::ItemKind::Number);
                if (!std::isfinite(d)) {
                    item->setData(1, morvane::tree::kNonFiniteRole, d);
                }
                break;
            }
            case Value::Kind::String: {
                const QString text = from_utf8(value.as_string());
                item->setText(1, text);
                set_kind(item, morvane::tree::ItemKind::String);
                if (colors_.is_color_value(text)) {
                    set_icon(item, 0, color_icon_);
                    const QIcon swatch = swatch_for(text);
                    if (!swatch.isNull()) {
                        item->setIcon(1, swatch);
                    }
                } else {
                    set_icon(item, 0, string_icon_);
                }
                break;
            }
            default:
                break;
        }
    }

    // Makes the existing `item` show `key` and `value` exactly as an item made by make_item would:
    // texts, icons, flags, no stored data, markers, and children reconciled by position. Returns
    // whether the item or any of its former descendants was expanded; the item ends up expanded
    // exactly then, as recording the expanded paths, refilling and expanding every item on those
    // paths again would leave it.
    bool reuse_item(QTreeWidgetItem* item, const QString& key, const Value& value) {
        // Asking the view whether an item is expanded is a lookup in its set of expanded items,
        // the dearest part of this walk: it is asked once here, and at the end only for an item
        // that is to be expanded (removing children may have dropped its expanded state).
        const bool was_expanded = item->isExpanded();
        bool expanded = was_expanded;
        if (item->flags() != fresh_flags_) {
            item->setFlags(fresh_flags_);
        }
        for (const auto& [column, role] :
             {std::pair{0, int(Qt::UserRole)}, std::pair{1, int(Qt::UserRole)},
              std::pair{1, int(Qt::UserRole) + 1}, std::pair{0, int(morvane::tree::kRootScalarRole)},
              std::pair{1, int(morvane::tree::kNonFiniteRole)}}) {
            if (item->data(column, role).isValid()) {
                item->setData(column, role, QVariant());
            }
        }
        if (!item->icon(1).isNull()) {
            item->setIcon(1, QIcon());
        }
        if (item->text(0) != key) {
            item->setText(0, key);
        }
        if (value.is_container()) {
            const bool is_array = value.is_array();
            if (!item->text(1).isEmpty()) {
                item->setText(1, QString());
            }
            set_icon(item, 0, is_array ? array_icon_ : object_icon_);
            set_kind(item, is_array ? morvane::tree::ItemKind::Array : morvane::tree::ItemKind::Object);
            expanded = reconcile_children(item, value) || expanded;
        } else {
            expanded = drop_children(item, 0) || expanded;
            set_scalar(item, value);
        }
        if (expanded ? !item->isExpanded() : was_expanded) {
            item->setExpanded(expanded);
        }
        return expanded;
    }

    // Brings the children of `parent`, which show the members or elements of `shown` exactly as
    // the filling made them, to show those of `container`, touching only the children whose key
    // or value differs. A child whose value is a container of the same kind on both sides keeps
    // its item and is brought up to date the same way; any other differing child is reused as
    // reconcile_children() reuses it. Expanded state: items that stay are left as they are, which
    // is what recording the expanded paths and expanding them again gives as long as every item
    // with an expanded descendant is itself expanded (the caller sees to that).
    void update_changed(QTreeWidgetItem* parent, const Value& shown, const Value& container) {
        const std::size_t shown_size = container_size(shown);
        if (static_cast<std::size_t>(parent->childCount()) != shown_size) {
            // Not what the filling made from `shown`: compare every child.
            reconcile_children(parent, container);
            return;
        }
        const std::size_t size = container_size(container);
        const bool shown_object = shown.is_object();
        const bool object = container.is_object();
        QList<QTreeWidgetItem*> added;
        char shown_digits[24];
        char digits[24];
        for (std::size_t i = 0; i < size; ++i) {
            const std::string_view key =
                object ? std::string_view(container.as_object()[i].key) : index_text(i, digits);
            const Value& value = object ? container.as_object()[i].value : container.as_array()[i];
            if (i >= shown_size) {
                added.append(make_item(key_text(object, key, i), value));
                continue;
            }
            const std::string_view old_key =
                shown_object ? std::string_view(shown.as_object()[i].key) : index_text(i, shown_digits);
            const Value& old_value = shown_object ? shown.as_object()[i].value : shown.as_array()[i];
            QTreeWidgetItem* child = parent->child(static_cast<int>(i));
            if (old_key == key) {
                if (old_value == value) {
                    continue;
                }
                if (old_value.is_container() && old_value.kind() == value.kind()) {
                    update_changed(child, old_value, value);
                    continue;
                }
            }
            reuse_item(child, key_text(object, key, i), value);
        }
        drop_children(parent, static_cast<int>(size));
        if (!added.isEmpty()) {
            parent->addChildren(added);
        }
    }

    // Reuses the children of `parent` by position for the members or elements of `container`,
    // removes the surplus and appends new items for the rest. Returns whether any former child or
    // descendant was expanded.
    bool reconcile_children(QTreeWidgetItem* parent, const Value& container) {
        const int old_count = parent->childCount();
        int index = 0;
        bool expanded = false;
        QList<QTreeWidgetItem*> added;
        const auto place = [&](const QString& key, const Value& v) {
            if (index < old_count) {
                expanded = reuse_item(parent->child(index), key, v) || expanded;
            } else {
                added.append(make_item(key, v));
            }
            ++index;
        };
        if (container.is_object()) {
            for (const Member& member : container.as_object()) {
                place(from_utf8(member.key), member.value);
            }
        } else {
            for (const Value& element : container.as_array()) {
                place(QString::number(index), element);
            }
        }
        expanded = drop_children(parent, index) || expanded;
        if (!added.isEmpty()) {
            parent->addChildren(added);
        }
        return expanded;
    }

private:
    static std::size_t container_size(const Value& v) {
        return v.is_object() ? v.as_object().size() : (v.is_array() ? v.as_array().size() : 0);
    }

    static std::string_view index_text(std::size_t i, char (&buffer)[24]) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, i);
        return std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }

    static QString key_text(bool object, std::string_view key, std::size_t index) {
        return object ? morvane::ui::to_qstring(key) : QString::number(static_cast<qulonglong>(index));
    }

    // The kind is written only when it changes: a reused item usually keeps its kind.
    static void set_kind(QTreeWidgetItem* item, morvane::tree::ItemKind kind) {
        const QVariant old = item->data(0, morvane::tree::kItemKindRole);
        if (!old.isValid() || old.toInt() != static_cast<int>(kind)) {
            item->setData(0, morvane::tree::kItemKindRole, static_cast<int>(kind));
        }
    }

    // Setting an icon always announces a change; an unchanged one is left alone.
    static void set_icon(QTreeWidgetItem* item, int column, const QIcon& icon) {
        if (item->icon(column).cacheKey() != icon.cacheKey()) {
            item->setIcon(column, icon);
        }
    }

    // Removes the children of `parent` from position `from` on; whether any of them or their
    // descendants was expanded.
    static bool drop_children(QTreeWidgetItem* parent, int from) {
        bool expanded = false;
        for (int i = parent->childCount() - 1; i >= from; --i) {
            QTreeWidgetItem* child = parent->takeChild(i);
            expanded = expanded || any_expanded(child);
            delete child;
        }
        return expanded;
    }

    static bool any_expanded(const QTreeWidgetItem* item) {
        if (item->isExpanded()) {
            return true;
        }
        for (int i = 0; i < item->childCount(); ++i) {
            if (any_expanded(item->child(i))) {
                return true;
            }
        }
        return false;
    }

    const Qt::ItemFlags fresh_flags_ = QTreeWidgetItem().flags();

    QIcon swatch_for(const QString& text) {
        const auto color = colors_.parse_color(text);
        if (!color) {
            return QIcon();
        }
        const QRgb key = color->rgba();
        auto it = swatches_.constFind(key);
        if (it != swatches_.constEnd()) {
            return *it;
        }
        QIcon icon = colors_.create_color_icon(text);
        swatches_.insert(key, icon);
        return icon;
    }

    const ColorRules& colors_;
    QIcon string_icon_, number_icon_, bool_icon_, null_icon_, array_icon_, object_icon_, color_icon_;
    const QString null_text_ = QStringLiteral("null");
    const QString true_text_ = QStringLiteral("true");
    const QString false_text_ = QStringLiteral("false");
    QHash<QRgb, QIcon> swatches_;
};

using morvane::tree::kRootIsArrayProperty;

bool is_invisible_root(const QTreeWidgetItem* item) {
    const QTreeWidget* tree = item->treeWidget();
    return item->parent() == nullptr && tree != nullptr && item == tree->invisibleRootItem();
}

// The kind an item is read back as: its stored type, else its recorded kind.
morvane::tree::ItemKind reading_kind(const QTreeWidgetItem* item) {
    using morvane::tree::ItemKind;
    const QVariant stored = item->data(1, morvane::tree::kStoredTypeRole);
    if (stored.isValid()) {
        switch (morvane::tree::value_type_or_string(stored.toString())) {
            case ValueType::Number:
                return ItemKind::Number;
            case ValueType::Bool:
                return ItemKind::Bool;
            case ValueType::Null:
                return ItemKind::Null;
            case ValueType::Array:
                return ItemKind::Array;
            case ValueType::Object:
                return ItemKind::Object;
            case ValueType::String:
            case ValueType::Color:
                break;
        }
        return ItemKind::String;  // "string", "color" and anything else a dialog may have written
    }
    return morvane::tree::item_kind(item);
}

// Reads items back into values.
class Reader {
public:
    Value item(const QTreeWidgetItem* item) {
        if (item->childCount() == 0) {
            return leaf(item);
        }
        return children(item);
    }

    // The members or elements that the children of `parent` stand for.
    Value children(const QTreeWidgetItem* parent) {
        const int n = parent->childCount();
        if (morvane::tree::children_read_as_array(parent)) {
            Array array;
            array.reserve(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                array.push_back(item(parent->child(i)));
            }
            return Value(std::move(array));
        }
        Object object;
        object.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const QTreeWidgetItem* child = parent->child(i);
            Value value = item(child);
            morvane::ui::to_utf8(child->text(0), key_);
            object.set(key_, std::move(value));
        }
        return Value(std::move(object));
    }

    Value leaf(const QTreeWidgetItem* item) {
        using morvane::tree::ItemKind;
        const QString text = item->text(1);
        switch (reading_kind(item)) {
            case ItemKind::String:
                return string_of(text);
            case ItemKind::Number:
                if (const auto d = non_finite(item, text)) {
                    return Value(*d);
                }
                if (auto number = morvane::tree::number_from_text(text)) {
                    return std::move(*number);
                }
                break;
            case ItemKind::Bool:
                if (morvane::tree::equals_ignoring_case(text, "true") ||
                    morvane::tree::equals_ignoring_case(text, "false")) {
                    return Value(morvane::tree::equals_ignoring_case(text, "true"));
                }
                break;
            case ItemKind::Null:
                if (morvane::tree::equals_ignoring_case(text, "null")) {
                    return Value(nullptr);
                }
                break;
            case ItemKind::Array:
            case ItemKind::Object:
                if (text.isEmpty()) {
                    return reading_kind(item) == ItemKind::Array ? Value(Array{}) : Value(Object{});
                }
                // A text typed into an empty container's value cell is taken as it is typed.
                return string_of(text);
            case ItemKind::Plain:
                if (const auto d = non_finite(item, text)) {
                    return Value(*d);
                }
                break;
        }
        // Nothing recorded, or a text its kind cannot hold: what the text spells.
        return morvane::tree::value_from_text(text);
    }

private:
    std::string key_;  // the key being read, its buffer kept from one member to the next

    Value string_of(const QString& text) {
        morvane::ui::to_utf8(text, value_);
        return Value(std::string_view(value_));
    }

    // The double a non-finite number item was made from, while it still shows it.
    static std::optional<double> non_finite(const QTreeWidgetItem* item, const QString& text) {
        if (text.size() > 4 || !(text == QLatin1StringView("inf") || text == QLatin1StringView("-inf") ||
                                 text == QLatin1StringView("nan"))) {
            return std::nullopt;
        }
        const QVariant original = item->data(1, morvane::tree::kNonFiniteRole);
        if (!original.isValid()) {
            return std::nullopt;
        }
        const double d = original.toDouble();
        if (text != from_ascii(morvane::json::display_double(d))) {
            return std::nullopt;
        }
        return d;
    }

    std::string value_;  // a string value being read, its buffer kept likewise
};

}  // namespace

namespace tree {

ItemKind item_kind(const QTreeWidgetItem* item) {
    const QVariant v = item->data(0, kItemKindRole);
    return v.isValid() ? static_cast<ItemKind>(v.toInt()) : ItemKind::Plain;
}

ItemKind kind_of_value(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            return ItemKind::Null;
        case Value::Kind::Bool:
            return ItemKind::Bool;
        case Value::Kind::Integer:
        case Value::Kind::Double:
            return ItemKind::Number;
        case Value::Kind::String:
            return ItemKind::String;
        case Value::Kind::Array:
            return ItemKind::Array;
        case Value::Kind::Object:
            return ItemKind::Object;
    }
    return ItemKind::Plain;
}

ValueType item_type(const QTreeWidgetItem* item) {
    const QVariant stored = item->data(1, kStoredTypeRole);
    if (stored.isValid() && !stored.toString().isEmpty()) {
        return value_type_or_string(stored.toString());
    }
    switch (item_kind(item)) {
        case ItemKind::Number:
            return ValueType::Number;
        case ItemKind::Bool:
            return ValueType::Bool;
        case ItemKind::Null:
            return ValueType::Null;
        case ItemKind::Array:
            return ValueType::Array;
        case ItemKind::Object:
            return ValueType::Object;
        case ItemKind::String:
        case ItemKind::Plain:
            break;
    }
    return ValueType::String;
}

bool item_is_typed(const QTreeWidgetItem* item) {
    return item->data(1, kStoredTypeRole).isValid() || item_kind(item) != ItemKind::Plain;
}

void mark_item_for_value(QTreeWidgetItem* item, const Value& value) {
    const int kind = static_cast<int>(kind_of_value(value));
    if (item->data(0, kItemKindRole).toInt() != kind || !item->data(0, kItemKindRole).isValid()) {
        item->setData(0, kItemKindRole, kind);
    }
    if (value.is_double() && !std::isfinite(value.as_double())) {
        item->setData(1, kNonFiniteRole, value.as_double());
    } else if (item->data(1, kNonFiniteRole).isValid()) {
        item->setData(1, kNonFiniteRole, QVariant());
    }
}

bool children_read_as_array(const QTreeWidgetItem* parent) {
    if (is_invisible_root(parent)) {
        const QVariant filled_from_array = parent->treeWidget()->property(kRootIsArrayProperty);
        if (filled_from_array.isValid() && !filled_from_array.toBool()) {
            return false;
        }
    } else if (reading_kind(parent) == ItemKind::Object) {
        return false;
    }
    for (int i = 0, n = parent->childCount(); i < n; ++i) {
        if (!key_is_whole_number(parent->child(i)->text(0))) {
            return false;
        }
    }
    return true;
}

}  // namespace tree

TypeIcons load_type_icons() {
    TypeIcons icons;
    icons.reserve(morvane::tree::kValueTypes.size());
    for (const ValueType type : morvane::tree::kValueTypes) {
        const QString type_name = morvane::tree::type_name(type);
        icons.emplace_back(type_name, QIcon(resource_path(QStringLiteral("resources/icons/types/") +
                                                          type_name + QStringLiteral(".png"))));
    }
    return icons;
}

QIcon icon_of_type(const TypeIcons& icons, const QString& type_name) {
    for (const auto& [name, icon] : icons) {
        if (name == type_name) {
            return icon;
        }
    }
    return QIcon();
}

QIcon icon_of_type(const TypeIcons& icons, ValueType type) {
    return icon_of_type(icons, morvane::tree::type_name(type));
}

void TreeMapping::fill(QTreeWidget* tree, const Value& value) const {
    // The old items of a large document would take a long pause to delete here.
    morvane::ui::discard_items_later(tree);
    tree->clear();
    // An empty tree stands for an empty object, unless it was filled from an array: a document
    // that is an array keeps being one when all its elements are gone (or it had none).
    tree->setProperty(kRootIsArrayProperty, value.is_array());
    Filler filler(*this);
    if (value.is_container()) {
        QList<QTreeWidgetItem*> items = filler.children_of(value);
        if (!items.isEmpty()) {
            tree->addTopLevelItems(items);
        }
    } else {
        auto* item = new QTreeWidgetItem();
        item->setText(0, QString());
        filler.set_scalar(item, value);
        item->setData(0, morvane::tree::kRootScalarRole, true);
        tree->addTopLevelItem(item);
    }
}

void TreeMapping::append_children(QTreeWidgetItem* parent, const Value& value) const {
    if (!value.is_container()) {
        return;
    }
    morvane::tree::mark_item_for_value(parent, value);
    Filler filler(*this);
    QList<QTreeWidgetItem*> items = filler.children_of(value);
    if (!items.isEmpty()) {
        parent->addChildren(items);
    }
}

QList<QTreeWidgetItem*> TreeMapping::make_items(const Value& container) const {
    Filler filler(*this);
    return filler.children_of(container);
}

void TreeMapping::refill_keeping_expanded(QTreeWidget* tree, const Value& value) const {
    if (!value.is_container() || tree->topLevelItemCount() == 0) {
        const QList<QList<int>> expanded = expanded_paths(tree);
        fill(tree, value);
        restore_expanded(tree, expanded);
        return;
    }
    // The same end state as recording the expanded paths, clearing, filling and expanding those
    // paths again, but items at unchanged positions are updated in place: a keystroke in a large
    // document costs a walk of the tree instead of destroying and rebuilding every item.
    tree->setProperty(kRootIsArrayProperty, value.is_array());
    {
        // Items made afresh are filled before they join the tree and announce nothing; reused items
        // must not either, or the editing handlers would take these writes for the user's edits
        // (and re-infer "inf" as a string, for one).
        const QSignalBlocker quiet(tree);
        Filler filler(*this);
        filler.reconcile_children(tree->invisibleRootItem(), value);
    }
    // A rebuilt tree has no selection and no current item.
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
}

void TreeMapping::refill_changed(QTreeWidget* tree, const Value& shown, const Value& value) const {
    if (!shown.is_container() || !value.is_container()) {
        refill_keeping_expanded(tree, value);
        return;
    }
    tree->setProperty(kRootIsArrayProperty, value.is_array());
    {
        // As in refill_keeping_expanded: the writes to reused items are no edits of the user's.
        const QSignalBlocker quiet(tree);
        Filler filler(*this);
        filler.update_changed(tree->invisibleRootItem(), shown, value);
    }
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
}

Value TreeMapping::read_item(const QTreeWidgetItem* item) const {
    const QTreeWidget* owner = item->treeWidget();
    if (owner != nullptr && item == owner->invisibleRootItem()) {
        return read(owner);
    }
    Reader reader;
    return reader.item(item);
}

Value TreeMapping::read(const QTreeWidget* tree) const {
    Reader reader;
    const QTreeWidgetItem* root = tree->invisibleRootItem();
    const int n = root->childCount();
    if (n == 0) {
        return tree->property(kRootIsArrayProperty).toBool() ? Value(Array{}) : Value(Object{});
    }
    if (n == 1) {
        const QTreeWidgetItem* only = root->child(0);
        if (only->childCount() == 0 && only->data(0, morvane::tree::kRootScalarRole).toBool() &&
            only->text(0).isEmpty()) {
            return reader.leaf(only);
        }
    }
    return reader.children(root);
}

QList<QList<int>> TreeMapping::expanded_paths(const QTreeWidget* tree) {
    QList<QList<int>> expanded;
    if (tree == nullptr) {
        return expanded;
    }
    // Pre-order walk with an explicit stack; `path` is the index path of the current item.
    struct Frame {
        const QTreeWidgetItem* parent;
        int next;
    };
    std::vector<Frame> stack{{tree->invisibleRootItem(), 0}};
    QList<int> path;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.parent->childCount()) {
            stack.pop_back();
            if (!path.isEmpty()) {
                path.removeLast();
            }
            continue;
        }
        const int index = frame.next++;
        const QTreeWidgetItem* child = frame.parent->child(index);
        path.append(index);
        if (child->isExpanded()) {
            expanded.append(path);
        }
        if (child->childCount() > 0) {
            stack.push_back({child, 0});
        } else {
            path.removeLast();
        }
    }
    return expanded;
}

void TreeMapping::restore_expanded(QTreeWidget* tree, const QList<QList<int>>& paths) {
    if (tree == nullptr) {
        return;
    }
    for (const QList<int>& path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        QTreeWidgetItem* item = tree->topLevelItem(path.first());
        for (qsizetype i = 0; item != nullptr;) {
            item->setExpanded(true);
            if (++i >= path.size()) {
                break;
            }
            item = item->child(path[i]);
        }
    }
}

}  // namespace morvane
