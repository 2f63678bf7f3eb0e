// JSON Pointers and where the values they name stand: in a JSON text (a range of UTF-16 positions,
// found in one pass that reads only along the paths asked for) and in a key/value tree.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

namespace validation {

// The unescaped reference tokens of a JSON Pointer ("/a~1b/0" -> {"a/b", "0"}); {} for "".
QStringList pointer_tokens(const QString& pointer);
// A key or index as one escaped reference token, with its leading '/'.
QString pointer_step(const QString& key);

// [start, end) of a value in a text; start < 0 when the text has no such value.
struct TextRange {
    qsizetype start = -1;
    qsizetype end = -1;
    bool found() const { return start >= 0; }
};

// The range of the value each pointer names in `text`, a JSON text that reads as a value, in the
// order of `pointers`. Linear in the length of the text however many pointers are asked for;
// values outside the paths asked for are skipped without being read.
QList<TextRange> locate_in_text(QStringView text, const QStringList& pointers);

// The pointer of the value `item` shows in a tree filled from a document: the keys of its path
// (an array element's key is its index).
QString pointer_of_item(const QTreeWidgetItem* item);
// The item showing the value `pointer` names; nullptr for the whole document (unless it is a
// scalar, shown as a single item) and for a pointer the tree has no item for.
QTreeWidgetItem* item_at_pointer(QTreeWidget* tree, const QString& pointer);

}  // namespace validation

}  // namespace morvane
