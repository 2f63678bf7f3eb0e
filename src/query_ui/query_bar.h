// The query bar: a JSONPath query over the document, its matches listed by normalized path and
// value, a match selected in the view's tree and in its code, and every match selected in the
// tree at once. The query runs on a worker thread over a snapshot of the document; the results
// follow the document's edits (a change clears them at once, the query runs again shortly after),
// so that they never stand for an older text than the one shown.
#pragma once

#include "json/value.h"
#include "query_ui/text_locator.h"

#include <QDockWidget>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace morvane {

class CodeEditor;
class DocumentHost;
class TreeMapping;

namespace query_ui {

// One match: where it is, as the query's normalized path and as positions in the document.
struct QueryMatch {
    QString path;                        // e.g. $['store']['book'][0]
    QString value;                       // the value's compact text, cut when long
    std::vector<LocationStep> location;  // keys and indexes from the root
    std::vector<qsizetype> positions;    // member or element positions from the root
};

struct QueryOutcome {
    quint64 generation = 0;
    QString error;  // the query or the document could not be used: why (no matches then)
    std::vector<QueryMatch> matches;
    // The document read from a code editor's text, kept for the next query over the same text.
    std::shared_ptr<const json::Value> read;
};

class QueryBar : public QDockWidget {
    Q_OBJECT
public:
    // Rows shown at most in the list of results ("Select all matches" takes all of them).
    static constexpr int kShownRows = 5000;
    // Quiet time after the last change before the query runs again.
    static constexpr int kDelayMs = 250;

    // `mapping` reads the tree view's tree, which is ahead of the document value while the user
    // edits items in place.
    QueryBar(DocumentHost& host, const TreeMapping& mapping, QWidget* parent = nullptr);
    ~QueryBar() override;

    // Changes of these widgets are changes of the document the results must follow.
    void watch(CodeEditor* editor);
    void watch(QTreeWidget* tree);
    void watch(QStackedWidget* pages);

    // Shows the bar and puts the focus in its query field.
    void open();
    // The document changed: the results go at once and the query runs again after a quiet spell.
    void document_changed();
    // Runs the query now (also when the field's Return is pressed).
    void run_query();

    // Selects match `row` in the view's tree and code; false when neither could show it.
    bool select_match(int row);
    // Selects every match in the view's tree; the number of items selected.
    int select_all_matches();

    QLineEdit* query_field() const { return field_; }
    QTreeWidget* results() const { return results_; }
    QLabel* status() const { return status_; }
    QPushButton* select_all_button() const { return select_all_; }
    // True while a query is on its way (or waits for its quiet spell).
    bool busy() const { return pending_ || timer_.isActive(); }
    std::size_t match_count() const { return outcome_.matches.size(); }

signals:
    // A new set of results (or an error) is shown.
    void results_shown();

private:
    void clear_results(const QString& status);
    void show_outcome(QueryOutcome outcome);
    void update_select_all();

    DocumentHost& host_;
    const TreeMapping& mapping_;
    QLineEdit* field_ = nullptr;
    QPushButton* select_all_ = nullptr;
    QLabel* status_ = nullptr;
    QTreeWidget* results_ = nullptr;
    QTimer timer_;
    QThreadPool pool_;
    quint64 generation_ = 0;
    bool pending_ = false;
    QueryOutcome outcome_;
    // The document as last read for a query, while it stays the same: the text it was read from (or
    // the tree it was read from, until the tree changes). Queries typed one after another over an
    // unchanged document read it once.
    std::shared_ptr<const json::Value> cached_value_;
    const QObject* cached_source_ = nullptr;
    QString cached_text_;
};

}  // namespace query_ui

}  // namespace morvane
