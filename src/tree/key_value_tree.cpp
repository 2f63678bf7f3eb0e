#include "tree/key_value_tree.h"

#include "tree/tree_paths.h"
#include "ui/elided_label.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMetaObject>

namespace morvane {

namespace tree {

namespace {

// The first item shown at the top level.
QTreeWidgetItem* first_shown(QTreeWidget* tree) {
    for (int i = 0, n = tree->topLevelItemCount(); i < n; ++i) {
        if (!tree->topLevelItem(i)->isHidden()) {
            return tree->topLevelItem(i);
        }
    }
    return nullptr;
}

// Whether `item` is on screen when scrolled to: it and its ancestors not hidden, its ancestors
// expanded.
bool is_shown(const QTreeWidgetItem* item) {
    if (item->isHidden()) {
        return false;
    }
    for (const QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) {
        if (p->isHidden() || !p->isExpanded()) {
            return false;
        }
    }
    return true;
}

}  // namespace

QTreeWidgetItem* find_key_prefix(QTreeWidget* tree, QTreeWidgetItem* from, const QString& prefix,
                                 bool after_from) {
    if (tree == nullptr || prefix.isEmpty()) {
        return nullptr;
    }
    QTreeWidgetItem* first = first_shown(tree);
    if (first == nullptr) {
        return nullptr;
    }
    if (from == nullptr || from->treeWidget() != tree || !is_shown(from)) {
        from = first;
        after_from = false;
    }
    // itemBelow walks the rows as laid out: shown items only, in display order, each step cheap.
    const auto next = [&](QTreeWidgetItem* item) {
        QTreeWidgetItem* below = tree->itemBelow(item);
        return below != nullptr ? below : first;
    };
    QTreeWidgetItem* item = after_from ? next(from) : from;
    QTreeWidgetItem* const start = item;
    do {
        if (item->text(0).startsWith(prefix, Qt::CaseInsensitive)) {
            return item;
        }
        item = next(item);
    } while (item != start);
    return nullptr;
}

QString selection_path_text(QTreeWidget* tree) {
    if (tree == nullptr) {
        return {};
    }
    QTreeWidgetItem* item = tree->currentItem();
    if (item == nullptr || !item->isSelected()) {
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        item = selected.isEmpty() ? nullptr : selected.first();
    }
    return item != nullptr ? json_path_of(item) : QString();
}

}  // namespace tree

KeyValueTree::KeyValueTree(QWidget* parent) : QTreeWidget(parent) {
    path_label_ = new ElidedLabel(this);
    path_label_->setObjectName(QStringLiteral("path_status"));
    path_label_->setContentsMargins(4, 1, 4, 1);
    path_label_->setAutoFillBackground(true);
    path_label_->setBackgroundRole(QPalette::Window);
    path_label_->setForegroundRole(QPalette::WindowText);
    path_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    path_label_->setTextInteractionFlags(Qt::NoTextInteraction);

    // The path is worked out when the selection changes, and once more after changes of the
    // items (a key renamed, rows moved or the tree filled again), when the events in hand are done.
    // The selection model reports also while the tree's own signals are blocked for a refill.
    following_ = {
        connect(this, &QTreeWidget::itemSelectionChanged, this, &KeyValueTree::show_path),
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &KeyValueTree::show_path_soon),
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &KeyValueTree::show_path_soon),
    };
    QAbstractItemModel* items = model();
    following_ << connect(items, &QAbstractItemModel::dataChanged, this, &KeyValueTree::show_path_soon)
               << connect(items, &QAbstractItemModel::rowsInserted, this, &KeyValueTree::show_path_soon)
               << connect(items, &QAbstractItemModel::rowsRemoved, this, &KeyValueTree::show_path_soon)
               << connect(items, &QAbstractItemModel::rowsMoved, this, &KeyValueTree::show_path_soon)
               << connect(items, &QAbstractItemModel::modelReset, this, &KeyValueTree::show_path_soon)
               << connect(items, &QAbstractItemModel::layoutChanged, this, &KeyValueTree::show_path_soon);
}

KeyValueTree::~KeyValueTree() {
    // The items and the selection are taken apart after this part of the tree is gone, and say so:
    // nothing of that may reach the path row.
    for (const QMetaObject::Connection& c : std::as_const(following_)) {
        disconnect(c);
    }
}

void KeyValueTree::show_path() {
    path_pending_ = false;
    const QString path = morvane::tree::selection_path_text(this);
    if (path != path_label_->text()) {
        path_label_->setText(path);
        path_label_->setToolTip(path);
    }
}

void KeyValueTree::show_path_soon() {
    if (path_pending_) {
        return;
    }
    path_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (path_pending_) {
                show_path();
            }
        },
        Qt::QueuedConnection);
}

void KeyValueTree::updateGeometries() {
    QTreeWidget::updateGeometries();
    // The status row takes the bottom of the area the items would fill; the header keeps the top.
    const int row_height = path_label_->sizeHint().height();
    const QMargins margins = viewportMargins();
    if (margins.bottom() != row_height) {
        setViewportMargins(margins.left(), margins.top(), margins.right(), row_height);
    }
    const QRect area = viewport()->geometry();
    path_label_->setGeometry(area.left(), area.bottom() + 1, area.width(), row_height);
}

void KeyValueTree::keyboardSearch(const QString& search) {
    if (search.isEmpty()) {
        prefix_.clear();
        return;
    }
    // Moving elsewhere (a click, an arrow key, a refill) also starts a new prefix.
    const bool pause = !typed_.isValid() || typed_.elapsed() > QApplication::keyboardInputInterval() ||
                       QModelIndex(typed_at_) != currentIndex() || (typed_at_item_ && !typed_at_.isValid());
    typed_.start();
    prefix_ = pause ? search : prefix_ + search;
    // "aaa" steps through the keys starting with "a", as a file manager does; a longer prefix
    // keeps the current item while it still matches.
    const bool same_letter = prefix_.count(prefix_.front()) == prefix_.size();
    const QString looked_for = same_letter ? QString(prefix_.front()) : prefix_;
    const bool after_current = pause || same_letter;
    QTreeWidgetItem* found = morvane::tree::find_key_prefix(this, currentItem(), looked_for, after_current);
    if (found != nullptr) {
        setCurrentItem(found, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollToItem(found);
    }
    typed_at_ = currentIndex();
    typed_at_item_ = typed_at_.isValid();
}

}  // namespace morvane
