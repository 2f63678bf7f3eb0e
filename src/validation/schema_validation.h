// Validation of the open document against a JSON Schema, following every change: the Schema menu
// (choose a schema file for the document, remembered per document path, or clear it; a document's
// own "$schema" naming a local file is used when none is chosen), the errors panel below the views,
// the marks in both trees and in the code editors' gutters, and the count for the status area.
//
// A change only restarts a short timer and takes the marks away (they were for the text before the
// change). When the timer runs out, the worker gets the text of the code editor in view (shared
// with it, not copied) or, in the tree view, the reading of the tree; an outcome for anything but
// the latest change is dropped.
#pragma once

#include "validation/schema_errors_panel.h"
#include "validation/validation_runner.h"

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QMenu;
class QSettings;
class QTreeWidget;

namespace morvane {

class CodeEditor;
class DocumentHost;
class TreeErrorMarks;
class TreeMapping;

// The views whose content is validated and marked.
struct SchemaViews {
    QTreeWidget* tree = nullptr;
    QTreeWidget* split_tree = nullptr;
    CodeEditor* text_editor = nullptr;
    CodeEditor* split_text = nullptr;
};

class SchemaValidation : public QObject {
    Q_OBJECT
public:
    // `document_path`: the file of the open document; empty for one never saved.
    SchemaValidation(DocumentHost& host, QSettings& settings, const TreeMapping& mapping, SchemaViews views,
                     std::function<QString()> document_path, QObject* parent = nullptr);
    ~SchemaValidation() override;

    // The Schema menu ("Choose Schema…", "Clear Schema"), owned by `parent`.
    QMenu* make_menu(QWidget* parent);
    // Shown below the views while a schema applies to the document.
    SchemaErrorsPanel* panel() const { return panel_.data(); }
    // For the status area: the number of errors ("3 schema errors").
    QLabel* status_label() const { return status_.data(); }

    // Asks for a schema file and uses it for the document.
    void choose_schema();
    // Uses `path` for the document (remembered for its path); validation follows.
    void use_schema_file(const QString& path);
    // Forgets the schema chosen for the document; its own "$schema" applies again, if any.
    void clear_schema();
    // A document was opened or made (true), or closed (false).
    void set_document_open(bool open);
    // The document changed: validation follows after a short pause.
    void document_changed();

    // The schema applied by the latest outcome; empty when none applies.
    QString schema_path() const { return applied_schema_; }
    // The schema file chosen for the open document (empty: none, its "$schema" decides).
    QString chosen_schema() const;
    // The errors shown, valid for the document as it stands (settled() tells whether it is).
    const QList<SchemaIssue>& issues() const { return issues_; }
    // No change waits for its validation: what is shown is for the document as it stands.
    bool settled() const { return !timer_.isActive() && !runner_.busy() && shown_revision_ == revision_; }
    TreeErrorMarks* marks_of(const QTreeWidget* tree) const;
    // The worker is validating a version of the document.
    bool validating() const { return runner_.busy(); }

signals:
    // A schema now applies to the document (panel and count shown), or no longer does.
    void active_changed(bool active);
    // An outcome for the document as it stands has been shown.
    void outcome_shown();

private:
    void start_validation();
    void show_outcome(const ValidationOutcome& outcome);
    void take_marks_away();
    void set_active(bool active);
    void select_issue(const QString& pointer);
    CodeEditor* editor_in_view() const;
    QTreeWidget* tree_in_view() const;

    DocumentHost& host_;
    QSettings& settings_;
    const TreeMapping& mapping_;
    SchemaViews views_;
    std::function<QString()> document_path_;
    // Placed in the window, which then owns them; ours until then.
    QPointer<SchemaErrorsPanel> panel_;
    QPointer<QLabel> status_;
    TreeErrorMarks* tree_marks_;
    TreeErrorMarks* split_tree_marks_;
    ValidationRunner runner_;
    QTimer timer_;
    bool open_ = false;
    bool active_ = false;
    quint64 revision_ = 0;        // counts the changes
    quint64 shown_revision_ = 0;  // the change the shown outcome is for
    // A schema chosen for a document not saved yet; remembered for its path once it has one.
    QString unsaved_choice_;
    QString last_path_;
    QString applied_schema_;
    QList<SchemaIssue> issues_;
};

}  // namespace morvane
