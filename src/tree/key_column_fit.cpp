#include "tree/key_column_fit.h"

#include <QEvent>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

namespace morvane {

namespace {
// Room after the longest key, so that it does not touch the value beside it.
constexpr int kKeyPadding = 12;
}  // namespace

KeyColumnFit::KeyColumnFit(QTreeWidget* tree, std::function<bool()> width_is_stored, QObject* parent)
    : QObject(parent),
      tree_(tree),
      viewport_(tree->viewport()),
      width_is_stored_(std::move(width_is_stored)) {
    viewport_->installEventFilter(this);
    // A fill inserts rows in batches and expands them afterwards: one fit once it is all done.
    QAbstractItemModel* model = tree_->model();
    // New rows only widen the column, so that it does not jump about while the document is edited.
    const auto widen_soon = [this] { fit_soon(true); };
    connect(model, &QAbstractItemModel::rowsInserted, this, widen_soon);
    connect(model, &QAbstractItemModel::modelReset, this, widen_soon);
    connect(tree_, &QTreeWidget::itemExpanded, this, widen_soon);
}

int KeyColumnFit::fitted_width(const QTreeWidget* tree) {
    const int available = tree->viewport()->width();
    if (available <= 0) {
        return 0;
    }
    const int least = available * kLeastPercent / 100;
    const int most = std::max(least, available * kMostPercent / 100);
    // The keys' width as the view measures it (public through the item view base).
    const int wanted = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0) + kKeyPadding;
    return std::clamp(wanted, least, most);
}

void KeyColumnFit::fit() {
    fit_now(false);
}

void KeyColumnFit::fit_now(bool widen_only) {
    pending_ = false;
    widen_only_ = true;
    if (!tree_->isVisible() || (width_is_stored_ && width_is_stored_())) {
        return;
    }
    const int width = fitted_width(tree_);
    if (width <= 0 || width == tree_->columnWidth(0) || (widen_only && width < tree_->columnWidth(0))) {
        return;
    }
    fitting_ = true;
    tree_->setColumnWidth(0, width);
    fitting_ = false;
}

void KeyColumnFit::fit_soon(bool widen_only) {
    widen_only_ = widen_only_ && widen_only;
    if (pending_) {
        return;
    }
    pending_ = true;
    QTimer::singleShot(0, this, [this] { fit_now(widen_only_); });
}

bool KeyColumnFit::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the viewport kept at the start: while the tree is destroyed, the viewport still
    // sends events but the tree can no longer be asked for it.
    if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        fit_soon(false);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace morvane
