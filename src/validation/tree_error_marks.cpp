/*
 * Paints error marks on a widget laid over a tree's viewport, from two sets of JSON Pointers: the
 * values at fault and the containers above them. set_pointers replaces both sets together, and
 * paintEvent looks up each row in view by the pointer of its item. An event filter keeps the
 * widget on the viewport, and scrolling, expanding and collapsing repaint it, since they move rows
 * without changing the sets.
 */
#include "validation/tree_error_marks.h"

#include "validation/json_locations.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>

namespace morvane {

TreeErrorMarks::TreeErrorMarks(QTreeWidget* tree) : QWidget(tree), tree_(tree), viewport_(tree->viewport()) {
    setObjectName(QStringLiteral("schemaErrorMarks"));
    // The widget covers the rows, so clicks have to pass through it to reach the tree.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    viewport_->installEventFilter(this);
    for (QScrollBar* bar : {tree_->verticalScrollBar(), tree_->horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    connect(tree_, &QTreeWidget::itemExpanded, this, qOverload<>(&QWidget::update));
    connect(tree_, &QTreeWidget::itemCollapsed, this, qOverload<>(&QWidget::update));
    follow_viewport();
    hide();
}

void TreeErrorMarks::set_pointers(const QSet<QString>& pointers) {
    if (pointers == pointers_) {
        return;
    }
    pointers_ = pointers;
    containers_.clear();
    for (const QString& pointer : pointers_) {
        // Walks the slashes from the right: "/a/b/0" has them at 4, 2 and 0, which gives "/a/b"
        // and "/a". The slash at 0 ends the walk, so the root's pointer "" is never added.
        for (qsizetype slash = pointer.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = pointer.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            const QString prefix = pointer.left(slash);
            if (containers_.contains(prefix)) {
                break;  // and so are its own prefixes
            }
            containers_.insert(prefix);
        }
    }
    setVisible(!pointers_.isEmpty());
    if (isVisible()) {
        follow_viewport();
        raise();
    }
    update();
}

bool TreeErrorMarks::marks_error(const QTreeWidgetItem* item) const {
    return item && !pointers_.isEmpty() && pointers_.contains(morvane::validation::pointer_of_item(item));
}

bool TreeErrorMarks::marks_container(const QTreeWidgetItem* item) const {
    return item && !containers_.isEmpty() && containers_.contains(morvane::validation::pointer_of_item(item));
}

bool TreeErrorMarks::eventFilter(QObject* watched, QEvent* event) {
    // The viewport as it was when the marks were made: while the tree is destroyed, the viewport still
    // sends events but the tree can no longer be asked for it.
    if (watched == viewport_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)) {
        follow_viewport();
    }
    return QWidget::eventFilter(watched, event);
}

void TreeErrorMarks::follow_viewport() {
    // As a child of the tree with the viewport's geometry, the widget shares the viewport's
    // coordinates; paintEvent relies on this when it uses itemAt and visualItemRect unconverted.
    setGeometry(tree_->viewport()->geometry());
}

void TreeErrorMarks::paintEvent(QPaintEvent* event) {
    if (pointers_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    const QRect exposed = event->rect();
    // Only the rows in view are looked at; each row's pointer is its path of keys.
    int y = std::max(0, exposed.top());
    while (y <= exposed.bottom()) {
        QTreeWidgetItem* item = tree_->itemAt(QPoint(1, y));
        if (item == nullptr) {
            break;
        }
        QRect row = tree_->visualItemRect(item);
        row.setLeft(0);
        row.setRight(width());
        const QString pointer = morvane::validation::pointer_of_item(item);
        // A container that is itself at fault is in both sets and gets the red mark. The tint is
        // translucent because it is painted over the row's text.
        if (pointers_.contains(pointer)) {
            painter.fillRect(row, QColor(0xe7, 0x4c, 0x3c, 48));
            painter.fillRect(QRect(row.left(), row.top(), 3, row.height()), QColor(0xe7, 0x4c, 0x3c));
        } else if (containers_.contains(pointer)) {
            painter.fillRect(QRect(row.left(), row.top(), 2, row.height()), QColor(0xe6, 0x7e, 0x22));
        }
        // A row that ends above y, such as an empty rectangle, would never move y forward and the
        // loop would not end. A row from 40 to 59 moves y to 60.
        if (row.bottom() < y) {
            break;
        }
        y = row.bottom() + 1;
    }
}

}  // namespace morvane
