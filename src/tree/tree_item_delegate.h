// The item delegate of the key/value trees: it shows long texts shortened (painting or measuring a
// row whose value runs to megabytes would take seconds; the item keeps the whole text), and it
// refuses a key typed in place that another member of the same object already has, which would
// drop one of the two members from the document.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

class TreeItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Texts longer than this many characters are shown cut, with an ellipsis.
    static constexpr int kShownCharacters = 1000;

    // `refused_key` is told, after the editor has closed, the key a rename was refused for.
    TreeItemDelegate(QTreeWidget* tree, std::function<void(const QString&)> refused_key);

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Runs the write of a text typed in place (nothing set: the write runs alone).
    std::function<void(QTreeWidgetItem*, const std::function<void()>&)> around_write;

    // `text` as the trees show it.
    static QString shown_text(const QString& text);

    // The tooltip of a cell whose text does not fit its width: the whole key and value of its row
    // (each shortened like shown_text()); empty when the cell shows its whole text.
    QString cut_cell_tooltip(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QTreeWidget* tree_;
    std::function<void(const QString&)> refused_key_;
};

}  // namespace morvane
