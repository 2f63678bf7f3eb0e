// Where an item stands in the document, written as a JSONPath in normalized form
// ($['store']['book'][0]) or as a JSON Pointer (/store/book/0), and the way back from such a text
// to the item of a tree.
#pragma once

#include <QList>
#include <QString>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

namespace tree {

// One step down from a container: an array position or a member key. A JSON Pointer token may be
// either, depending on the container it is applied to.
struct PathStep {
    enum class Kind { Index, Name, Token };
    Kind kind = Kind::Name;
    QString text;      // Name, Token
    qint64 index = 0;  // Index
};

QString json_path_of(const QTreeWidgetItem* item);
QString json_pointer_of(const QTreeWidgetItem* item);

// The steps of a JSONPath made of name and index selectors only ($, .name, ['name'], ["name"], [0])
// or of a JSON Pointer (empty or starting with "/"); nullopt with `error` set otherwise.
std::optional<QList<PathStep>> parse_path(const QString& text, QString* error = nullptr);

// The item the steps lead to in `tree`; nullptr when they lead nowhere (or to the whole document).
QTreeWidgetItem* item_at_path(QTreeWidget* tree, const QList<PathStep>& steps);

}  // namespace tree

}  // namespace morvane
