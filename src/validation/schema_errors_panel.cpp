/*
 * Lists schema issues in two columns under a summary line and passes on the pointer of the row
 * that becomes current. Each method that changes the content replaces all of it with the list's
 * signals blocked, so refilling never looks like a selection. count_ must be set before
 * status_text() is called, since the text is built from it.
 */
#include "validation/schema_errors_panel.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace morvane {

namespace {
// Keeps the real pointer with the row. The visible text cannot serve, because an empty pointer is
// shown as "(document)".
constexpr int kPointerRole = Qt::UserRole + 1;
}

SchemaErrorsPanel::SchemaErrorsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("schemaErrorsPanel");
    summary_ = new QLabel(this);
    summary_->setObjectName("schemaErrorsSummary");
    list_ = new QTreeWidget(this);
    list_->setObjectName("schemaErrorsList");
    list_->setColumnCount(2);
    list_->setHeaderLabels({tr("Message"), tr("Location")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(summary_);
    layout->addWidget(list_);
    // The item is null when the list loses its current row. Clicking the row that is already
    // current emits nothing, as the current item does not change.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) {
            emit issue_selected(item->data(0, kPointerRole).toString());
        }
    });
    clear();
}

void SchemaErrorsPanel::show_issues(const QList<SchemaIssue>& issues) {
    // Clearing or filling can change the current item; unblocked, that would emit issue_selected
    // and move the selection in the views.
    QSignalBlocker blocker(list_);
    list_->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(issues.size());
    for (const auto& issue : issues) {
        auto* row =
            new QTreeWidgetItem({issue.message, issue.pointer.isEmpty() ? tr("(document)") : issue.pointer});
        row->setData(0, kPointerRole, issue.pointer);
        row->setToolTip(0, issue.message);
        row->setToolTip(1, issue.schema_location);
        rows.push_back(row);
    }
    // The rows are added in one call rather than one by one; from here the list owns them.
    list_->addTopLevelItems(rows);
    count_ = static_cast<int>(issues.size());
    summary_->setText(status_text());
}

void SchemaErrorsPanel::show_schema_problem(const QString& text) {
    QSignalBlocker blocker(list_);
    list_->clear();
    // issue_count() is 0 here as well, so the count alone does not tell an unusable schema from a
    // document without errors.
    count_ = 0;
    summary_->setText(tr("The schema cannot be used: %1").arg(text));
}

void SchemaErrorsPanel::clear() {
    QSignalBlocker blocker(list_);
    list_->clear();
    count_ = 0;
    summary_->setText(status_text());
}

QString SchemaErrorsPanel::status_text() const {
    if (count_ == 0) {
        return tr("No schema errors");
    }
    return count_ == 1 ? tr("1 schema error") : tr("%1 schema errors").arg(count_);
}

}  // namespace morvane
