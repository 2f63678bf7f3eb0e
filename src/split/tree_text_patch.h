// Brings the document value and its written text from the reading of a tree at one point to the
// reading of the tree now, given what changed in between (TreeChangeLog): only the members and
// elements that changed are read from their items and written again, and only their part of the
// text is replaced. The end state is the one reading the whole tree and writing the whole text
// gives; what is not patched that way in place is refused, and the caller does exactly that.
#pragma once

#include "json/value.h"
#include "json/writer.h"
#include "split/tree_change_log.h"

#include <QString>
#include <QStringView>
#include <functional>

class QTreeWidget;

namespace morvane {

class TreeMapping;

// The text being patched: what it is now, and a replacement of one part of it. (The text given
// out is let go before the replacement, so that the owner can change its own text in place.)
struct PatchedText {
    std::function<QString()> text;
    std::function<void(qsizetype from, qsizetype to, const QString& with)> replace;
};

// The lengths of the common beginning and the common end of `before` and `after` (the end never
// reaching into the beginning), each shortened so as not to split a surrogate pair: replacing the
// middle of `before` by the middle of `after` turns one into the other.
struct CommonEnds {
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};
CommonEnds common_ends(QStringView before, QStringView after);

// `document` is the reading of `tree` when `log` started and the text is its written form in
// `layout` (Beautified or Compact, as json_text_for_editor() writes it). On true both are brought
// to the reading of the tree now. On false neither is known to be anything: the caller reads the
// whole tree and writes the whole text.
bool patch_from_tree(const TreeChangeLog& log, const TreeMapping& mapping, QTreeWidget* tree,
                     morvane::json::Layout layout, morvane::json::Value& document, PatchedText& text);

}  // namespace morvane
