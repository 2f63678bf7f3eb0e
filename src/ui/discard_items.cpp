#include "ui/discard_items.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <vector>

namespace morvane {

namespace ui {

namespace {

// Time spent deleting items before the event loop gets a turn.
constexpr qint64 kSliceMilliseconds = 20;

// Deletes detached items, leaves first: an item's children are taken off it (cheap once it is out
// of the tree) before it goes, so that no item deletes a large subtree in one go.
class ItemDiscard : public QObject {
public:
    ItemDiscard(QList<QTreeWidgetItem*> items, QObject* parent)
        : QObject(parent), items_(items.begin(), items.end()) {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, &ItemDiscard::step);
        timer_.start();
    }
    ~ItemDiscard() override {
        while (!items_.empty()) {
            delete items_.back();
            items_.pop_back();
        }
    }

private:
    void step() {
        QElapsedTimer clock;
        clock.start();
        while (!items_.empty() && !clock.hasExpired(kSliceMilliseconds)) {
            QTreeWidgetItem* item = items_.back();
            if (item->childCount() > 0) {
                const QList<QTreeWidgetItem*> children = item->takeChildren();
                items_.insert(items_.end(), children.begin(), children.end());
            } else {
                items_.pop_back();
                delete item;
            }
        }
        if (items_.empty()) {
            timer_.stop();
            deleteLater();
        }
    }

    std::vector<QTreeWidgetItem*> items_;
    QTimer timer_;
};

}  // namespace

void discard_items_later(QTreeWidget* tree) {
    QTreeWidgetItem* root = tree->invisibleRootItem();
    if (root->childCount() > 0) {
        new ItemDiscard(root->takeChildren(), tree);
    }
}

}  // namespace ui

}  // namespace morvane
