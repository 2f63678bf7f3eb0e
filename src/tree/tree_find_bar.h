// The find bar of a key/value tree: finds keys and values that contain a text (optionally with
// matching case, optionally as a whole word), selects and reveals the next or previous match (F3,
// Shift+F3, Return, Shift+Return), and with "Filter" keeps only the matches and their ancestors
// shown. It floats at the top right of its tree.
#pragma once

#include <QFrame>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace morvane {

namespace tree {

struct FindOptions {
    bool match_case = false;
    bool whole_word = false;
};

// Whether `text` contains `needle` under `options` (an empty needle matches nothing).
bool text_matches(const QString& text, const QString& needle, const FindOptions& options);

// The next item after `from` (nullptr: from the start) in pre-order, or the previous one going
// backward, whose key or value matches; wraps around once. nullptr when nothing matches. Hidden
// items are passed over when `skip_hidden` is set (asking is not free: leave it off while nothing
// is hidden).
QTreeWidgetItem* find_item(QTreeWidget* tree, QTreeWidgetItem* from, const QString& needle,
                           const FindOptions& options, bool backward, bool skip_hidden = true);

}  // namespace tree

class TreeFindBar : public QFrame {
    Q_OBJECT
public:
    explicit TreeFindBar(QTreeWidget* tree);

    // Shows the bar with its text selected, ready for typing.
    void open();
    // Hides the bar and shows every item again.
    void close_bar();
    // Selects and reveals the next (previous) match; false when there is none.
    bool find_next(bool backward = false);
    // Applies or lifts the filter for the current text.
    void update_filter();

    QLineEdit* find_edit = nullptr;
    QCheckBox* case_box = nullptr;
    QCheckBox* word_box = nullptr;
    QCheckBox* filter_box = nullptr;
    QPushButton* previous_button = nullptr;
    QPushButton* next_button = nullptr;
    QPushButton* close_button = nullptr;
    QLabel* status_label = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    morvane::tree::FindOptions options() const;
    void show_all_items();

    QTreeWidget* tree_;
    bool filtered_ = false;
};

}  // namespace morvane
