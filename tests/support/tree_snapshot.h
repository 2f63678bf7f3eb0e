// Everything the items of a key/value tree show or carry, one line per item in pre-order, for
// tests that compare a tree some shortcut left with the tree a full rebuild leaves; and the items
// themselves, for tests that pick one at random.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <functional>

#include "tree/tree_mapping.h"

namespace morvane {

namespace test {

struct SnapshotParts {
    // Icons, flags, the expanded state and the data roles of both columns; without them a line
    // holds the texts and the recorded kind only.
    bool looks = true;
    // Whether an item is selected. (An item selected before a refill may keep its selected flag
    // through a refill and a rebuild alike, a quirk of the tree widget.)
    bool selection = false;
};

inline void snapshot_items(const QTreeWidgetItem* parent, const QString& path, const SnapshotParts& parts,
                           QStringList& lines) {
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* c = parent->child(i);
        const QString p = path + QLatin1Char('/') + QString::number(i);
        QString line = QStringLiteral("%1 [%2|%3]").arg(p, c->text(0), c->text(1));
        if (parts.looks) {
            QStringList roles;
            for (int column = 0; column < 2; ++column) {
                for (int role : {int(Qt::UserRole), int(Qt::UserRole) + 1, int(Qt::UserRole) + 2}) {
                    roles << c->data(column, role).toString();
                }
            }
            line += QStringLiteral(" icon0=%1 icon1=%2 flags=%3 expanded=%4 roles=%5")
                        .arg(c->icon(0).cacheKey())
                        .arg(!c->icon(1).isNull())
                        .arg(int(c->flags()))
                        // A leaf's expanded flag shows nothing; Qt keeps it only while a relayout
                        // is pending, so it is compared for items with children alone.
                        .arg(c->childCount() > 0 ? int(c->isExpanded()) : -1)
                        .arg(roles.join(QLatin1Char(',')));
        } else {
            line += QStringLiteral(" kind=%1").arg(c->data(0, morvane::tree::kItemKindRole).toInt());
        }
        if (parts.selection) {
            line += QStringLiteral(" selected=%1").arg(c->isSelected());
        }
        lines << line;
        snapshot_items(c, p, parts, lines);
    }
}

inline QStringList tree_snapshot(const QTreeWidget* tree, const SnapshotParts& parts = {}) {
    QStringList lines;
    snapshot_items(tree->invisibleRootItem(), QString(), parts, lines);
    return lines;
}

// Every item of `tree` in pre-order, the invisible root left out.
inline QList<QTreeWidgetItem*> all_tree_items(const QTreeWidget* tree) {
    QList<QTreeWidgetItem*> items;
    const std::function<void(const QTreeWidgetItem*)> walk = [&](const QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) {
            items << item->child(i);
            walk(item->child(i));
        }
    };
    walk(tree->invisibleRootItem());
    return items;
}

}  // namespace test

}  // namespace morvane
