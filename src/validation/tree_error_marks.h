// The marks on the rows of a key/value tree whose values have schema errors: a tinted row with a red
// edge, and a thin edge on the rows of containers holding such values. Drawn over the tree's
// viewport, so that the items themselves are not touched: changing an item would count as an edit
// of the document.
#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

class TreeErrorMarks : public QWidget {
    Q_OBJECT
public:
    explicit TreeErrorMarks(QTreeWidget* tree);

    // The pointers of the values at fault; {} takes every mark away.
    void set_pointers(const QSet<QString>& pointers);
    const QSet<QString>& pointers() const { return pointers_; }

    // Whether the row of `item` is marked as at fault, or as holding values at fault.
    bool marks_error(const QTreeWidgetItem* item) const;
    bool marks_container(const QTreeWidgetItem* item) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow_viewport();

    QTreeWidget* tree_;
    // Only compared with: never asked anything once the tree is being destroyed.
    QObject* viewport_;
    QSet<QString> pointers_;
    QSet<QString> containers_;  // every proper prefix of a pointer in pointers_
};

}  // namespace morvane
