// The list of schema errors below the views: one row per error with its message and the location of
// the value (a JSON Pointer). Selecting a row asks for that value to be selected in the views.
#pragma once

#include "validation/validation_runner.h"

#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

namespace morvane {

class SchemaErrorsPanel : public QWidget {
    Q_OBJECT

public:
    explicit SchemaErrorsPanel(QWidget* parent = nullptr);

    void show_issues(const QList<SchemaIssue>& issues);
    // A schema that cannot be used: the reason instead of the list.
    void show_schema_problem(const QString& text);
    void clear();

    int issue_count() const { return count_; }
    // For the status area: "3 schema errors", "1 schema error", "No schema errors".
    QString status_text() const;

    QTreeWidget* list() const { return list_; }
    QLabel* summary() const { return summary_; }

signals:
    void issue_selected(const QString& pointer);

private:
    QLabel* summary_;
    QTreeWidget* list_;
    int count_ = 0;
};

}  // namespace morvane
