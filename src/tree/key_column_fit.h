// Sizes the key column of a key/value tree from the tree as laid out: wide enough for the keys shown
// (a quarter to a half of the tree's width), refitted when the tree is resized or filled. A width
// the user chose (stored in the settings) is left alone.
#pragma once

#include <QObject>
#include <functional>

class QTreeWidget;

namespace morvane {

class KeyColumnFit : public QObject {
    Q_OBJECT
public:
    // `width_is_stored` says whether the user's own key column width is in the settings.
    KeyColumnFit(QTreeWidget* tree, std::function<bool()> width_is_stored, QObject* parent = nullptr);

    // The key column's width for the tree as it is now laid out and filled; 0 when it has no width.
    static int fitted_width(const QTreeWidget* tree);

    // Sizes the key column now (unless the user's width is stored or the tree is not shown).
    void fit();
    // Whether the column width is being changed by fit() (not by the user).
    bool is_fitting() const { return fitting_; }

    static constexpr int kLeastPercent = 25;
    static constexpr int kMostPercent = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A fit once the events in hand are handled; `widen_only` unless any request asks for a full one.
    void fit_soon(bool widen_only);
    void fit_now(bool widen_only);

    QTreeWidget* tree_;
    // Only compared with: never asked anything once the tree is being destroyed.
    QObject* viewport_;
    std::function<bool()> width_is_stored_;
    bool fitting_ = false;
    bool pending_ = false;
    bool widen_only_ = true;
};

}  // namespace morvane
