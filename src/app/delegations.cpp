// The window's named operations that belong to a subsystem: each hands over to it.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalBlocker>
#include <QStatusBar>

#include "app/morvane.h"
#include "diagram/diagram_export.h"
#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "editor/editor_glue.h"
#include "editor/find_replace_dialog.h"
#include "editor/go_to_line.h"
#include "editor/json_syntax_highlighter.h"
#include "files/export_dialog.h"
#include "files/file_commands.h"
#include "files/file_drops.h"
#include "files/recent_files.h"
#include "settings/editor_preferences.h"
#include "settings/reset_settings.h"
#include "settings/settings_dialog.h"
#include "split/split_view_sync.h"
#include "split/tree_overlay.h"
#include "split/undo_history.h"
#include "telemetry/analytics.h"
#include "telemetry/update_checker.h"
#include "tree/path_navigation.h"
#include "tree/tree_clipboard.h"
#include "tree/tree_editing.h"
#include "tree/tree_find_bar.h"
#include "tree/tree_menus.h"
#include "ui/long_work.h"
#include "ui/settings_keys.h"
#include "ui/theme.h"
#include "validation/schema_validation.h"
#include "views/edit_routing.h"
#include "web/web_server_dialog.h"
#include "web/web_server_status.h"

namespace morvane {

// --- document host --------------------------------------------------------------------------------

QTreeWidget* Morvane::view_tree() const {
    return views.tree_of(current_view);
}

// The result can be null, which is why update_data_from_tree() and go_to_path() test it; new
// callers need the same test.
CodeEditor* Morvane::view_code_editor() const {
    return views.code_editor_of(current_view);
}

// --- settings -------------------------------------------------------------------------------------

bool Morvane::get_system_theme() const {
    return current_theme_is_light();
}

// Reads the stored values anew for both code editors, so it can be run again after a change; the
// settings dialog and the reset both get it as a callback.
void Morvane::apply_settings() {
    morvane::settings::apply_editor_preferences(*settings, {text_editor, split_text});
    editor_glue->set_current_line_tint(
        settings->value(settings_keys::highlight_current_line, settings_keys::default_highlight_current_line)
            .toBool());
    // Only a diagram that is the current view needs a repaint. update() schedules the repaint and
    // does not paint here.
    if (current_view == ViewKind::Diagram) {
        diagram_view->viewport()->update();
    }
}

// The window's own state, such as is_fullscreen and the recent files, is changed through
// callbacks, while the widgets are passed as pointers. The callback for full screen only clears
// the flag and does not resize the window.
void Morvane::reset_settings() {
    morvane::settings::ResetTargets targets;
    targets.window = this;
    targets.trees = {tree, split_tree};
    targets.splitter = splitter;
    targets.left_full_screen = [this] { is_fullscreen = false; };
    targets.forget_recent_files = [this] { recent.drop_all(); };
    targets.apply_settings = [this] { apply_settings(); };
    morvane::settings::reset_settings(*settings, targets);
}

void Morvane::show_settings_dialog() {
    SettingsDialog dialog(
        settings, [this] { apply_settings(); }, [this] { reset_settings(); }, is_light_theme, this);
    dialog.exec();
}

void Morvane::show_export_dialog() {
    // The document as the user sees it now: the code of the current view (text that does not read
    // exports nothing), the tree view's tree, or the document itself in the diagram view, whose
    // tree view holds nothing while it is not shown.
    std::optional<morvane::ui::LongWork> busy(std::in_place, QStringLiteral("Reading the document..."));
    morvane::json::Value value = views.read_lenient(current_view, data);
    // Ends the busy notice before the export dialog opens. The optional makes this possible: a
    // plain local would live until the function returns.
    busy.reset();
    ExportDialog::run_command(
        std::move(value), [this] { export_diagram(); }, this, current_filename.value_or(QString()));
}

// The export works on the diagram view, so that view has to be current first. Called from the tree
// view, for example, it switches, and the user stays in the diagram view afterwards.
void Morvane::export_diagram() {
    if (current_view != ViewKind::Diagram) {
        switch_view(ViewKind::Diagram);
        // switch_view() may leave the view as it was. current_view is read again to find out, and
        // in that case nothing is exported.
        if (current_view != ViewKind::Diagram) {
            return;
        }
        diagram_view_action->setChecked(true);
    }
    morvane::diagram::export_diagram(*diagram_view, this);
}

// The dialog is made on the first call and reused afterwards, so the status widget and the
// connection are set up once as well. Later calls only bring it to the front.
void Morvane::show_web_server_dialog() {
    if (web_dialog == nullptr) {
        // The return type is spelled out because the lambda would otherwise return a copy of the
        // document. Both callbacks read the window's members when they are called, so they give
        // the document and file name of that moment.
        web_dialog = new WebServerDialog([this]() -> const morvane::json::Value& { return data; },
                                         [this] { return current_filename; }, this);
        // A running server shows in the status bar, also while its dialog is hidden.
        web_status = new WebServerStatus(web_dialog, statusBar());
        statusBar()->addWidget(web_status, 1);
        // Sets the first state by hand, as the connection below passes on later changes only. From
        // then on the signal shows or hides the whole status bar.
        statusBar()->setVisible(web_dialog->is_serving());
        connect(web_dialog, &WebServerDialog::serving_changed, statusBar(), &QWidget::setVisible);
    }
    web_dialog->show();
    web_dialog->raise();
    web_dialog->activateWindow();
}

void Morvane::check_update() {
    update_checker->check_update(this);
}

void Morvane::send_analytics_event(const std::string& event_name, const morvane::json::Value& params) {
    send_analytics_event_if_enabled(settings, event_name, params);
}

void Morvane::show_find_replace_dialog() {
    // The trees have their own find bar: the tree view's, and the split tree's while it has the focus.
    if (document_shown() && current_view == ViewKind::Tree) {
        tree_find_bar->open();
        return;
    }
    // split_tree is compared on its own because isAncestorOf() does not count a widget as its own
    // ancestor; that call covers the children, such as the viewport or an open cell editor. With
    // the focus in the code pane, the dialog below is used.
    if (document_shown() && current_view == ViewKind::Split &&
        (focusWidget() == split_tree || split_tree->isAncestorOf(focusWidget()))) {
        split_find_bar->open();
        return;
    }
    if (find_replace_dialog == nullptr) {
        // The dialog asks for the editor through the callback instead of being given a pointer, so
        // one dialog can serve the code view and the split view.
        find_replace_dialog = new FindReplaceDialog([this] { return view_code_editor(); },
                                                    [this] { set_modified(true); }, this);
    }
    if (find_replace_dialog->isHidden()) {
        find_replace_dialog->show();
    } else {
        find_replace_dialog->activateWindow();
        find_replace_dialog->raise();
    }
}

// --- tree mapping and colours ---------------------------------------------------------------------

QIcon Morvane::type_icon(const QString& type_name) const {
    return icon_of_type(type_icons, type_name);
}

void Morvane::populate_tree(const morvane::json::Value& value) {
    populate_tree(value, tree);
}

// Each of the window's two trees is filled through the object that manages it; another tree goes
// straight to the mapping. Null means the tree view's tree, but a literal nullptr does not
// compile, since the overload for items fits it equally well.
void Morvane::populate_tree(const morvane::json::Value& value, QTreeWidget* parent) {
    if (parent == nullptr || parent == tree) {
        views.fill_tree(value);
        return;
    }
    if (parent == split_tree) {
        split_sync->rebuild_tree(value);
        return;
    }
    tree_mapping.fill(parent, value);
}

void Morvane::populate_tree(const morvane::json::Value& value, QTreeWidgetItem* parent) {
    if (parent == nullptr) {
        populate_tree(value, tree);
        return;
    }
    tree_mapping.append_children(parent, value);
}

// The item wins when both are given: only the item is read then, and tree_widget is ignored. With
// neither, the tree view's tree is read.
morvane::json::Value Morvane::tree_to_dict(QTreeWidgetItem* item, QTreeWidget* tree_widget) {
    if (item != nullptr) {
        return tree_mapping.read_item(item);
    }
    return tree_mapping.read(tree_widget != nullptr ? tree_widget : tree);
}

// Expects the tree view or the split view: whatever is not the tree view reads split_tree. data is
// replaced first, because the editor's text is made from it.
void Morvane::update_data_from_tree() {
    QTreeWidget* source = current_view == ViewKind::Tree ? tree : split_tree;
    data = tree_mapping.read(source);
    if (CodeEditor* editor = view_code_editor()) {
        editor->setPlainText(json_text_for_editor(data, morvane::json::Layout::Beautified));
    }
}

QList<QList<int>> Morvane::get_expanded_items(QTreeWidget* tree_widget) const {
    return TreeMapping::expanded_paths(tree_widget);
}

void Morvane::restore_expanded_items(QTreeWidget* tree_widget, const QList<QList<int>>& expanded_paths) {
    TreeMapping::restore_expanded(tree_widget, expanded_paths);
}

// Acts on the tree view's tree only; split_tree stays as it is.
void Morvane::expand_all_items() {
    tree->expandAll();
}

bool Morvane::is_color_value(const QString& value) const {
    return colors.is_color_value(value);
}

std::optional<QColor> Morvane::parse_color(const QString& color_value) const {
    return colors.parse_color(color_value);
}

QIcon Morvane::create_color_icon(const QString& color_value) const {
    return colors.create_color_icon(color_value);
}

bool Morvane::is_valid_color(const QString& value) const {
    return ColorRules::is_valid_color(value);
}

QString Morvane::color_notation(const QString& replaced_text, const QColor& picked) const {
    return colors.color_notation(replaced_text, picked);
}

// --- editing in the trees -------------------------------------------------------------------------

void Morvane::handle_tree_click(QTreeWidgetItem* item, int column) {
    tree_editing->handle_tree_click(item, column);
}

void Morvane::edit_item(QTreeWidgetItem* item, int column) {
    tree_editing->edit_item(item, column);
}

void Morvane::handle_tree_double_click(QTreeWidgetItem* item, int column) {
    tree_editing->handle_tree_double_click(item, column);
}

void Morvane::handle_item_changed(QTreeWidgetItem* item, int column) {
    tree_editing->handle_item_changed(item, column);
}

QTreeWidgetItem* Morvane::add_item_dialog(QTreeWidgetItem* parent_item, QTreeWidget* tree_widget) {
    return tree_editing->add_item_dialog(parent_item, tree_widget);
}

bool Morvane::edit_item_dialog(QTreeWidgetItem* item) {
    return tree_editing->edit_item_dialog(item);
}

void Morvane::delete_item(QTreeWidgetItem* item) {
    tree_editing->delete_item(item);
}

void Morvane::force_delete_items(QTreeWidget* tree_widget) {
    tree_editing->force_delete_items(tree_widget);
}

void Morvane::delete_selected_items() {
    if (!document_shown()) {
        return;  // the home page holds no document to edit
    }
    tree_editing->delete_selected_items();
}

void Morvane::add_item_shortcut() {
    if (!document_shown()) {
        return;  // the home page holds no document to edit
    }
    tree_editing->add_item_shortcut();
}

void Morvane::edit_item_shortcut() {
    if (!document_shown()) {
        return;  // the home page holds no document to edit
    }
    tree_editing->edit_item_shortcut();
}

bool Morvane::handleDropEvent(QDropEvent* event, QTreeWidget* tree_widget) {
    return tree_editing->handleDropEvent(event, tree_widget);
}

bool Morvane::isChildOf(const QTreeWidgetItem* child, const QTreeWidgetItem* parent) {
    return TreeEditing::isChildOf(child, parent);
}

bool Morvane::handle_tree_key_press(QKeyEvent* event, QTreeWidget* tree_widget) {
    return tree_editing->handle_tree_key_press(event, tree_widget);
}

void Morvane::show_context_menu(const QPoint& position, QTreeWidget* tree_widget) {
    tree_menus->show_context_menu(position, tree_widget);
}

void Morvane::show_empty_context_menu(const QPoint& position) {
    tree_menus->show_empty_context_menu(position, centralWidget());
}

// --- Edit menu: the code editor of the code view, the tree of the tree view; in the split view the
// code pane for Undo and Redo, and for the others whichever pane has the focus ----------------------

QTreeWidget* Morvane::clipboard_tree() const {
    return edit_routing->clipboard_tree();
}

// The tree comes first: the code editor gets its go-to-line only when clipboard_tree() returns
// null. With neither, nothing happens.
void Morvane::go_to_path() {
    if (!document_shown()) {
        return;
    }
    if (QTreeWidget* t = clipboard_tree()) {
        morvane::tree::go_to_path(t, this);
    } else if (CodeEditor* editor = view_code_editor()) {
        go_to_line(editor, this);
    }
}

void Morvane::undo_action() {
    edit_routing->undo();
}

void Morvane::redo_action() {
    edit_routing->redo();
}

void Morvane::cut_action() {
    edit_routing->cut();
}

void Morvane::copy_action() {
    edit_routing->copy();
}

void Morvane::paste_action() {
    edit_routing->paste();
}

void Morvane::delete_action() {
    edit_routing->remove();
}

// --- code editors ---------------------------------------------------------------------------------

void Morvane::highlight_current_line() {
    editor_glue->highlight_current_line();
}

// A text change that arrives while editor_glue is null is ignored. The two functions around this
// one use editor_glue without a test, so they must not be called before it is set.
void Morvane::on_text_changed() {
    if (editor_glue != nullptr) {
        editor_glue->on_text_changed();
    }
}

void Morvane::refresh_syntax_highlighting() {
    editor_glue->refresh_syntax_highlighting(is_light_theme);
}

// --- split view -----------------------------------------------------------------------------------

void Morvane::update_split_view(bool from_tree) {
    split_sync->update_split_view(from_tree);
}

void Morvane::swap_split_layout() {
    if (current_view == ViewKind::Split) {
        split_sync->swap_layout();
    }
}

void Morvane::enforce_split_limits(int /*pos*/, int /*index*/) {
    split_sync->enforce_limits();
}

void Morvane::rebuild_split_tree(const morvane::json::Value& value) {
    split_sync->rebuild_tree(value);
}

void Morvane::refill_split_tree_keeping_expanded(const morvane::json::Value& value) {
    split_sync->refill_tree_keeping_expanded(value);
}

// --- files ----------------------------------------------------------------------------------------

void Morvane::new_file() {
    file_commands->new_file();
}

void Morvane::open_file() {
    file_commands->open_file();
}

void Morvane::_open_file(const QString& path) {
    file_commands->open_path(path);
}

void Morvane::save_file() {
    file_commands->save_file();
    // No result of save_file() is used; the flag tells how it went. If changes are still unsaved,
    // the saved mark in the undo history is not moved.
    if (!has_unsaved_changes) {
        undo_history->mark_saved();
    }
}

void Morvane::save_file_as() {
    file_commands->save_file_as();
    if (!has_unsaved_changes) {
        undo_history->mark_saved();
    }
}

void Morvane::close_file() {
    file_commands->close_file();
}

void Morvane::revert_file() {
    file_commands->revert_file();
    // Clears instead of marking: the recorded steps belong to text that the revert has replaced,
    // so they no longer fit. If changes are still unsaved, the steps are kept.
    if (!has_unsaved_changes) {
        undo_history->clear();
    }
}

bool Morvane::ask_to_save_changes() {
    return file_commands->ask_to_save_changes();
}

void Morvane::add_recent_file(const QString& path) {
    recent.add(path);
}

void Morvane::update_recent_files_menu() {
    morvane::files::fill_recent_menu(
        recent_menu, recent_files, [this](const QString& path) { open_recent_file(path); },
        [this] { clear_recent_files(); });
}

void Morvane::open_recent_file(const QString& path) {
    file_commands->open_recent_file(path);
}

void Morvane::clear_recent_files() {
    recent.ask_and_clear(this);
}

void Morvane::show_recent_files() {
    morvane::files::show_recent_popup(recent_files_button, recent_files,
                                      [this](const QString& path) { open_recent_file(path); });
}

void Morvane::open_from_url() {
    file_commands->open_from_url(is_light_theme);
}

void Morvane::show_examples_dialog() {
    file_commands->show_examples_dialog(is_light_theme);
}

// --- file drops -----------------------------------------------------------------------------------

void Morvane::dragEnterEvent(QDragEnterEvent* event) {
    file_drops->enter(event);
}

void Morvane::dragMoveEvent(QDragMoveEvent* event) {
    file_drops->move(event);
}

void Morvane::dragLeaveEvent(QDragLeaveEvent* /*event*/) {
    file_drops->leave();
}

// QWidget sends no leave event after a drop, so this call is also the end of the drag for
// file_drops.
void Morvane::dropEvent(QDropEvent* event) {
    file_drops->drop(event);
}

bool Morvane::document_shown() const {
    return views.document_shown();
}

// Shows data as it is now, so data and current_view have to be set before the call.
void Morvane::show_document_in_current_view() {
    views.load(current_view, data);
}

// Brings the actions in line with the given view. For Split, swapping the layout and saving are
// both on; for Diagram both are off; for Tree and Text only saving is on.
void Morvane::view_switched(ViewKind view) {
    for (auto [kind, action] :
         {std::pair{ViewKind::Split, split_view_action}, std::pair{ViewKind::Tree, tree_view_action},
          std::pair{ViewKind::Text, text_view_action}, std::pair{ViewKind::Diagram, diagram_view_action}}) {
        if (kind == view) {
            // The other actions are not touched here. setChecked() does not emit triggered(), so a
            // handler on that signal is not run by this line.
            action->setChecked(true);
        }
    }
    swap_layout_action->setEnabled(view == ViewKind::Split);
    set_save_actions_enabled(view != ViewKind::Diagram);
}

// current_view is not set in this function, so code that acts on a view has to ask
// document_shown() as well, as show_find_replace_dialog() and the shortcut functions do.
void Morvane::show_home_page() {
    // Every view lets go of the closed document: nothing on the home page can edit it again.
    views.release_all();
    // The home page offers what it offers at start; the file just closed is now a recent one.
    for (QPushButton* button : {new_file_button, open_file_button, recent_files_button}) {
        // Each button is shown by itself because a child that was hidden on its own stays hidden
        // when its parent, here buttons_widget, becomes visible.
        button->show();
    }
    update_home_icons();
    // Uses has_update as it stands from earlier; probe() is called only after this, so its answer
    // is not part of it yet.
    update_button->setVisible(has_update);
    buttons_widget->setVisible(true);
    update_checker->probe();
    views.show_home();
    update_window_title();
}

// Serves both the opening and the closing of a document. The undo history goes in either case, so
// that steps from one document are not applied to the next.
void Morvane::set_document_open(bool open) {
    undo_history->clear();
    set_document_actions_enabled(open);
    schema_validation->set_document_open(open);
    if (open) {
        // The diagram view disables saving; a document shown in the split view can be saved again.
        set_save_actions_enabled(true);
    }
}

}  // namespace morvane
