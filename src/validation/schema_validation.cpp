/*
 * Validates the open document again after edits and shows the outcome in a panel, a status label
 * and marks in the views. A change raises revision_ and restarts a timer; when the timer ends, a
 * request stamped with that revision goes to the runner, whose finished signal brings the outcome
 * back. An outcome with another revision is dropped, and shown_revision_ tells whether what is on
 * show still fits the document. Opening and closing a document switches this cycle on and off.
 */
#include "validation/schema_validation.h"

#include "editor/code_editor.h"
#include "tree/tree_mapping.h"
#include "ui/document_host.h"
#include "validation/json_locations.h"
#include "validation/schema_choice.h"
#include "validation/schema_errors_panel.h"
#include "validation/tree_error_marks.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

#include <memory>

namespace morvane {

namespace {

// Pauses after a change before validating: short for small texts, longer for large ones, where a
// validation takes a while and typing should go on undisturbed.
constexpr int kPauseMs = 250;
constexpr int kLongPauseMs = 600;
// In characters: 1,048,576.
constexpr qsizetype kLargeText = 1 << 20;
// Whether "format" asserts the common formats in the editor's validation (the Schema menu's
// "Check Formats"); off, as the drafts have it, "format" only annotates.
constexpr const char* kAssertFormatsKey = "schema/assert_formats";

}  // namespace

SchemaValidation::SchemaValidation(DocumentHost& host, QSettings& settings, const TreeMapping& mapping,
                                   SchemaViews views, std::function<QString()> document_path, QObject* parent)
    : QObject(parent),
      host_(host),
      settings_(settings),
      mapping_(mapping),
      views_(views),
      document_path_(std::move(document_path)) {
    // The panel and the status label are created without a parent. Placing them in a window hands
    // them over to it; until then they belong to this object.
    panel_ = new SchemaErrorsPanel();
    panel_->setMaximumHeight(180);
    panel_->hide();
    status_ = new QLabel();
    status_->setObjectName(QStringLiteral("schemaStatus"));
    tree_marks_ = new TreeErrorMarks(views_.tree);
    split_tree_marks_ = new TreeErrorMarks(views_.split_tree);
    // Each start() begins the pause anew, so a burst of edits leads to one validation after the
    // last of them.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SchemaValidation::start_validation);
    connect(&runner_, &ValidationRunner::finished, this, &SchemaValidation::show_outcome);
    connect(panel_, &SchemaErrorsPanel::issue_selected, this, &SchemaValidation::select_issue);

    // Every change of a view's content counts; which view is read is decided when the pause ends,
    // since a view switch fills the new view before it becomes the current one.
    for (CodeEditor* editor : {views_.text_editor, views_.split_text}) {
        connect(editor, &QPlainTextEdit::textChanged, this, &SchemaValidation::document_changed);
    }
    for (QTreeWidget* tree : {views_.tree, views_.split_tree}) {
        // The model's signals are used because together they report edits, insertions, removals,
        // moves and resets, whichever code made them.
        QAbstractItemModel* model = tree->model();
        connect(model, &QAbstractItemModel::dataChanged, this, &SchemaValidation::document_changed);
        connect(model, &QAbstractItemModel::rowsInserted, this, &SchemaValidation::document_changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &SchemaValidation::document_changed);
        connect(model, &QAbstractItemModel::rowsMoved, this, &SchemaValidation::document_changed);
        connect(model, &QAbstractItemModel::modelReset, this, &SchemaValidation::document_changed);
    }
}

// Deletes only widgets that have no parent at this point; the others are left to their parent.
SchemaValidation::~SchemaValidation() {
    if (panel_ && panel_->parent() == nullptr) {
        delete panel_.data();
    }
    if (status_ && status_->parent() == nullptr) {
        delete status_.data();
    }
}

QMenu* SchemaValidation::make_menu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("Schema"), parent);
    QAction* choose = menu->addAction(QStringLiteral("Choose Schema\u2026"));
    connect(choose, &QAction::triggered, this, &SchemaValidation::choose_schema);
    QAction* clear = menu->addAction(QStringLiteral("Clear Schema"));
    connect(clear, &QAction::triggered, this, &SchemaValidation::clear_schema);
    menu->addSeparator();
    QAction* formats = menu->addAction(QStringLiteral("Check Formats"));
    formats->setObjectName(QStringLiteral("check_formats_action"));
    formats->setCheckable(true);
    // Set before toggled is connected, so restoring the saved state neither writes the setting nor
    // starts a validation.
    formats->setChecked(settings_.value(kAssertFormatsKey, false).toBool());
    connect(formats, &QAction::toggled, this, [this](bool on) {
        settings_.setValue(kAssertFormatsKey, on);
        document_changed();
        // Replaces the pause that document_changed() has just started, so the order matters. With
        // no document open the timer still fires, but start_validation() returns at once.
        timer_.start(0);
    });
    // Worked out each time the menu opens, since the document and its schema may have changed in
    // between. A schema that only "$schema" names is not a choice, so it does not enable the clear
    // action.
    connect(menu, &QMenu::aboutToShow, this, [this, choose, clear] {
        choose->setEnabled(open_);
        clear->setEnabled(open_ && !chosen_schema().isEmpty());
    });
    return menu;
}

// Only the user's own choice. A document without a path has no key in the settings, so its choice
// is held in memory.
QString SchemaValidation::chosen_schema() const {
    const QString path = document_path_();
    return path.isEmpty() ? unsaved_choice_ : SchemaChoice(settings_).chosen_for(path);
}

void SchemaValidation::choose_schema() {
    if (!open_) {
        return;
    }
    const QString current = chosen_schema();
    const QString document = document_path_();
    // The dialog starts beside the current schema, else beside the document, else in its default
    // folder.
    const QString folder = !current.isEmpty()    ? QFileInfo(current).absolutePath()
                           : !document.isEmpty() ? QFileInfo(document).absolutePath()
                                                 : QString();
    const QString path =
        QFileDialog::getOpenFileName(host_.dialog_parent(), QStringLiteral("Choose Schema"), folder,
                                     QStringLiteral("JSON Schema (*.json);;All files (*.*)"));
    // The path is empty when the dialog was cancelled; the earlier choice then stays.
    if (!path.isEmpty()) {
        use_schema_file(path);
    }
}

void SchemaValidation::use_schema_file(const QString& path) {
    const QString document = document_path_();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (document.isEmpty()) {
        unsaved_choice_ = absolute;
    } else {
        SchemaChoice(settings_).choose(document, absolute);
    }
    document_changed();
    timer_.start(0);  // a choice is answered at once
}

void SchemaValidation::clear_schema() {
    const QString document = document_path_();
    // Cleared even when the document has a path: a choice made before its first save may still be
    // waiting for start_validation() to store it under that path.
    unsaved_choice_.clear();
    if (!document.isEmpty()) {
        SchemaChoice(settings_).clear(document);
    }
    document_changed();
    timer_.start(0);
}

void SchemaValidation::set_document_open(bool open) {
    open_ = open && panel_;
    if (open) {
        document_changed();
        return;
    }
    timer_.stop();
    runner_.cancel();
    // Closing counts as a change, so an outcome still on its way no longer matches. Making both
    // numbers equal marks the emptied panel as up to date.
    ++revision_;
    shown_revision_ = revision_;
    take_marks_away();
    issues_.clear();
    panel_->clear();
    applied_schema_.clear();
    set_active(false);
}

void SchemaValidation::document_changed() {
    if (!open_ || !panel_) {
        return;  // no document, or the window is going
    }
    ++revision_;
    runner_.cancel();  // a validation of the text before this change stops: it would be dropped
    // True only for the first change after an outcome. With revision 4 shown, the change to 5
    // takes the marks away; at 6 they are already gone, and the work is not repeated for every
    // keystroke.
    if (shown_revision_ + 1 == revision_) {
        // What is shown was for the document before this change: no mark stays on a text it was
        // not found in, and no error can be picked until the new outcome is in.
        take_marks_away();
        panel_->list()->setEnabled(false);
    }
    const CodeEditor* editor = editor_in_view();
    // Only a text editor is measured; in the tree and diagram views the pause is always the short
    // one.
    const bool large = editor != nullptr && editor->document()->characterCount() > kLargeText;
    timer_.start(large ? kLongPauseMs : kPauseMs);
}

void SchemaValidation::start_validation() {
    if (!open_) {
        return;
    }
    ValidationRequest request;
    // show_outcome() compares this stamp with the revision at the time the result arrives.
    request.revision = revision_;
    request.document_path = document_path_();
    // A schema chosen before the document had a path stays with the path it is saved under; a new
    // document starts without one.
    if (request.document_path != last_path_) {
        if (last_path_.isEmpty() && !unsaved_choice_.isEmpty() && !request.document_path.isEmpty()) {
            SchemaChoice(settings_).choose(request.document_path, unsaved_choice_);
        }
        unsaved_choice_.clear();
        last_path_ = request.document_path;
    }
    // Has to come after the block above: once the document has a path, the choice is read from the
    // settings, where that block may just have stored it.
    request.schema_path = chosen_schema();
    request.assert_formats = settings_.value(kAssertFormatsKey, false).toBool();
    // The views with an editor send their text, the other two a value built from the tree or the
    // document. Exactly one of the two fields is filled.
    switch (host_.view()) {
        case ViewKind::Split:
            request.text = views_.split_text->document_text();
            break;
        case ViewKind::Text:
            request.text = views_.text_editor->document_text();
            break;
        case ViewKind::Tree:
            request.value = std::make_shared<const morvane::json::Value>(mapping_.read(views_.tree));
            break;
        case ViewKind::Diagram:
            request.value = std::make_shared<const morvane::json::Value>(host_.document());
            break;
    }
    runner_.request(std::move(request));
}

void SchemaValidation::show_outcome(const ValidationOutcome& outcome) {
    if (outcome.revision != revision_ || !open_ || !panel_ || !status_) {
        return;  // for a document that has changed since (or the window is going)
    }
    // From here on select_issue() accepts picks again, and the next change will find marks to take
    // away.
    shown_revision_ = outcome.revision;
    panel_->list()->setEnabled(true);
    applied_schema_ = outcome.state == ValidationOutcome::State::NoSchema ? QString() : outcome.schema_path;
    issues_.clear();
    // Done for every state, since only a checked document gets new marks below.
    take_marks_away();
    switch (outcome.state) {
        case ValidationOutcome::State::NoSchema:
            panel_->clear();
            set_active(false);
            break;
        case ValidationOutcome::State::Unreadable:
            // The editor shows why; the schema's verdict waits for a text that reads.
            panel_->show_schema_problem(tr("the document does not read as JSON"));
            status_->setText(tr("Schema: the document does not read as JSON"));
            break;
        case ValidationOutcome::State::SchemaProblem:
            panel_->show_schema_problem(outcome.problem);
            status_->setText(tr("Schema cannot be used"));
            status_->setToolTip(outcome.problem);
            set_active(true);
            break;
        case ValidationOutcome::State::Checked: {
            // Kept because a row hands back only its pointer; select_issue() finds the text range
            // here.
            issues_ = outcome.issues;
            panel_->show_issues(issues_);
            status_->setText(panel_->status_text());
            status_->setToolTip(outcome.schema_path);
            set_active(true);
            // Several errors at one value become a single mark.
            QSet<QString> pointers;
            for (const SchemaIssue& issue : issues_) {
                pointers.insert(issue.pointer);
            }
            if (QTreeWidget* tree = tree_in_view()) {
                marks_of(tree)->set_pointers(pointers);
            }
            if (CodeEditor* editor = editor_in_view()) {
                QSet<int> lines;
                const QTextDocument* text = editor->document();
                for (const SchemaIssue& issue : issues_) {
                    // A negative start means that the issue has no range in the text, so there is
                    // no line to mark.
                    if (issue.text_start >= 0) {
                        // Block numbers count from 0 and line numbers from 1. A value that spans
                        // several lines is marked only on the line where it starts.
                        lines.insert(text->findBlock(static_cast<int>(issue.text_start)).blockNumber() + 1);
                    }
                }
                editor->line_number_area->set_marked_lines(lines);
            }
            break;
        }
    }
    emit outcome_shown();
}

// Clears both trees and both editors, not just those in view, because the view may have been
// switched since the marks were set.
void SchemaValidation::take_marks_away() {
    tree_marks_->set_pointers({});
    split_tree_marks_->set_pointers({});
    views_.text_editor->line_number_area->set_marked_lines({});
    views_.split_text->line_number_area->set_marked_lines({});
}

// The panel follows every call, but active_changed is emitted only when the state really flips, so
// repeated outcomes of the same kind do not signal again.
void SchemaValidation::set_active(bool active) {
    panel_->setVisible(active);
    if (!active) {
        status_->clear();
    }
    if (active != active_) {
        active_ = active;
        emit active_changed(active);
    }
}

void SchemaValidation::select_issue(const QString& pointer) {
    if (shown_revision_ != revision_ || timer_.isActive()) {
        return;  // the list is for an older text
    }
    const SchemaIssue* issue = nullptr;
    // Rows for several errors at one value carry the same pointer. They lead to the same place, so
    // the first match will do.
    for (const SchemaIssue& candidate : issues_) {
        if (candidate.pointer == pointer) {
            issue = &candidate;
            break;
        }
    }
    if (issue == nullptr) {
        return;
    }
    if (QTreeWidget* tree = tree_in_view()) {
        if (QTreeWidgetItem* item = morvane::validation::item_at_pointer(tree, pointer)) {
            // Opens every ancestor so that the item can be seen; the item itself stays as it was.
            for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) {
                up->setExpanded(true);
            }
            tree->setCurrentItem(item);
            tree->scrollToItem(item);
        } else {
            // Happens, for example, for an error on a whole object or array document, which has no
            // item of its own. An old selection would point at the wrong value.
            tree->clearSelection();
        }
    }
    CodeEditor* editor = editor_in_view();
    if (editor != nullptr && issue->text_start >= 0) {
        QTextCursor cursor(editor->document());
        // The first call sets the anchor and the second moves only the cursor, which selects the
        // range without its end: 6 and 8 select two characters.
        cursor.setPosition(static_cast<int>(issue->text_start));
        cursor.setPosition(static_cast<int>(issue->text_end), QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        editor->centerCursor();
    }
}

// Null in the tree and diagram views, which callers must check for.
CodeEditor* SchemaValidation::editor_in_view() const {
    switch (host_.view()) {
        case ViewKind::Split:
            return views_.split_text;
        case ViewKind::Text:
            return views_.text_editor;
        default:
            return nullptr;
    }
}

// Null in the text and diagram views. The diagram view has neither a tree nor an editor, so its
// errors appear only in the panel and the status label.
QTreeWidget* SchemaValidation::tree_in_view() const {
    switch (host_.view()) {
        case ViewKind::Split:
            return views_.split_tree;
        case ViewKind::Tree:
            return views_.tree;
        default:
            return nullptr;
    }
}

// Null for a tree that is neither of the two. Trees from tree_in_view() always have marks, so the
// result is used there without a check.
TreeErrorMarks* SchemaValidation::marks_of(const QTreeWidget* tree) const {
    return tree == views_.tree ? tree_marks_ : tree == views_.split_tree ? split_tree_marks_ : nullptr;
}

}  // namespace morvane
