/*
 * Takes a JSONPath query from the bar's field to a list of matches and on to selections in the
 * tree or code view. The query is parsed on the GUI thread, which also picks what to search: the
 * code editor's text, a value read from the tree, or a copy of the host's document. A single
 * worker thread reads the text if need be, runs the query and turns matches into plain strings and
 * positions, which a queued call brings back. The generation counter ties it together: clearing
 * the results raises it, and an outcome carrying an older number is dropped.
 */
#include "query_ui/query_bar.h"

#include "editor/code_editor.h"
#include "json/reader.h"
#include "json/writer.h"
#include "query/jsonpath.h"
#include "tree/tree_mapping.h"
#include "ui/busy_cursor.h"
#include "ui/document_host.h"
#include "ui/json_text.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <variant>

namespace morvane {

namespace query_ui {

namespace {

// Counted in UTF-8 bytes of the written text. It is tested between pieces, so the text may
// overshoot it.
constexpr std::size_t kPreviewBytes = 200;

// The compact text of `value`, written only as far as a preview needs.
void write_preview(std::string& out, const json::Value& value) {
    // Stopping here can leave brackets unclosed; that is fine because text over the limit gets an
    // ellipsis in preview_of.
    if (out.size() > kPreviewBytes) {
        return;
    }
    switch (value.kind()) {
        case json::Value::Kind::String: {
            const auto text = value.as_string();
            const std::string_view whole(text.data(), text.size());
            // Only the head of a long string is escaped and written. The 204 bytes kept, plus the
            // quotes, still pass the limit of 200, so preview_of can tell that the string was cut.
            json::write_to(out, json::Value(whole.substr(0, kPreviewBytes + 4)), {json::Layout::Compact});
            return;
        }
        case json::Value::Kind::Array: {
            out += '[';
            bool first = true;
            for (const json::Value& item : value.as_array()) {
                // The recursive call would return at once by itself, but without this test a huge
                // array would still add a comma for each remaining item.
                if (out.size() > kPreviewBytes) {
                    return;
                }
                if (!first) {
                    out += ',';
                }
                first = false;
                write_preview(out, item);
            }
            out += ']';
            return;
        }
        case json::Value::Kind::Object: {
            out += '{';
            bool first = true;
            for (const json::Member& member : value.as_object()) {
                if (out.size() > kPreviewBytes) {
                    return;
                }
                if (!first) {
                    out += ',';
                }
                first = false;
                // Keys are written whole, unlike string values, so one long key can run well past
                // the limit before the next test.
                json::write_to(out, json::Value(std::string_view(member.key)), {json::Layout::Compact});
                out += ':';
                write_preview(out, member.value);
            }
            out += '}';
            return;
        }
        default:
            json::write_to(out, value, {json::Layout::Compact});
    }
}

// A string of 1000 ASCII letters is written as 204 letters and two quotes, 206 bytes, then cut to
// the opening quote and 199 letters, and gets an ellipsis. The limit is tested in bytes but the
// cut counts UTF-16 units, so a preview in another script may end after fewer characters.
QString preview_of(const json::Value& value) {
    std::string out;
    write_preview(out, value);
    QString text = ui::to_qstring(out);
    if (out.size() > kPreviewBytes) {
        text.truncate(static_cast<qsizetype>(kPreviewBytes));
        text += QChar(0x2026);
    }
    return text;
}

// The query over the document, off the GUI thread. Exactly one of `text` (a code editor's text)
// and `snapshot` (a copy of the document value) is given.
QueryOutcome evaluate(quint64 generation, const query::JsonPath& path, const QString* text,
                      const json::Value* snapshot) {
    // Works on its arguments alone and reads nothing of the bar, so the GUI thread can go on
    // changing its own state meanwhile.
    QueryOutcome outcome;
    outcome.generation = generation;
    if (text != nullptr) {
        json::ParseResult parsed = json::parse(ui::to_utf8(ui::trimmed(*text)));
        if (!parsed.ok()) {
            outcome.error = QStringLiteral("The document does not read as JSON: %1")
                                .arg(QString::fromStdString(parsed.error.message()));
            return outcome;
        }
        // The matches point into this value, so it has to live through the loop below; the outcome
        // owns it and later hands it to the bar's cache.
        outcome.read = std::make_shared<const json::Value>(std::move(*parsed.value));
        snapshot = outcome.read.get();
    }
    const json::Value& root = *snapshot;
    const std::vector<query::Match> matches = path.select(root);
    outcome.matches.reserve(matches.size());
    for (const query::Match& match : matches) {
        QueryMatch row;
        row.path = ui::to_qstring(query::normalized_path(match.path));
        row.value = preview_of(*match.value);
        row.location.reserve(match.path.size());
        row.positions.reserve(match.path.size());
        // Walks down the value beside the path, because a tree item is found by its rank among its
        // siblings, not by key. With "store" as the root's second member and "book" as the first
        // member of that, $['store']['book'][0] gets the positions 1, 0, 0.
        const json::Value* at = &root;
        for (const query::PathStep& step : match.path) {
            if (step.is_index) {
                row.location.push_back({QString(), static_cast<qsizetype>(step.index), true});
                row.positions.push_back(static_cast<qsizetype>(step.index));
                at = at != nullptr && at->is_array() && step.index < at->as_array().size()
                         ? &at->as_array()[step.index]
                         : nullptr;
            } else {
                row.location.push_back({ui::to_qstring(step.name), 0, false});
                if (at != nullptr && at->is_object()) {
                    row.positions.push_back(static_cast<qsizetype>(at->as_object().position_of(step.name)));
                    at = at->as_object().find(step.name);
                } else {
                    // A position of -1 makes tree_index give up, so the match stays in the list
                    // but selects nothing in the tree.
                    row.positions.push_back(-1);
                    at = nullptr;
                }
            }
        }
        outcome.matches.push_back(std::move(row));
    }
    return outcome;
}

// The model index of the tree item at `positions` (member or element positions from the root);
// invalid when the tree has no such item. A document whose root is a scalar shows it as the one
// top-level item.
QModelIndex tree_index(QTreeWidget* tree, const std::vector<qsizetype>& positions) {
    QAbstractItemModel* model = tree->model();
    QModelIndex index;
    if (positions.empty()) {
        if (tree->topLevelItemCount() == 1 &&
            tree->topLevelItem(0)->data(0, morvane::tree::kRootScalarRole).toBool()) {
            return model->index(0, 0);
        }
        return {};
    }
    for (qsizetype position : positions) {
        // Positions come from a snapshot, so each is checked against the rows really there. The
        // invalid index the loop starts from stands for the invisible root, whose rows are the
        // top-level items.
        if (position < 0 || position >= model->rowCount(index)) {
            return {};
        }
        index = model->index(static_cast<int>(position), 0, index);
    }
    return index;
}

}  // namespace

QueryBar::QueryBar(DocumentHost& host, const TreeMapping& mapping, QWidget* parent)
    : QDockWidget(QStringLiteral("Query"), parent), host_(host), mapping_(mapping) {
    // QMainWindow stores and restores dock layouts by object name, so a layout saved under one
    // name does not apply to a dock with another.
    setObjectName(QStringLiteral("query_bar"));
    setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout();
    field_ = new QLineEdit(body);
    field_->setObjectName(QStringLiteral("query_field"));
    field_->setPlaceholderText(QStringLiteral("JSONPath query, e.g. $.store.book[?@.price < 10].title"));
    field_->setClearButtonEnabled(true);
    select_all_ = new QPushButton(QStringLiteral("Select all matches"), body);
    select_all_->setObjectName(QStringLiteral("query_select_all"));
    select_all_->setEnabled(false);
    row->addWidget(field_, 1);
    row->addWidget(select_all_);
    layout->addLayout(row);
    status_ = new QLabel(body);
    status_->setObjectName(QStringLiteral("query_status"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);
    results_ = new QTreeWidget(body);
    results_->setObjectName(QStringLiteral("query_results"));
    results_->setHeaderLabels({QStringLiteral("Path"), QStringLiteral("Value")});
    results_->setRootIsDecorated(false);
    results_->setUniformRowHeights(true);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->header()->setStretchLastSection(true);
    results_->setColumnWidth(0, 320);
    layout->addWidget(results_, 1);
    setWidget(body);

    // Starting a running timer begins its interval again, so a burst of changes leads to one
    // query, 250 ms after the last of them.
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, &QueryBar::run_query);
    // With one thread, tasks run one after another in the order they were started, so a large
    // document is never read twice at the same time.
    pool_.setMaxThreadCount(1);
    // Documents nest up to the reader's limit; the query and the preview recurse along them.
    pool_.setStackSize(64u << 20);

    // Clearing comes first so that an outcome of the previous query text, if still on its way, is
    // already out of date when it arrives.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        clear_results(QString());
        timer_.start();
    });
    connect(field_, &QLineEdit::returnPressed, this, &QueryBar::run_query);
    // The current item may also become null, as when the list is emptied. A row's place in the
    // list is its index in outcome_.matches, because show_outcome adds the rows in that order.
    connect(results_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            select_match(results_->indexOfTopLevelItem(item));
        }
    });
    connect(select_all_, &QPushButton::clicked, this, [this] { select_all_matches(); });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        // While the bar is hidden, a change of the document clears the results without starting
        // the timer; this catches up once the bar is seen again.
        if (visible && outcome_.matches.empty() && outcome_.error.isEmpty() && !busy()) {
            run_query();
        }
    });
}

// Queued tasks are dropped and the running one is waited for, because it still uses this object to
// post its outcome. A call already posted is discarded by the QObject destructor.
QueryBar::~QueryBar() {
    ++generation_;
    pool_.clear();
    pool_.waitForDone();
}

void QueryBar::watch(CodeEditor* editor) {
    connect(editor, &QPlainTextEdit::textChanged, this, &QueryBar::document_changed);
}

void QueryBar::watch(QTreeWidget* tree) {
    // The model's signals are used because QTreeWidget has none of its own for rows being
    // inserted, removed or moved.
    QAbstractItemModel* model = tree->model();
    connect(model, &QAbstractItemModel::dataChanged, this, &QueryBar::document_changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, &QueryBar::document_changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &QueryBar::document_changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, &QueryBar::document_changed);
    connect(model, &QAbstractItemModel::modelReset, this, &QueryBar::document_changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, &QueryBar::document_changed);
}

void QueryBar::watch(QStackedWidget* pages) {
    // Another page can mean another view, so the cached value goes and the next query asks the
    // host again which view to read.
    connect(pages, &QStackedWidget::currentChanged, this, &QueryBar::document_changed);
}

void QueryBar::open() {
    show();
    raise();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void QueryBar::document_changed() {
    // The cache is dropped before the early return below, even when there are no results to clear:
    // a value read from a tree is later reused on the strength of the tree's address alone. A
    // query still running holds its own reference, so its snapshot survives this.
    if (cached_value_) {
        // Released on the worker thread, where the next text is read: the memory of a value goes
        // back to the thread that frees it, and the next reading finds it there ready for use.
        pool_.start([value = std::move(cached_value_)]() mutable { value.reset(); });
        cached_value_.reset();
    }
    cached_source_ = nullptr;
    cached_text_.clear();
    // With nothing shown, nothing on its way and no query typed, there is nothing to run again,
    // and the status line stays as it is.
    if (outcome_.matches.empty() && outcome_.error.isEmpty() && !busy() &&
        field_->text().trimmed().isEmpty()) {
        return;
    }
    clear_results(QStringLiteral("The document changed: running the query again…"));
    // A hidden bar does no work; the visibilityChanged handler runs the query when the bar is
    // shown.
    if (isVisible()) {
        timer_.start();
    }
}

void QueryBar::clear_results(const QString& status) {
    ++generation_;  // a result on its way stands for an older document or query
    // The outcome just outdated will never reach show_outcome, so the flag has to be reset here or
    // busy() would stay true.
    pending_ = false;
    // Emptied before the list, so that if the current item changes while rows go away,
    // select_match finds no match for it.
    outcome_ = {};
    results_->clear();
    status_->setText(status);
    // Nothing to select; the host is not asked (this also runs while the window is torn down).
    select_all_->setEnabled(false);
}

void QueryBar::run_query() {
    // Return may be pressed during the quiet spell; without the stop, the same query would run a
    // second time when the timer fires.
    timer_.stop();
    clear_results(QString());
    const QString text = field_->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    // Parsing happens here rather than on the worker, so a malformed query is reported at once and
    // the document is not read for it.
    auto parsed = query::JsonPath::parse(ui::to_utf8(text));
    if (auto* error = std::get_if<query::QueryError>(&parsed)) {
        outcome_.error = QStringLiteral("Invalid query: %1").arg(QString::fromStdString(error->message()));
        status_->setText(outcome_.error);
        emit results_shown();
        return;
    }
    auto path = std::make_shared<query::JsonPath>(std::move(std::get<query::JsonPath>(parsed)));
    // Each branch below sets exactly one of these two, as evaluate requires.
    std::shared_ptr<const QString> document_text;
    std::shared_ptr<const json::Value> snapshot;
    const QObject* source = nullptr;
    if (CodeEditor* editor = host_.view_code_editor()) {
        // The text is what the user sees and edits; the document value may lag behind it.
        source = editor;
        QString text_now = editor->document_text();
        // The cached value is reused only for the same editor with identical text. Otherwise the
        // text goes to the worker, and the value read from it comes back in the outcome to fill
        // the cache.
        if (cached_value_ && cached_source_ == editor && cached_text_ == text_now) {
            snapshot = cached_value_;
        } else {
            document_text = std::make_shared<const QString>(std::move(text_now));
        }
    } else if (QTreeWidget* tree = host_.view_tree()) {
        // The tree view's tree: an item edited in place reaches the document value only later.
        if (!(cached_value_ && cached_source_ == tree)) {
            const BusyCursor busy;
            cached_value_ = std::make_shared<const json::Value>(mapping_.read(tree));
            cached_source_ = tree;
            cached_text_.clear();
        }
        snapshot = cached_value_;
    } else {
        // The worker gets its own copy, as the host's document may change while the query runs. It
        // is not cached, so each query from this branch copies again.
        snapshot = std::make_shared<const json::Value>(host_.document());
    }
    // Taken after clear_results has raised the counter, so it names this run and no earlier one.
    const quint64 generation = generation_;
    pending_ = true;
    status_->setText(QStringLiteral("Running the query…"));
    // The shared pointers keep the query, text and snapshot alive even if the cache is dropped
    // meanwhile. The source is only an address to compare later and is never dereferenced.
    pool_.start([this, generation, path, document_text, snapshot, source] {
        auto outcome =
            std::make_shared<QueryOutcome>(evaluate(generation, *path, document_text.get(), snapshot.get()));
        // The queued call runs on the GUI thread, so the bar's members are touched only there and
        // need no lock.
        QMetaObject::invokeMethod(
            this,
            [this, outcome, source, document_text] {
                // If a run starts as generation 4 and an edit raises the counter to 5, outcome 4
                // ends here, together with any value it read.
                if (outcome->generation != generation_) {
                    return;
                }
                // Set only when evaluate was given text, so document_text is not null here. Moving
                // it out leaves the cache as its holder, which document_changed can then release.
                if (outcome->read) {
                    cached_value_ = std::move(outcome->read);
                    cached_source_ = source;
                    cached_text_ = *document_text;
                }
                show_outcome(std::move(*outcome));
            },
            Qt::QueuedConnection);
    });
}

void QueryBar::show_outcome(QueryOutcome outcome) {
    pending_ = false;
    outcome_ = std::move(outcome);
    results_->clear();
    if (!outcome_.error.isEmpty()) {
        status_->setText(outcome_.error);
    } else {
        QList<QTreeWidgetItem*> rows;
        // Only the list is capped: 12000 matches give 5000 rows and the status "12000 matches (the
        // first 5000 shown)", while outcome_ keeps them all.
        const std::size_t shown = std::min<std::size_t>(outcome_.matches.size(), kShownRows);
        rows.reserve(static_cast<qsizetype>(shown));
        for (std::size_t i = 0; i < shown; ++i) {
            rows.append(new QTreeWidgetItem({outcome_.matches[i].path, outcome_.matches[i].value}));
        }
        results_->addTopLevelItems(rows);
        const QLocale locale = QLocale::c();
        const std::size_t count = outcome_.matches.size();
        QString status = count == 1 ? QStringLiteral("1 match")
                                    : QStringLiteral("%1 matches").arg(static_cast<qulonglong>(count));
        if (count > shown) {
            status += QStringLiteral(" (the first %1 shown)").arg(shown);
        }
        status_->setText(status);
    }
    // Has to come after outcome_ is replaced, since the button's state depends on its matches.
    update_select_all();
    emit results_shown();
}

void QueryBar::update_select_all() {
    select_all_->setEnabled(!outcome_.matches.empty() && host_.view_tree() != nullptr);
}

// Tries the tree and the code view independently, the tree by positions and the code by keys and
// indexes.
bool QueryBar::select_match(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= outcome_.matches.size()) {
        return false;
    }
    const QueryMatch& match = outcome_.matches[static_cast<std::size_t>(row)];
    bool shown = false;
    if (QTreeWidget* tree = host_.view_tree()) {
        const QModelIndex index = tree_index(tree, match.positions);
        if (index.isValid()) {
            tree->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            tree->scrollTo(index);
            shown = true;
        } else {
            // A match without an item, such as an object at the root, must not leave the previous
            // match highlighted.
            tree->clearSelection();
        }
    }
    if (CodeEditor* editor = host_.view_code_editor()) {
        // The text is scanned afresh for each selection, so no offsets have to be kept with the
        // matches.
        if (const auto range = locate_in_text(editor->document_text(), match.location)) {
            QTextCursor cursor(editor->document());
            cursor.setPosition(static_cast<int>(range->start));
            // The first call sets the anchor at the start and this one moves only the caret, which
            // selects the range between them.
            cursor.setPosition(static_cast<int>(range->end), QTextCursor::KeepAnchor);
            editor->setTextCursor(cursor);
            editor->ensureCursorVisible();
            shown = true;
        }
    }
    return shown;
}

int QueryBar::select_all_matches() {
    QTreeWidget* tree = host_.view_tree();
    if (tree == nullptr) {
        return 0;
    }
    // Gathered first and applied in one call, so the tree sees a single selection change however
    // many matches there are.
    QItemSelection selection;
    QModelIndex first;
    for (const QueryMatch& match : outcome_.matches) {
        const QModelIndex index = tree_index(tree, match.positions);
        if (index.isValid()) {
            selection.select(index, index);
            if (!first.isValid()) {
                first = index;
            }
        }
    }
    tree->selectionModel()->select(selection,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (first.isValid()) {
        // NoUpdate moves the current item without touching the selection; the flags used in
        // select_match would reduce it to this one row.
        tree->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        tree->scrollTo(first);
    }
    // Matches with no item in the tree added no range above, so they are not counted.
    int count = 0;
    for (const QItemSelectionRange& range : selection) {
        count += range.height();
    }
    return count;
}

}  // namespace query_ui

}  // namespace morvane
