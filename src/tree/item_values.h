// The data an item carries besides its texts (stored key, stored value, stored type) and the rules
// that turn a typed text into a value: the check of an edited value cell against its stored type,
// and the reading of the value the add and edit dialogs are given.
#pragma once

#include "json/value.h"
#include "tree/value_type.h"

#include <QMetaType>
#include <QString>
#include <QTreeWidgetItem>
#include <optional>

namespace morvane {

namespace tree {

// Column 0: the key as a dialog last wrote it.
inline constexpr int kStoredKeyRole = Qt::UserRole;
// Column 1: the parsed value (a document value).
inline constexpr int kStoredValueRole = Qt::UserRole;
// Column 1: the type name chosen in a dialog.
inline constexpr int kStoredTypeRole = Qt::UserRole + 1;

// The stored type of `item`; a string when none is stored.
ValueType stored_type(const QTreeWidgetItem* item);
// The stored value of `item`, if any.
std::optional<json::Value> stored_value(const QTreeWidgetItem* item);
// The stored key of `item`; empty when none is stored.
QString stored_key(const QTreeWidgetItem* item);

void set_stored_value(QTreeWidgetItem* item, const json::Value& value);

// The display form of a scalar as a tree shows it (empty for a container).
QString display_text(const json::Value& value);

// The outcome of checking a new value text against a stored type.
struct ValueCheck {
    bool accepted = false;
    json::Value value;  // the parsed value (accepted only)
    QString text;       // the value text to show afterwards (accepted only)
    QString error;      // the warning text (rejected only)
};

// Checks `text`, the new text of a value cell, against the stored type `type`:
//  "number": a decimal number (blanks around, sign, point, exponent), kept as an integer when it is
//            integral, shown in its display form; "bool": true/false in any case; "null": null in
//            any case; "color": the strict colour check; any other type: the text as it is.
ValueCheck check_value_text(ValueType type, const QString& text);

// The value a dialog's text stands for under the chosen type, or the error to report.
struct ItemValue {
    std::optional<json::Value> value;
    QString error;
};

// "number": a fractional number when the text has a point, otherwise an integer (sign and blanks
// around allowed); "bool": true/false in any case; "null": null; "array"/"object": the text (or
// "[]"/"{}" when empty) read as JSON of that kind; "color": the strict colour check; "string": the
// text.
ItemValue parse_item_value(ValueType type, const QString& text);

// A number read from text: blanks around, an optional sign, digits with an optional point and an
// optional exponent. nullopt for anything else and for a number beyond the range of a double.
std::optional<double> decimal_number(const QString& text);

// The value of an integral double as an exact integer (every digit of the double's value).
json::Value integer_of_integral_double(double d);

}  // namespace tree

}  // namespace morvane

Q_DECLARE_METATYPE(morvane::json::Value)
