/*
 * Shortens the text that tree cells are painted and measured with, explains cut cells in a
 * tooltip, and stands between an in-place editor and the model. initStyleOption() puts the
 * shortened text into the style option, so painting and the tooltip's width check work on the same
 * text while the model keeps the whole one. helpEvent() shows what cut_cell_tooltip() returns.
 * setModelData() either drops a repeated key or lets the write through, inside around_write when
 * that is set.
 */
#include "tree/tree_item_delegate.h"

#include "tree/edit_guards.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace morvane {

TreeItemDelegate::TreeItemDelegate(QTreeWidget* tree, std::function<void(const QString&)> refused_key)
    : QStyledItemDelegate(tree), tree_(tree), refused_key_(std::move(refused_key)) {}

QString TreeItemDelegate::shown_text(const QString& text) {
    if (text.size() <= kShownCharacters) {
        return text;
    }
    qsizetype cut = kShownCharacters;
    // Sizes count UTF-16 units. With a high surrogate at index 999, its other half at index 1000
    // would be lost, so the cut moves to 999 and the ellipsis follows 999 units.
    if (text.at(cut - 1).isHighSurrogate()) {
        --cut;  // never split a character
    }
    return text.left(cut) + QChar(0x2026);
}

QString TreeItemDelegate::cut_cell_tooltip(const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    if (!index.isValid()) {
        return {};
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (cell.text.isEmpty()) {
        return {};
    }
    // The room the style gives the text, beside the icon, in the cell's rectangle.
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    // The style keeps a margin on each side of the text (as it does when it draws it).
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int text_width = cell.fontMetrics.horizontalAdvance(cell.text);
    // Either cause is enough: a 5000-character value was shortened to 1001 by initStyleOption(),
    // or the text is too wide. With a rectangle of 100 pixels and a margin of 3, a text of 95
    // exceeds the 94 left.
    const bool cut = cell.text.size() < index.data(Qt::DisplayRole).toString().size() ||
                     text_width > text_rect.width() - 2 * margin;
    if (!cut) {
        return {};
    }
    const QString key = shown_text(index.siblingAtColumn(0).data(Qt::DisplayRole).toString());
    const QString value = shown_text(index.siblingAtColumn(1).data(Qt::DisplayRole).toString());
    // Plain text, whatever it holds: a key that looks like markup is shown as typed.
    QString tip = QStringLiteral("<p style='white-space:pre-wrap'><b>%1</b>").arg(key.toHtmlEscaped());
    if (!value.isEmpty()) {
        tip += QStringLiteral("<br>%1").arg(value.toHtmlEscaped());
    }
    return tip + QStringLiteral("</p>");
}

bool TreeItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event != nullptr && event->type() == QEvent::ToolTip && view != nullptr) {
        const QString tip = cut_cell_tooltip(option, index);
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
            return true;
        }
        // With nothing cut and no tooltip of the item's own, a tip still open from another cell is
        // hidden. An item that has its own tooltip goes on to the base class.
        if (index.data(Qt::ToolTipRole).toString().isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void TreeItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base call fills the text from the model, so the shortening must follow it.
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
        // An unchanged key skips the check, so closing the editor without a change is never
        // refused.
        if (line != nullptr && item != nullptr && line->text() != item->text(0)) {
            if (const auto repeated = morvane::tree::repeated_key_on_rename(item, line->text())) {
                // The key stays as it was; the message comes once the editor is gone.
                if (refused_key_) {
                    // The callback and key are copied because the call runs later; with the tree
                    // as context, it is dropped if the tree is destroyed first.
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
        // The write captures this call's arguments by reference, so around_write must run it
        // before returning.
        around_write(item, [&] { QStyledItemDelegate::setModelData(editor, model, index); });
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

}  // namespace morvane
