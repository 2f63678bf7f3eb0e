#include "tree/tree_item_delegate.h"

#include "tree/edit_guards.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QTreeWidget>
#include <QTreeWidgetItem>

TreeItemDelegate::TreeItemDelegate(QTreeWidget* tree, std::function<void(const QString&)> refused_key)
    : QStyledItemDelegate(tree), tree_(tree), refused_key_(std::move(refused_key)) {}

QString TreeItemDelegate::shown_text(const QString& text) {
    if (text.size() <= kShownCharacters) {
        return text;
    }
    qsizetype cut = kShownCharacters;
    if (text.at(cut - 1).isHighSurrogate()) {
        --cut;  // never split a character
    }
    return text.left(cut) + QChar(0x2026);
}

void TreeItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->text.size() > kShownCharacters) {
        option->text = shown_text(option->text);
    }
}

void TreeItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    if (index.column() == 0) {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* item = tree_->itemFromIndex(index);
        if (line != nullptr && item != nullptr && line->text() != item->text(0)) {
            if (const auto repeated = morvane::tree::repeated_key_on_rename(item, line->text())) {
                // The key stays as it was; the message comes once the editor is gone.
                if (refused_key_) {
                    QMetaObject::invokeMethod(
                        tree_, [report = refused_key_, key = *repeated] { report(key); },
                        Qt::QueuedConnection);
                }
                return;
            }
        }
    }
    QTreeWidgetItem* item = tree_->itemFromIndex(index);
    if (around_write && item != nullptr) {
        around_write(item, [&] { QStyledItemDelegate::setModelData(editor, model, index); });
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
