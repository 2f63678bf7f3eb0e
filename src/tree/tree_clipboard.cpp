#include "tree/tree_clipboard.h"

#include "json/writer.h"
#include "tree/tree_editing.h"
#include "tree/tree_mapping.h"
#include "ui/document_host.h"
#include "ui/json_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTreeWidget>

namespace morvane {

using morvane::json::Object;
using morvane::json::Value;

namespace {

// What a JSON value that is not an object is, for the paste message.
QString kind_phrase(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Array:
            return QStringLiteral("a JSON array");
        case Value::Kind::String:
            return QStringLiteral("a JSON string");
        case Value::Kind::Integer:
        case Value::Kind::Double:
            return QStringLiteral("a JSON number");
        case Value::Kind::Bool:
            return QStringLiteral("a JSON boolean");
        default:
            return QStringLiteral("JSON null");
    }
}

}  // namespace

void TreeClipboard::copy_items(QTreeWidget* tree) {
    if (tree == nullptr) {
        return;
    }
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    Object copied;
    for (const QTreeWidgetItem* item : selected) {
        copied.set(morvane::ui::to_utf8(item->text(0)), editing_.mapping().read_item(item));
    }
    const std::string text = morvane::json::write(Value(std::move(copied)));
    QGuiApplication::clipboard()->setText(morvane::ui::to_qstring(text));
}

void TreeClipboard::cut_items(QTreeWidget* tree) {
    if (tree == nullptr || tree->selectedItems().isEmpty()) {
        return;
    }
    copy_items(tree);
    delete_items(tree);
}

void TreeClipboard::delete_items(QTreeWidget* tree) {
    if (tree == nullptr) {
        return;
    }
    const qsizetype count = tree->selectedItems().size();
    if (count == 0) {
        return;
    }
    const auto answer = QMessageBox::question(
        editing_.host().dialog_parent(), QStringLiteral("Delete Items"),
        QStringLiteral("Are you sure you want to delete %1 selected item(s)?").arg(count),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    editing_.remove_items(tree, TreeEditing::selected_roots(tree));
    editing_.after_edit(tree);
}

void TreeClipboard::paste_items(QTreeWidget* tree) {
    if (tree == nullptr) {
        return;
    }
    QWidget* parent = editing_.host().dialog_parent();
    morvane::json::ParseResult parsed = read_json_text(QGuiApplication::clipboard()->text());
    if (!parsed.ok()) {
        QMessageBox::warning(parent, QStringLiteral("Paste Error"),
                             QStringLiteral("Clipboard does not contain valid JSON data"));
        return;
    }
    if (!parsed.value->is_object()) {
        QMessageBox::warning(
            parent, QStringLiteral("Paste Error"),
            QStringLiteral("Failed to paste: %1 has no members").arg(kind_phrase(*parsed.value)));
        return;
    }
    if (parsed.value->as_object().empty()) {
        return;
    }
    // Under the current item when it is a container; beside it when it holds a single value,
    // which a paste must not replace.
    const TreeEditing::Place place = TreeEditing::place_for_new_items(tree, tree->currentItem());
    const QTreeWidgetItem* container = TreeEditing::container_of(tree, place);
    // Items made as the filling makes them: key, value text or children, type icon.
    QList<QTreeWidgetItem*> items = editing_.mapping().make_items(*parsed.value);
    if (morvane::tree::children_read_as_array(container)) {
        // Into an array the members go as elements, numbered on from its last one: their keys
        // would otherwise turn the array into an object.
        int next = container->childCount();
        for (QTreeWidgetItem* item : items) {
            item->setText(0, QString::number(next++));
        }
    }
    if (!editing_.accepts_items(tree, place, items)) {
        qDeleteAll(items);
        return;
    }
    editing_.insert_items(tree, place.parent, items, place.row);
    editing_.after_edit(tree);
}

}  // namespace morvane
