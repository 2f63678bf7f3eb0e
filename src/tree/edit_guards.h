// Checks that keep a tree edit from changing more than the user asked for: a container that reads
// back as an object never gets two members with one key (one of them would be dropped), and no
// edit nests the document deeper than the reader accepts (the saved file would not open again).
#pragma once

#include "json/value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QTreeWidgetItem;
class QWidget;

namespace morvane {

namespace tree {

// The key that would be met twice among the children of `parent` (an item or a tree's invisible
// root item) once `leaving` are gone and items keyed `arriving` are added, when the container
// then reads back as an object; nullopt when every member keeps its own key.
std::optional<QString> repeated_key(const QTreeWidgetItem* parent, const QStringList& arriving,
                                    const QList<const QTreeWidgetItem*>& leaving = {});

// The same check for renaming `item` to `key`.
std::optional<QString> repeated_key_on_rename(const QTreeWidgetItem* item, const QString& key);

// Containers from the document's root down to `parent` inclusive (the invisible root item: 1).
int nesting_at(const QTreeWidgetItem* parent);
// Containers nested in `value` (0 for a scalar), counted up to a little past the reader's limit.
int nesting_of(const json::Value& value);
// Containers nested in the subtree of `item` as it reads back (a leaf: 0 unless it is an empty
// container).
int nesting_of(const QTreeWidgetItem* item);
// Whether a value of `nesting` containers put under `parent` stays within the reader's limit.
bool fits_nesting(const QTreeWidgetItem* parent, int nesting);

// The messages for a refused edit.
void show_repeated_key(QWidget* parent, const QString& key);
void show_too_deep(QWidget* parent);

}  // namespace tree

}  // namespace morvane
