/*
 * Searches a two-column tree and shows the result by selection or by hiding. A search takes the
 * needle and options from the bar's widgets and steps through the tree with a Walk, starting at
 * the tree's current item; the match becomes the current item, so the next search goes on from
 * there. The filter instead visits the whole tree and hides what does not match. filtered_ joins
 * the two: while it is set, searches pass over hidden items, and closing the bar shows them again.
 */
#include "tree/tree_find_bar.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <vector>

namespace morvane {

namespace tree {

namespace {

// The underscore counts as part of a word, so as a whole word `max` is not found in `max_size`.
bool is_word_char(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool item_matches(const QTreeWidgetItem* item, const QString& needle, const FindOptions& options) {
    return text_matches(item->text(0), needle, options) || text_matches(item->text(1), needle, options);
}

// A place in a pre-order walk of a tree: the chain of (container, row) pairs from the invisible
// root down to the item. Rows are kept, so that stepping never asks a container for the row of a
// child (a linear search in a large array).
class Walk {
public:
    explicit Walk(QTreeWidget* tree) : root_(tree->invisibleRootItem()) {}

    // Builds the chain from the item upwards, each pair put in front of the last. Only here is
    // indexOfChild paid for, once for each level. With nullptr the chain stays empty, which stands
    // for the position outside the tree, before the first item and after the last.
    void start_at(QTreeWidgetItem* item) {
        chain_.clear();
        for (QTreeWidgetItem* i = item; i != nullptr; i = i->parent()) {
            QTreeWidgetItem* parent = i->parent() != nullptr ? i->parent() : root_;
            chain_.insert(chain_.begin(), {parent, parent->indexOfChild(i)});
        }
    }
    QTreeWidgetItem* item() const {
        return chain_.empty() ? nullptr : chain_.back().first->child(chain_.back().second);
    }

    // The next item, or nullptr past the last one (the walk then starts again from the first).
    QTreeWidgetItem* next() {
        if (chain_.empty()) {
            if (root_->childCount() == 0) {
                return nullptr;
            }
            chain_.push_back({root_, 0});
            return item();
        }
        QTreeWidgetItem* current = item();
        if (current->childCount() > 0) {
            chain_.push_back({current, 0});
            return item();
        }
        // Climbs until a container has a further row. `row` refers into the chain, so the
        // increment moves the walk itself. With (root, 0), (A, 2) and three children in A, row 2
        // becomes 3, the pair is dropped, and (root, 1) is tried next.
        while (!chain_.empty()) {
            auto& [parent, row] = chain_.back();
            if (++row < parent->childCount()) {
                return item();
            }
            chain_.pop_back();
        }
        return nullptr;
    }

    // The previous item, or nullptr before the first one (the walk then starts again from the last).
    QTreeWidgetItem* previous() {
        if (chain_.empty()) {
            if (root_->childCount() == 0) {
                return nullptr;
            }
            chain_.push_back({root_, root_->childCount() - 1});
            descend_to_last();
            return item();
        }
        // In pre-order the item before a row is the deepest last descendant of the row above it;
        // for row 0 it is the container itself, reached by dropping the pair. Dropping the
        // top-level pair empties the chain, and item() then gives nullptr.
        auto& [parent, row] = chain_.back();
        if (row > 0) {
            --row;
            descend_to_last();
            return item();
        }
        chain_.pop_back();
        return item();
    }

private:
    void descend_to_last() {
        for (QTreeWidgetItem* i = item(); i->childCount() > 0; i = item()) {
            chain_.push_back({i, i->childCount() - 1});
        }
    }

    QTreeWidgetItem* root_;
    std::vector<std::pair<QTreeWidgetItem*, int>> chain_;
};

// Marks the matches and their ancestors shown, everything else hidden; whether `item` or anything
// below it matches.
bool filter_below(QTreeWidgetItem* item, const QString& needle, const FindOptions& options) {
    bool any = false;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        // The recursion stands first so that `||` cannot skip it: below a matching item the
        // children still need their own hidden flags, and those without a match are hidden.
        const bool keep = filter_below(child, needle, options) || item_matches(child, needle, options);
        if (child->isHidden() == keep) {
            child->setHidden(!keep);
        }
        any = any || keep;
    }
    return any;
}

void show_below(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (child->isHidden()) {
            child->setHidden(false);
        }
        // Goes down below shown items too, as an ancestor of a match stays shown while some of its
        // children are hidden.
        show_below(child);
    }
}

}  // namespace

bool text_matches(const QString& text, const QString& needle, const FindOptions& options) {
    // The empty needle must go here, since front() and back() below need at least one character.
    if (needle.isEmpty() || text.size() < needle.size()) {
        return false;
    }
    const Qt::CaseSensitivity cs = options.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!options.whole_word) {
        return text.contains(needle, cs);
    }
    // Looks at each occurrence, also overlapping ones, until one stands alone. For `cat` in
    // `concat cat` the hit at 3 fails because `n` comes before it, and the one at 7 passes.
    for (qsizetype at = text.indexOf(needle, 0, cs); at >= 0; at = text.indexOf(needle, at + 1, cs)) {
        const qsizetype end = at + needle.size();
        // A boundary is asked for only where the needle itself has a word character at that end,
        // so `-id` counts as a whole word in `user-id`.
        const bool starts = at == 0 || !is_word_char(text.at(at - 1)) || !is_word_char(needle.front());
        const bool ends = end == text.size() || !is_word_char(text.at(end)) || !is_word_char(needle.back());
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

QTreeWidgetItem* find_item(QTreeWidget* tree, QTreeWidgetItem* from, const QString& needle,
                           const FindOptions& options, bool backward, bool skip_hidden) {
    if (tree == nullptr || needle.isEmpty()) {
        return nullptr;
    }
    Walk walk(tree);
    walk.start_at(from);
    // At most one full round: every item is looked at once, `from` last.
    for (bool wrapped = false;;) {
        QTreeWidgetItem* item = backward ? walk.previous() : walk.next();
        if (item == nullptr) {
            // The chain is empty again here, so the next step enters from the other end. Without a
            // `from` the walk has already seen the whole tree, and a second round would repeat it.
            if (wrapped || from == nullptr) {
                return nullptr;
            }
            wrapped = true;
            continue;
        }
        // `from` is not tested itself; find_next does that for the current item.
        if (item == from) {
            return nullptr;
        }
        if (item_matches(item, needle, options) && !(skip_hidden && item->isHidden())) {
            return item;
        }
    }
}

}  // namespace tree

using morvane::tree::FindOptions;

TreeFindBar::TreeFindBar(QTreeWidget* tree) : QFrame(tree), tree_(tree) {
    setObjectName(QStringLiteral("tree_find_bar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(4);
    find_edit = new QLineEdit();
    find_edit->setPlaceholderText(QStringLiteral("Find keys and values"));
    find_edit->setMinimumWidth(160);
    case_box = new QCheckBox(QStringLiteral("Match case"));
    word_box = new QCheckBox(QStringLiteral("Whole word"));
    filter_box = new QCheckBox(QStringLiteral("Filter"));
    previous_button = new QPushButton(QStringLiteral("Previous"));
    next_button = new QPushButton(QStringLiteral("Next"));
    close_button = new QPushButton(QStringLiteral("Close"));
    status_label = new QLabel();
    for (QWidget* w :
         std::initializer_list<QWidget*>{find_edit, case_box, word_box, filter_box, previous_button,
                                         next_button, status_label, close_button}) {
        layout->addWidget(w);
    }
    // A child widget that is not hidden explicitly would appear together with the tree.
    hide();

    connect(next_button, &QPushButton::clicked, this, [this] { find_next(false); });
    connect(previous_button, &QPushButton::clicked, this, [this] { find_next(true); });
    connect(close_button, &QPushButton::clicked, this, &TreeFindBar::close_bar);
    connect(find_edit, &QLineEdit::returnPressed, this, [this] { find_next(false); });
    for (QCheckBox* box : {case_box, word_box, filter_box}) {
        connect(box, &QCheckBox::toggled, this, &TreeFindBar::update_filter);
    }
    connect(find_edit, &QLineEdit::textChanged, this, [this] {
        if (filter_box->isChecked()) {
            update_filter();
        }
    });
    // F3 and Shift+F3 in the tree and in the bar.
    auto* next_key =
        new QShortcut(QKeySequence(Qt::Key_F3), tree, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    // The shortcut belongs to the tree, so F3 searches for the last text even while the bar is
    // hidden; the bar, a child of the tree, is covered by the same shortcut context.
    connect(next_key, &QShortcut::activated, this, [this] { find_next(false); });
    auto* previous_key = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), tree, nullptr, nullptr,
                                       Qt::WidgetWithChildrenShortcut);
    connect(previous_key, &QShortcut::activated, this, [this] { find_next(true); });
    find_edit->installEventFilter(this);
    tree->installEventFilter(this);
}

FindOptions TreeFindBar::options() const {
    return {case_box->isChecked(), word_box->isChecked()};
}

void TreeFindBar::place() {
    adjustSize();
    // Never wider than the tree. A tree of 600 pixels and a hint of 500 put the left edge at 98,
    // two pixels being kept free on the right.
    const int width = std::min(sizeHint().width(), tree_->width());
    move(tree_->width() - width - 2, 2);
    resize(width, sizeHint().height());
}

void TreeFindBar::open() {
    // Resizes of the tree are not followed while the bar is hidden, so its position may be out of
    // date.
    place();
    show();
    raise();
    find_edit->setFocus();
    find_edit->selectAll();
}

void TreeFindBar::close_bar() {
    if (filtered_) {
        show_all_items();
    }
    hide();
    tree_->setFocus();
}

bool TreeFindBar::find_next(bool backward) {
    const QString needle = find_edit->text();
    if (needle.isEmpty()) {
        status_label->clear();
        return false;
    }
    QTreeWidgetItem* from = tree_->currentItem();
    QTreeWidgetItem* found = morvane::tree::find_item(tree_, from, needle, options(), backward, filtered_);
    if (found == nullptr && from != nullptr && !from->isHidden() &&
        (morvane::tree::text_matches(from->text(0), needle, options()) ||
         morvane::tree::text_matches(from->text(1), needle, options()))) {
        found = from;  // the only match is the current item
    }
    if (found == nullptr) {
        status_label->setText(QStringLiteral("No matches"));
        return false;
    }
    status_label->clear();
    // Starts at the parent: the ancestors must be open for the match to be seen, while the match
    // itself keeps its state.
    for (QTreeWidgetItem* p = found->parent(); p != nullptr; p = p->parent()) {
        p->setExpanded(true);
    }
    tree_->clearSelection();
    tree_->setCurrentItem(found, 0, QItemSelectionModel::ClearAndSelect);
    tree_->scrollToItem(found);
    return true;
}

void TreeFindBar::show_all_items() {
    tree_->setUpdatesEnabled(false);
    morvane::tree::show_below(tree_->invisibleRootItem());
    tree_->setUpdatesEnabled(true);
    filtered_ = false;
}

void TreeFindBar::update_filter() {
    const QString needle = find_edit->text();
    // While filtered_ is unset the filter has hidden nothing, so the walk over the tree is spared.
    if (!filter_box->isChecked() || needle.isEmpty()) {
        if (filtered_) {
            show_all_items();
        }
        return;
    }
    tree_->setUpdatesEnabled(false);
    const bool any = morvane::tree::filter_below(tree_->invisibleRootItem(), needle, options());
    tree_->setUpdatesEnabled(true);
    filtered_ = true;
    status_label->setText(any ? QString() : QStringLiteral("No matches"));
}

bool TreeFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    if (watched == find_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close_bar();
            return true;
        }
        // Taken here, before the line edit can emit returnPressed, which searches forward. Return
        // without Shift passes through and takes that way.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ShiftModifier)) {
            find_next(true);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace morvane
