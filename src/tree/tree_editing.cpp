#include "tree/tree_editing.h"

#include "json/reader.h"
#include "json/writer.h"
#include "tree/edit_guards.h"
#include "tree/item_dialog.h"
#include "tree/item_values.h"
#include "tree/tree_history.h"
#include "tree/tree_item_delegate.h"
#include "ui/document_host.h"
#include "ui/json_text.h"

#include <QAbstractItemDelegate>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cmath>
#include <optional>

namespace morvane {

using morvane::json::Value;
using namespace morvane::tree;

namespace {

// The editing's own writes to items of `tree`: with the tree's signals blocked, neither the
// value-change handler nor the split view's refresh runs for them.
class OwnWrites {
public:
    explicit OwnWrites(QTreeWidget* tree) : block_(tree) {}

private:
    QSignalBlocker block_;
};

void set_icon_if_changed(QTreeWidgetItem* item, int column, const QIcon& icon) {
    if (item->icon(column).cacheKey() != icon.cacheKey() || item->icon(column).isNull() != icon.isNull()) {
        item->setIcon(column, icon);
    }
}

// The position of `item` among its siblings, from its parent down to the top.
QList<int> path_of(const QTreeWidgetItem* item) {
    QList<int> path;
    for (const QTreeWidgetItem* i = item; i != nullptr; i = i->parent()) {
        const QTreeWidgetItem* parent = i->parent();
        path.prepend(parent != nullptr
                         ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(i))
                         : i->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(i)));
    }
    return path;
}

void collect_expanded(QTreeWidgetItem* item, QList<QTreeWidgetItem*>& out) {
    if (item->isExpanded()) {
        out.append(item);
    }
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->childCount() > 0) {
            collect_expanded(item->child(i), out);
        }
    }
}

// Closes an in-place editor open on the value cell of `item` without writing its text back, the
// way its delegate closes it on Escape. (itemWidget() gives the editor a view has open on a cell.)
void close_value_editor(QTreeWidgetItem* item) {
    QTreeWidget* tree = item->treeWidget();
    if (tree == nullptr || tree->itemDelegate() == nullptr) {
        return;
    }
    if (QWidget* editor = tree->itemWidget(item, 1)) {
        emit tree->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

}  // namespace

TreeEditing::TreeEditing(DocumentHost& host, const TreeMapping& mapping, QTreeWidget* main_tree,
                         SplitTreeLink split, QObject* parent)
    : QObject(parent), host_(host), mapping_(mapping), main_tree_(main_tree), split_(std::move(split)) {}

void TreeEditing::route_events(QTreeWidget* tree) {
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    routed_.append({tree, tree->viewport()});
    auto* delegate = new TreeItemDelegate(
        tree, [this](const QString& key) { show_repeated_key(host_.dialog_parent(), key); });
    // A text typed in place is one step, with whatever the value-change handler makes of it.
    delegate->around_write = [this](QTreeWidgetItem* item, const std::function<void()>& write) {
        const TreeHistory::Scope step(history_, item->treeWidget(), item);
        write();
    };
    tree->setItemDelegate(delegate);
    // A destroyed tree routes nothing more; forget it before its address can be reused.
    connect(tree, &QObject::destroyed, this,
            [this, tree] { routed_.removeIf([tree](const RoutedTree& r) { return r.tree == tree; }); });
}

bool TreeEditing::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::Drop) {
        return QObject::eventFilter(watched, event);
    }
    for (const RoutedTree& routed : std::as_const(routed_)) {
        QTreeWidget* tree = routed.tree;
        if (watched == tree && type == QEvent::KeyPress) {
            return handle_tree_key_press(static_cast<QKeyEvent*>(event), tree);
        }
        if (watched == routed.viewport.data() && type == QEvent::Drop) {
            return handleDropEvent(static_cast<QDropEvent*>(event), tree);
        }
        if (watched == tree && type == QEvent::Drop) {
            // A drop handed up from the viewport to the tree: its position is the tree's.
            auto* drop = static_cast<QDropEvent*>(event);
            QDropEvent mapped(QPointF(tree->viewport()->mapFrom(tree, drop->position().toPoint())),
                              drop->possibleActions(), drop->mimeData(), drop->buttons(), drop->modifiers());
            mapped.setAccepted(false);
            handleDropEvent(&mapped, tree);
            drop->setDropAction(mapped.dropAction());
            drop->setAccepted(mapped.isAccepted());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TreeEditing::quietly(QTreeWidget* tree, const std::function<void()>& change) {
    if (tree != nullptr && tree == split_.tree && split_.without_refresh) {
        split_.without_refresh(change);
    } else {
        change();
    }
}

void TreeEditing::after_edit(QTreeWidget* tree) {
    host_.set_modified(true);
    if (tree != nullptr && tree == split_.tree && split_.refresh_text) {
        split_.refresh_text();
    }
}

void TreeEditing::after_deletion(QTreeWidget* tree) {
    host_.set_modified(true);
    if (tree == main_tree_) {
        host_.set_document(mapping_.read(main_tree_));
    } else if (tree != nullptr && tree == split_.tree && split_.refresh_text) {
        // The refresh writes the document and the code pane from the tree, which already shows it.
        split_.refresh_text();
    }
}

// --- in-place editing -----------------------------------------------------------------------------

void TreeEditing::handle_tree_click(QTreeWidgetItem* item, int column) {
    if (item == nullptr || column != 1 || item->treeWidget() == nullptr || item->childCount() > 0) {
        return;
    }
    // Only a boolean flips: a string that reads "true" is text like any other.
    if (item_type(item) != ValueType::Bool) {
        return;
    }
    const QString lower = item->text(1).toLower();
    QString flipped;
    if (lower == QLatin1StringView("true")) {
        flipped = QStringLiteral("false");
    } else if (lower == QLatin1StringView("false")) {
        flipped = QStringLiteral("true");
    } else {
        return;
    }
    QTreeWidget* tree = item->treeWidget();
    const TreeHistory::Scope step(history_, tree, item);
    // An ordinary change of the value cell: the value-change handler (and, in the split tree, the
    // refresh of the code pane and the document) runs for it.
    item->setText(1, flipped);
    if (tree == main_tree_) {
        host_.set_document(mapping_.read(main_tree_));
    }
    host_.set_modified(true);
}

void TreeEditing::edit_item(QTreeWidgetItem* item, int column) {
    if (item == nullptr || column != 1 || item->childCount() > 0 || item->treeWidget() == nullptr) {
        return;
    }
    QTreeWidget* tree = item->treeWidget();
    {
        const OwnWrites own(tree);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        remember_value(item);
    }
    tree->editItem(item, 1);
    host_.set_modified(true);
}

void TreeEditing::handle_tree_double_click(QTreeWidgetItem* item, int column) {
    if (item == nullptr || column != 1 || item->childCount() > 0 || item->treeWidget() == nullptr) {
        return;
    }
    QTreeWidget* tree = item->treeWidget();
    const QString text = item->text(1);
    const ValueType type = item_type(item);
    if ((type == ValueType::String || type == ValueType::Color) && mapping_.colors().is_color_value(text) &&
        mapping_.colors().parse_color(text)) {
        pick_color(item);
        return;
    }
    if (type == ValueType::Bool) {
        // The editor opened by the first handler would write its stale text back when it closes.
        close_value_editor(item);
        const TreeHistory::Scope step(history_, tree, item);
        item->setText(1, text.toLower() == QLatin1StringView("true") ? QStringLiteral("false")
                                                                     : QStringLiteral("true"));
        host_.set_modified(true);
        if (tree == main_tree_) {
            host_.set_document(mapping_.read(main_tree_));
        }
        return;
    }
    if (!(item->flags() & Qt::ItemIsEditable)) {
        const OwnWrites own(tree);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    {
        const OwnWrites own(tree);
        remember_value(item);
    }
    if (tree->itemWidget(item, 1) == nullptr) {
        tree->editItem(item, 1);
    }
}

void TreeEditing::pick_color(QTreeWidgetItem* item) {
    QTreeWidget* tree = item->treeWidget();
    const QString text = item->text(1);
    const auto initial = mapping_.colors().parse_color(text);
    // The in-place editor still shows the old text; it must not write it back over the pick.
    close_value_editor(item);
    const QColor picked = QColorDialog::getColor(initial.value_or(QColor()), host_.dialog_parent(),
                                                 QStringLiteral("Select Color"));
    // A double-click goes on to open the view's own editor once this handler returns: close that
    // one too, when the double-click is over.
    QMetaObject::invokeMethod(
        tree,
        [tree, cell = QPersistentModelIndex(tree->indexFromItem(item, 1))] {
            if (cell.isValid()) {
                if (QTreeWidgetItem* shown = tree->itemFromIndex(cell)) {
                    close_value_editor(shown);
                }
            }
        },
        Qt::QueuedConnection);
    if (!picked.isValid() || item->treeWidget() != tree) {
        return;
    }
    const QString new_text = mapping_.colors().color_notation(text, picked);
    const TreeHistory::Scope step(history_, tree, item);
    // An ordinary change of the value cell, checked by the value-change handler.
    item->setText(1, new_text);
    if (item->text(1) != new_text) {
        return;  // refused by the item's type; the handler has said why
    }
    {
        const OwnWrites own(tree);
        set_icon_if_changed(item, 1, mapping_.colors().create_color_icon(new_text));
    }
    host_.set_modified(true);
}

void TreeEditing::show_inferred_icons(QTreeWidgetItem* item) {
    const QString text = item->text(1);
    const Value value = value_from_text(text);
    ValueType type = ValueType::String;
    QIcon swatch;
    switch (value.kind()) {
        case Value::Kind::Null:
            type = ValueType::Null;
            break;
        case Value::Kind::Bool:
            type = ValueType::Bool;
            break;
        case Value::Kind::Integer:
        case Value::Kind::Double:
            type = ValueType::Number;
            break;
        default:
            if (mapping_.colors().is_color_value(text)) {
                type = ValueType::Color;
                swatch = mapping_.colors().create_color_icon(text);
            } else {
                type = ValueType::String;
            }
            break;
    }
    set_icon_if_changed(item, 0, icon_of_type(mapping_.type_icons(), type));
    set_icon_if_changed(item, 1, swatch);
}

void TreeEditing::show_string_icons(QTreeWidgetItem* item) {
    const QString text = item->text(1);
    const bool color = mapping_.colors().is_color_value(text);
    set_icon_if_changed(item, 0,
                        icon_of_type(mapping_.type_icons(), color ? ValueType::Color : ValueType::String));
    set_icon_if_changed(item, 1, color ? mapping_.colors().create_color_icon(text) : QIcon());
}

void TreeEditing::remember_value(QTreeWidgetItem* item) {
    // A refused edit puts back the value the item held before it.
    if (!stored_value(item).has_value() && item->childCount() == 0) {
        set_stored_value(item, mapping_.read_item(item));
    }
}

void TreeEditing::handle_item_changed(QTreeWidgetItem* item, int column) {
    if (item == nullptr || item->treeWidget() == nullptr) {
        return;
    }
    QTreeWidget* tree = item->treeWidget();
    if (column == 0) {
        // A renamed key. A key a dialog stored follows it, so the next dialog offers the new name.
        if (item->data(0, kStoredKeyRole).isValid() && stored_key(item) != item->text(0)) {
            const OwnWrites own(tree);
            item->setData(0, kStoredKeyRole, item->text(0));
        }
        host_.set_modified(true);
        return;
    }
    if (column != 1) {
        return;
    }
    const ValueType type = item_type(item);
    const bool typed = item_is_typed(item);
    const QString text = item->text(1);
    ValueCheck check = check_value_text(type, text);
    if (check.accepted) {
        {
            const OwnWrites own(tree);
            set_stored_value(item, check.value);
            if (check.text != text) {
                item->setText(1, check.text);
            }
            if (type == ValueType::Color) {
                set_icon_if_changed(item, 1, mapping_.colors().create_color_icon(check.text));
            } else if (!typed) {
                show_inferred_icons(item);
            } else if (type == ValueType::String) {
                show_string_icons(item);
            }
            if (typed) {
                mark_item_for_value(item, check.value);
            }
        }
        host_.set_modified(true);
        // The split view's refresh ran before this handler, on the text as typed; only a
        // normalised text needs another.
        if (tree == split_.tree && check.text != text && split_.refresh_text) {
            split_.refresh_text();
        }
        return;
    }
    {
        const OwnWrites own(tree);
        const auto stored = stored_value(item);
        item->setText(1, stored ? display_text(*stored) : QString());
    }
    if (tree == split_.tree && split_.refresh_text) {
        // The refresh that ran first took the refused text: put the code pane back in step.
        split_.refresh_text();
    }
    QMessageBox::warning(host_.dialog_parent(), QStringLiteral("Ошибка"), check.error);
}

// --- dialogs --------------------------------------------------------------------------------------

void TreeEditing::apply_item_value(QTreeWidgetItem* item, const QString& key, ValueType type,
                                   const Value& value, bool normalise) {
    item->setText(0, key);
    item->setData(0, kStoredKeyRole, key);
    set_icon_if_changed(item, 0, icon_of_type(mapping_.type_icons(), type));
    item->setData(1, kStoredTypeRole, type_name(type));
    if (is_container_type(type)) {
        set_stored_value(item, value);
        item->setText(1, QString());
        set_icon_if_changed(item, 1, QIcon());
        const QList<QTreeWidgetItem*> former = item->takeChildren();
        qDeleteAll(former);
        const QList<QTreeWidgetItem*> children = mapping_.make_items(value);
        if (!children.isEmpty()) {
            item->addChildren(children);
        }
        mark_item_for_value(item, value);
        return;
    }
    Value shown = value;
    // The edit dialog shows an integral fraction as the integer, as the value-change handler does.
    // An integer read from the dialog is exact already and keeps every digit.
    if (normalise && shown.is_double() && std::isfinite(shown.as_double()) &&
        std::trunc(shown.as_double()) == shown.as_double()) {
        shown = integer_of_integral_double(shown.as_double());
    }
    const QList<QTreeWidgetItem*> former = item->takeChildren();
    qDeleteAll(former);
    set_stored_value(item, shown);
    item->setText(1, display_text(shown));
    mark_item_for_value(item, shown);
    if (normalise && type == ValueType::Color) {
        set_icon_if_changed(item, 1, mapping_.colors().create_color_icon(item->text(1)));
    } else {
        set_icon_if_changed(item, 1, QIcon());
    }
}

QTreeWidgetItem* TreeEditing::add_item_dialog(QTreeWidgetItem* parent_item, QTreeWidget* tree) {
    QTreeWidget* target = parent_item != nullptr ? parent_item->treeWidget() : (tree ? tree : main_tree_);
    if (target == nullptr) {
        return nullptr;
    }
    ItemDialog dialog(ItemDialog::Mode::Add, mapping_.type_icons(), host_.dialog_parent());
    if (dialog.exec() != QDialog::Accepted) {
        return nullptr;
    }
    const QString key = dialog.key_text();
    if (key.isEmpty()) {
        return nullptr;
    }
    const ValueType type = dialog.chosen_type();
    ItemValue parsed = parse_item_value(type, dialog.value_text());
    if (!parsed.value) {
        host_.show_error(QStringLiteral("Failed to add item: ") + parsed.error);
        return nullptr;
    }
    // Under a container; beside an item that holds a single value, which stays as it is.
    const Place place = place_for_new_items(target, parent_item);
    const QTreeWidgetItem* container = container_of(target, place);
    if (const auto repeated = repeated_key(container, {key})) {
        host_.show_error(
            QStringLiteral("Failed to add item: the key \"%1\" is already used here").arg(*repeated));
        return nullptr;
    }
    if (!fits_nesting(container, nesting_of(*parsed.value))) {
        host_.show_error(
            QStringLiteral("Failed to add item: the document would be nested more than %1 levels deep")
                .arg(morvane::json::kMaxDepth));
        return nullptr;
    }
    auto* item = new QTreeWidgetItem();
    apply_item_value(item, key, type, *parsed.value, false);
    const TreeHistory::Scope step(history_, target);
    insert_items(target, place.parent, {item}, place.row);
    if (place.parent != nullptr) {
        place.parent->setExpanded(true);
    }
    after_edit(target);
    return item;
}

bool TreeEditing::edit_item_dialog(QTreeWidgetItem* item) {
    if (item == nullptr || item->treeWidget() == nullptr) {
        return false;
    }
    QTreeWidget* tree = item->treeWidget();

    ItemDialog::EditStart start;
    start.key = stored_key(item).isEmpty() ? item->text(0) : stored_key(item);
    // The type the item has now: a value read from the document has no stored type, and offering
    // it as a string would turn an unchanged bool, number or null into text.
    ValueType start_type = item_type(item);
    // Nothing stored: the value the item holds, as it reads back.
    Value initial = stored_value(item).value_or(mapping_.read_item(item));
    const bool has_stored_value = stored_value(item).has_value();
    if (item->childCount() > 0 || is_container_type(start_type)) {
        // A container is offered as what it holds now: its stored value went stale with the
        // first change below it, and saving that would undo those changes.
        Value reading = mapping_.read_item(item);
        if (reading.is_container()) {
            start_type = reading.is_array() ? ValueType::Array : ValueType::Object;
            initial = std::move(reading);
        }
    }
    start.type = start_type;
    if (start_type == ValueType::Bool) {
        start.bool_value = (initial.is_bool() && initial.as_bool()) ||
                           (initial.is_string() && initial.as_string() == "true");
        start.bool_text = display_text(initial).toLower();
    } else if (is_container_type(start_type) && initial.is_container() &&
               initial.is_array() == (start_type == ValueType::Array)) {
        start.value_text = morvane::ui::to_qstring(
            morvane::json::write(initial, {morvane::json::Layout::SingleLine, true, false}));
    } else if (has_stored_value || start_type != ValueType::Null) {
        start.value_text = display_text(initial);
    }
    if (start.value_text.size() > TreeItemDelegate::kShownCharacters) {
        // A line field would take seconds to lay out megabytes of text: a preview, kept whole.
        start.value_text = TreeItemDelegate::shown_text(start.value_text);
        start.value_is_preview = true;
    }

    ItemDialog dialog(ItemDialog::Mode::Edit, mapping_.type_icons(), host_.dialog_parent());
    dialog.start_edit(start);
    if (dialog.exec() != QDialog::Accepted || item->treeWidget() != tree) {
        return false;
    }
    const QString key = dialog.key_text();
    if (key.isEmpty()) {
        return false;
    }
    const ValueType type = dialog.chosen_type();
    ItemValue parsed = dialog.keeps_previewed_value() ? ItemValue{initial, QString()}
                                                      : parse_item_value(type, dialog.value_text());
    if (!parsed.value) {
        host_.show_error(QStringLiteral("Failed to update item: ") + parsed.error);
        return false;
    }
    if (key != item->text(0)) {
        if (const auto repeated = repeated_key_on_rename(item, key)) {
            host_.show_error(
                QStringLiteral("Failed to update item: the key \"%1\" is already used here").arg(*repeated));
            return false;
        }
    }
    {
        const QTreeWidgetItem* container =
            item->parent() != nullptr ? item->parent() : tree->invisibleRootItem();
        if (!fits_nesting(container, nesting_of(*parsed.value))) {
            host_.show_error(
                QStringLiteral("Failed to update item: the document would be nested more than %1 levels deep")
                    .arg(morvane::json::kMaxDepth));
            return false;
        }
    }
    if (item->childCount() > 0 && !is_container_type(type)) {
        // A single value in place of the items below: only when the user says so.
        const auto answer =
            QMessageBox::question(host_.dialog_parent(), QStringLiteral("Edit Item"),
                                  QStringLiteral("This item holds %1 item(s). Replace them with the value?")
                                      .arg(item->childCount()),
                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes || item->treeWidget() != tree) {
            return false;
        }
    }
    const TreeHistory::Scope step(history_, tree, item);
    quietly(tree, [&] {
        const OwnWrites own(tree);
        if (is_container_type(type) && item->childCount() > 0 && mapping_.read_item(item) == *parsed.value) {
            // Same content: keep the items below as they are (expanded state, their own types).
            item->setText(0, key);
            item->setData(0, kStoredKeyRole, key);
            set_icon_if_changed(item, 0, icon_of_type(mapping_.type_icons(), type));
            item->setData(1, kStoredTypeRole, type_name(type));
            set_stored_value(item, *parsed.value);
            mark_item_for_value(item, *parsed.value);
        } else {
            apply_item_value(item, key, type, *parsed.value, true);
        }
    });
    after_edit(tree);
    return true;
}

// --- structural edits -----------------------------------------------------------------------------

QList<QTreeWidgetItem*> TreeEditing::selected_roots(const QTreeWidget* tree) {
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    const QSet<const QTreeWidgetItem*> set(selected.begin(), selected.end());
    QList<QTreeWidgetItem*> roots;
    for (QTreeWidgetItem* item : selected) {
        bool inside = false;
        for (const QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) {
            if (set.contains(p)) {
                inside = true;
                break;
            }
        }
        if (!inside) {
            roots.append(item);
        }
    }
    return roots;
}

void TreeEditing::remove_items(QTreeWidget* tree, const QList<QTreeWidgetItem*>& items) {
    if (items.isEmpty()) {
        return;
    }
    const TreeHistory::Scope step(history_, tree);
    quietly(tree, [&] {
        for (QTreeWidgetItem* item : items) {
            QTreeWidgetItem* parent = item->parent();
            QTreeWidgetItem* taken = parent != nullptr
                                         ? parent->takeChild(parent->indexOfChild(item))
                                         : tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
            delete taken;
        }
    });
}

void TreeEditing::insert_items(QTreeWidget* tree, QTreeWidgetItem* parent,
                               const QList<QTreeWidgetItem*>& items, int row) {
    if (items.isEmpty()) {
        return;
    }
    const TreeHistory::Scope step(history_, tree);
    quietly(tree, [&] {
        if (parent != nullptr) {
            if (row >= 0 && row < parent->childCount()) {
                parent->insertChildren(row, items);
            } else {
                parent->addChildren(items);
            }
        } else if (row >= 0 && row < tree->topLevelItemCount()) {
            tree->insertTopLevelItems(row, items);
        } else {
            tree->addTopLevelItems(items);
        }
    });
}

TreeEditing::Place TreeEditing::place_for_new_items(QTreeWidget* tree, QTreeWidgetItem* chosen) {
    if (chosen == nullptr) {
        return {};
    }
    const bool container =
        chosen->childCount() > 0 || (chosen->text(1).isEmpty() && is_container_type(item_type(chosen)));
    if (container) {
        return {chosen, -1};
    }
    QTreeWidgetItem* parent = chosen->parent();
    const int at = parent != nullptr ? parent->indexOfChild(chosen) : tree->indexOfTopLevelItem(chosen);
    return {parent, at + 1};
}

const QTreeWidgetItem* TreeEditing::container_of(QTreeWidget* tree, const Place& place) {
    return place.parent != nullptr ? place.parent : tree->invisibleRootItem();
}

bool TreeEditing::accepts_items(QTreeWidget* tree, const Place& place, const QList<QTreeWidgetItem*>& items,
                                const QList<const QTreeWidgetItem*>& leaving) {
    const QTreeWidgetItem* container = container_of(tree, place);
    QStringList keys;
    int nesting = 0;
    for (const QTreeWidgetItem* item : items) {
        keys.append(item->text(0));
        nesting = std::max(nesting, nesting_of(item));
    }
    if (const auto key = repeated_key(container, keys, leaving)) {
        show_repeated_key(host_.dialog_parent(), *key);
        return false;
    }
    if (!fits_nesting(container, nesting)) {
        show_too_deep(host_.dialog_parent());
        return false;
    }
    return true;
}

void TreeEditing::delete_item(QTreeWidgetItem* item) {
    if (item == nullptr || item->treeWidget() == nullptr) {
        return;
    }
    QTreeWidget* tree = item->treeWidget();
    const auto answer = QMessageBox::question(
        host_.dialog_parent(), QStringLiteral("Delete Item"),
        QStringLiteral("Are you sure you want to delete this item and all its children?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes || item->treeWidget() != tree) {
        return;
    }
    remove_items(tree, {item});
    after_deletion(tree);
}

void TreeEditing::force_delete_items(QTreeWidget* tree) {
    if (tree == nullptr) {
        return;
    }
    const QList<QTreeWidgetItem*> items = selected_roots(tree);
    if (items.isEmpty()) {
        return;
    }
    remove_items(tree, items);
    after_deletion(tree);
}

void TreeEditing::delete_selected_items() {
    const ViewKind view = host_.view();
    if (view != ViewKind::Tree && view != ViewKind::Split) {
        return;
    }
    QTreeWidget* tree = host_.view_tree();
    if (tree == nullptr) {
        return;
    }
    const QList<QTreeWidgetItem*> items = selected_roots(tree);
    if (items.isEmpty()) {
        return;
    }
    remove_items(tree, items);
    after_edit(tree);
}

void TreeEditing::add_item_shortcut() {
    const ViewKind view = host_.view();
    if (view != ViewKind::Tree && view != ViewKind::Split) {
        return;
    }
    QTreeWidget* tree = host_.view_tree();
    if (tree == nullptr) {
        return;
    }
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    add_item_dialog(selected.isEmpty() ? nullptr : selected.first(), tree);
}

void TreeEditing::edit_item_shortcut() {
    const ViewKind view = host_.view();
    if (view != ViewKind::Tree && view != ViewKind::Split) {
        return;
    }
    QTreeWidget* tree = host_.view_tree();
    if (tree == nullptr) {
        return;
    }
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.size() == 1) {
        edit_item_dialog(selected.first());
    }
}

bool TreeEditing::handle_tree_key_press(QKeyEvent* event, QTreeWidget* tree) {
    if (event->key() == Qt::Key_F2 && tree != nullptr &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The value of the current item edited in place, as a double-click on it would.
        QTreeWidgetItem* item = tree->currentItem();
        if (item != nullptr && item->childCount() == 0 && tree->itemWidget(item, 1) == nullptr) {
            handle_tree_double_click(item, 1);
        }
        return true;
    }
    if (event->key() != Qt::Key_Delete || tree == nullptr) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ShiftModifier) {
        force_delete_items(tree);
        return true;
    }
    if (tree->selectedItems().isEmpty()) {
        return true;
    }
    const auto answer =
        QMessageBox::question(host_.dialog_parent(), QStringLiteral("Delete Item"),
                              QStringLiteral("Are you sure you want to delete selected items?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        force_delete_items(tree);
    }
    return true;
}

bool TreeEditing::isChildOf(const QTreeWidgetItem* child, const QTreeWidgetItem* parent) {
    for (const QTreeWidgetItem* p = child; p != nullptr; p = p->parent()) {
        if (p == parent) {
            return true;
        }
    }
    return false;
}

bool TreeEditing::handleDropEvent(QDropEvent* event, QTreeWidget* tree) {
    if (tree == nullptr) {
        return false;
    }
    // The drop is handled here in full, so the view's own drop handling never runs: its drag state
    // (and the drop indicator it paints) ends as when the drag leaves it.
    const auto end_drag = [tree] {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(tree->viewport(), &leave);
    };
    const auto refuse = [&] {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        end_drag();
        return true;
    };
    // Items move only inside the tree they belong to.
    QObject* source = event->source();
    if (source != nullptr && source != tree && source != tree->viewport()) {
        return refuse();
    }
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* target = tree->itemAt(pos);
    QTreeWidgetItem* dragged = tree->currentItem();

    if (target != nullptr) {
        // No current item, or a drop on the dragged item or inside it: refused.
        if (dragged == nullptr || isChildOf(target, dragged)) {
            return refuse();
        }
        // Nor on a selected item or inside one: the selection moves as a whole.
        for (const QTreeWidgetItem* p = target; p != nullptr; p = p->parent()) {
            if (p->isSelected()) {
                return refuse();
            }
        }
    }

    QList<QTreeWidgetItem*> moving = selected_roots(tree);
    if (moving.isEmpty() && dragged != nullptr && !(target != nullptr && isChildOf(target, dragged))) {
        moving.append(dragged);
    }
    if (moving.isEmpty()) {
        return refuse();
    }
    // Moved items keep the order they have in the tree.
    std::vector<std::pair<QList<int>, QTreeWidgetItem*>> ordered;
    ordered.reserve(static_cast<size_t>(moving.size()));
    for (QTreeWidgetItem* item : moving) {
        ordered.emplace_back(path_of(item), item);
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    moving.clear();
    for (const auto& entry : ordered) {
        moving.append(entry.second);
    }

    // Where the drop indicator stands: above, below or on the target item.
    enum class Spot { Above, Below, On, End } spot = Spot::End;
    if (target != nullptr) {
        const QRect rect = tree->visualItemRect(target);
        const int margin = std::clamp(static_cast<int>(std::lround(rect.height() / 5.5)), 2, 12);
        if (pos.y() - rect.top() < margin) {
            spot = Spot::Above;
        } else if (rect.bottom() - pos.y() < margin) {
            spot = Spot::Below;
        } else {
            spot = Spot::On;
        }
        // Dropped on an item that holds a single value: beside it, never in its place.
        if (spot == Spot::On && place_for_new_items(tree, target).parent != target) {
            spot = Spot::Below;
        }
    }
    QTreeWidgetItem* new_parent =
        (spot == Spot::On) ? target : (spot == Spot::End ? nullptr : target->parent());
    {
        // No member may lose its key to another, and the document must stay readable.
        QList<const QTreeWidgetItem*> leaving;
        for (const QTreeWidgetItem* item : moving) {
            leaving.append(item);
        }
        const QTreeWidgetItem* container = new_parent != nullptr ? new_parent : tree->invisibleRootItem();
        QStringList keys;
        int nesting = 0;
        for (const QTreeWidgetItem* item : moving) {
            keys.append(item->text(0));
            nesting = std::max(nesting, nesting_of(item));
        }
        const auto repeated = repeated_key(container, keys, leaving);
        const bool too_deep = !fits_nesting(container, nesting);
        if (repeated || too_deep) {
            refuse();
            // Said once the drag is over: a modal box inside a drop would hold the drag open.
            QWidget* parent = host_.dialog_parent();
            const QString key = repeated.value_or(QString());
            QMetaObject::invokeMethod(
                this,
                [parent, key, too_deep] {
                    if (too_deep) {
                        show_too_deep(parent);
                    } else {
                        show_repeated_key(parent, key);
                    }
                },
                Qt::QueuedConnection);
            return true;
        }
    }

    QList<QTreeWidgetItem*> expanded;
    for (QTreeWidgetItem* item : moving) {
        collect_expanded(item, expanded);
    }
    std::optional<TreeHistory::Scope> step(std::in_place, history_, tree);
    quietly(tree, [&] {
        for (QTreeWidgetItem* item : moving) {
            QTreeWidgetItem* parent = item->parent();
            if (parent != nullptr) {
                parent->takeChild(parent->indexOfChild(item));
            } else {
                tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
            }
        }
        int row = tree->topLevelItemCount();
        switch (spot) {
            case Spot::On:
                row = target->childCount();
                break;
            case Spot::Above:
            case Spot::Below:
                row = (new_parent != nullptr ? new_parent->indexOfChild(target)
                                             : tree->indexOfTopLevelItem(target)) +
                      (spot == Spot::Below ? 1 : 0);
                break;
            case Spot::End:
                break;
        }
        if (new_parent != nullptr) {
            new_parent->insertChildren(row, moving);
        } else {
            tree->insertTopLevelItems(row, moving);
        }
    });
    step.reset();
    for (QTreeWidgetItem* item : expanded) {
        item->setExpanded(true);
    }
    {
        const QSignalBlocker block(tree->selectionModel());
        tree->clearSelection();
    }
    for (QTreeWidgetItem* item : moving) {
        item->setSelected(true);
    }
    tree->setCurrentItem(moving.contains(dragged) ? dragged : moving.first(), 0,
                         QItemSelectionModel::NoUpdate);

    // The items are in place. The drop reports no action back to the drag: a "move" would make
    // the view that started the drag remove its selection, which is now the moved items.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    end_drag();
    tree->viewport()->update();
    after_edit(tree);
    return true;
}

}  // namespace morvane
