// The main window: owns the settings store, the document value, both trees, both code editors, the
// split view, the diagram and one object per subsystem. Its operations are short delegations to
// those subsystems; it is the document host they talk back to.
#pragma once

#include "files/file_commands.h"
#include "files/recent_files.h"
#include "files/start_folder.h"
#include "json/value.h"
#include "tree/colors.h"
#include "tree/tree_mapping.h"
#include "ui/document.h"
#include "ui/document_host.h"
#include "ui/view_kind.h"
#include "views/document_views.h"

#include <QAction>
#include <QActionGroup>
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVector>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QDropEvent;
class QKeyEvent;

namespace morvane {

class CodeEditor;
class DocumentGuard;
namespace files {
class FileDrops;
}
namespace views {
class EditRouting;
}
class EditorGlue;
class FindReplaceDialog;
class UpdateChecker;
class WebServerDialog;
class WebServerStatus;
class JsonSyntaxHighlighter;
class SchemaValidation;
class SplitViewSync;
class TreeClipboard;
class TreeEditing;
class TreeMenus;
class TreeFindBar;
class KeyColumnFit;
class TreeOverlay;
class UndoHistory;
class JsonDiagramView;
namespace query_ui {
class QueryBar;
}

class Morvane : public QMainWindow, public DocumentHost {
    Q_OBJECT
public:
    static inline const QString VERSION = QStringLiteral("1.0");

    Morvane();
    ~Morvane() override;

    // --- fields -------------------------------------------------------------------------------
    QSettings* settings = nullptr;
    bool has_update = false;
    // The document, its file and its modified flag; the three fields below are its parts.
    morvane::ui::Document current_document;
    std::optional<QString>& current_filename = current_document.path;
    bool& has_unsaved_changes = current_document.modified;
    morvane::json::Value& data = current_document.value;
    // The page stack and the four views; the view the user works in is theirs.
    morvane::views::DocumentViews views{tree_mapping};
    ViewKind& current_view = views.current;
    // Whether a file the window takes is dragged over it.
    bool is_dragging = false;
    // The folder the file dialogs start in, stored in the settings; the field below is its path.
    morvane::files::StartFolder start_folder;
    QString& last_directory = start_folder.path;
    // The recent files, stored in the settings; the two fields below are its parts.
    morvane::files::RecentFiles recent;
    int& max_recent_files = recent.max;
    QStringList& recent_files = recent.list;
    bool is_light_theme = true;
    bool is_fullscreen = false;
    // Named colour patterns, in their fixed order: named, hex, rgb, rgba.
    std::vector<std::pair<QString, QRegularExpression>> color_patterns;
    // Type name -> icon, in the fixed order of the type names.
    std::vector<std::pair<QString, QIcon>> type_icons;
    WebServerDialog* web_dialog = nullptr;
    // The status bar's line about a running web server (made with the dialog).
    WebServerStatus* web_status = nullptr;
    UpdateChecker* update_checker = nullptr;
    FindReplaceDialog* find_replace_dialog = nullptr;

    // --- widgets ------------------------------------------------------------------------------
    QStackedWidget* stack = nullptr;
    QTreeWidget* tree = nullptr;
    CodeEditor* text_editor = nullptr;
    JsonSyntaxHighlighter* highlighter = nullptr;
    QWidget* home_widget = nullptr;
    QLabel* logo_label = nullptr;
    QWidget* buttons_widget = nullptr;
    QPushButton* new_file_button = nullptr;
    QPushButton* open_file_button = nullptr;
    QPushButton* recent_files_button = nullptr;
    QPushButton* update_button = nullptr;
    QWidget* split_widget = nullptr;
    QVBoxLayout* split_layout = nullptr;
    QSplitter* splitter = nullptr;
    CodeEditor* split_text = nullptr;
    JsonSyntaxHighlighter* split_highlighter = nullptr;
    QTreeWidget* split_tree = nullptr;
    TreeOverlay* tree_overlay = nullptr;
    JsonDiagramView* diagram_view = nullptr;
    QMenu* recent_menu = nullptr;
    QAction* split_view_action = nullptr;
    QAction* tree_view_action = nullptr;
    QAction* text_view_action = nullptr;
    QAction* diagram_view_action = nullptr;
    QAction* swap_layout_action = nullptr;
    QAction* fullscreen_action = nullptr;
    QAction* export_action = nullptr;
    QAction* web_action = nullptr;
    QActionGroup* view_action_group = nullptr;
    QShortcut* delete_shortcut = nullptr;
    QShortcut* add_shortcut = nullptr;
    QShortcut* edit_shortcut = nullptr;
    QAction* save_action = nullptr;
    QAction* save_as_action = nullptr;
    QAction* query_action = nullptr;
    // The code views' commands: enabled while a code editor is shown.
    QAction* matching_bracket_action = nullptr;
    QAction* go_to_error_action = nullptr;
    QAction* fold_all_action = nullptr;
    QAction* unfold_all_action = nullptr;
    // The JSONPath query bar, docked below the views (View > Query Bar).
    morvane::query_ui::QueryBar* query_bar = nullptr;

    // --- subsystems -----------------------------------------------------------------------------
    ColorRules colors{color_patterns};
    TreeMapping tree_mapping{type_icons, colors};
    SplitViewSync* split_sync = nullptr;
    FileCommands* file_commands = nullptr;
    DocumentGuard* document_guard = nullptr;
    // Files dropped on the window.
    morvane::files::FileDrops* file_drops = nullptr;
    std::unique_ptr<morvane::views::EditRouting> edit_routing;
    EditorGlue* editor_glue = nullptr;
    TreeEditing* tree_editing = nullptr;
    std::unique_ptr<TreeClipboard> tree_clipboard;
    std::unique_ptr<TreeMenus> tree_menus;
    SchemaValidation* schema_validation = nullptr;
    UndoHistory* undo_history = nullptr;
    TreeFindBar* tree_find_bar = nullptr;
    TreeFindBar* split_find_bar = nullptr;
    QList<KeyColumnFit*> key_column_fits;

    // --- app/: construction, views and home page ------------------------------------------------
    void switch_view(ViewKind view);
    void set_modified(bool modified = true) override;
    void update_window_title();
    void update_home_icons();
    void set_document_actions_enabled(bool enabled);
    void update_recent_files_menu();
    QIcon type_icon(const QString& type_name) const;

    // --- app/: start-up -------------------------------------------------------------------------
    // Offers the recovery copies an editor that did not close normally left, then opens `files`
    // (the command line's).
    void start(const QStringList& files);
    // Files handed over by a second launch: the window comes to the front and opens them.
    void open_handed_files(const QStringList& files);

    // --- app/: window commands -------------------------------------------------------------------
    void toggle_fullscreen();
    void show_all_commands();
    void show_about_dialog();
    // The rich text of the about box, in the colours of the current theme.
    QString about_text() const;

    // --- settings/ ------------------------------------------------------------------------------
    bool get_system_theme() const;
    void apply_settings();
    void reset_settings();
    void show_settings_dialog();

    // --- web/ and telemetry/ ------------------------------------------------------------------------
    void show_web_server_dialog();
    void check_update();
    void send_analytics_event(
        const std::string& event_name,
        const morvane::json::Value& params = morvane::json::Value(morvane::json::Object{}));

    // --- files/: export ------------------------------------------------------------------------------
    void show_export_dialog();
    // --- diagram/: the picture of the diagram ---------------------------------------------------
    void export_diagram();

    // --- editor/: find and replace ------------------------------------------------------------------
    void show_find_replace_dialog();
    // In the trees: asks for a JSONPath or JSON Pointer and goes to its item; in the code views:
    // asks for a line number and goes to that line.
    void go_to_path();

    // --- tree/: mapping between the document value and the trees -------------------------------
    // parent: nullptr refills the main tree; a QTreeWidget is cleared and refilled; a
    // QTreeWidgetItem gets the members/elements of `value` appended as children.
    void populate_tree(const morvane::json::Value& value);
    void populate_tree(const morvane::json::Value& value, QTreeWidget* parent);
    void populate_tree(const morvane::json::Value& value, QTreeWidgetItem* parent);
    morvane::json::Value tree_to_dict(QTreeWidgetItem* item = nullptr, QTreeWidget* tree_widget = nullptr);
    void update_data_from_tree();
    QList<QList<int>> get_expanded_items(QTreeWidget* tree_widget) const;
    void restore_expanded_items(QTreeWidget* tree_widget, const QList<QList<int>>& expanded_paths);
    void expand_all_items();

    // --- tree/: colour values ---------------------------------------------------------------------
    bool is_color_value(const QString& value) const;
    std::optional<QColor> parse_color(const QString& color_value) const;
    QIcon create_color_icon(const QString& color_value) const;
    bool is_valid_color(const QString& value) const;
    QString color_notation(const QString& replaced_text, const QColor& picked) const;

    // --- tree/: editing in the trees ---------------------------------------------------------------
    void handle_tree_click(QTreeWidgetItem* item, int column);
    void edit_item(QTreeWidgetItem* item, int column);
    void handle_tree_double_click(QTreeWidgetItem* item, int column);
    void handle_item_changed(QTreeWidgetItem* item, int column);
    QTreeWidgetItem* add_item_dialog(QTreeWidgetItem* parent_item, QTreeWidget* tree_widget = nullptr);
    bool edit_item_dialog(QTreeWidgetItem* item);
    void delete_item(QTreeWidgetItem* item);
    void force_delete_items(QTreeWidget* tree_widget);
    void delete_selected_items();
    void add_item_shortcut();
    void edit_item_shortcut();
    bool handleDropEvent(QDropEvent* event, QTreeWidget* tree_widget);
    static bool isChildOf(const QTreeWidgetItem* child, const QTreeWidgetItem* parent);
    bool handle_tree_key_press(QKeyEvent* event, QTreeWidget* tree_widget);
    void undo_action();
    void redo_action();
    void cut_action();
    void copy_action();
    void paste_action();
    void delete_action();
    void show_context_menu(const QPoint& position, QTreeWidget* tree_widget = nullptr);
    void show_empty_context_menu(const QPoint& position);

    // --- editor/: glue between the window and its code editors -----------------------------------
    void highlight_current_line();
    void on_text_changed();
    void refresh_syntax_highlighting();

    // --- split/ ---------------------------------------------------------------------------------
    void update_split_view(bool from_tree = true);
    void swap_split_layout();
    void enforce_split_limits(int pos, int index);
    // Clears split_tree and fills it from `value` without starting the tree-to-text refresh.
    void rebuild_split_tree(const morvane::json::Value& value);
    // Records the expanded paths of split_tree, refills it from `value` and expands those paths
    // again (reusing unchanged items), without starting the tree-to-text refresh.
    void refill_split_tree_keeping_expanded(const morvane::json::Value& value);

    // --- document host ----------------------------------------------------------------------------
    morvane::json::Value& document() override { return data; }
    void set_document(morvane::json::Value value) override { data = std::move(value); }
    bool is_modified() const override { return has_unsaved_changes; }
    ViewKind view() const override { return current_view; }
    QTreeWidget* view_tree() const override;
    CodeEditor* view_code_editor() const override;
    QWidget* dialog_parent() override { return this; }
    void show_error(const QString& text) override;

    // --- files/ ---------------------------------------------------------------------------------
    void new_file();
    void open_file();
    void _open_file(const QString& path);
    void save_file();
    void save_file_as();
    void close_file();
    void revert_file();
    void add_recent_file(const QString& path);
    void open_recent_file(const QString& path);
    void clear_recent_files();
    void show_recent_files();
    void open_from_url();
    void show_examples_dialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build_tree_widget(QTreeWidget* t);
    void build_menus();
    void build_home_page();
    void build_split_page();
    void connect_signals();
    void restore_or_center_geometry();
    void center_default_geometry();
    void on_section_resized(int logical_index, int old_size, int new_size);
    // Recolours everything themed after a palette change, keeping the document, its modified flag,
    // the view and every scroll position.
    void retheme_in_place();
    // Stops the local web server when its dialog exists and the server runs; errors are ignored.
    void stop_web_server();
    // The unsaved-changes question; false when the user cancels or the save fails.
    bool ask_to_save_changes();
    // The tree that Cut, Copy, Paste and Delete act on: the main tree in the tree view, the split
    // tree in the split view while its code pane does not have the focus; nullptr otherwise.
    QTreeWidget* clipboard_tree() const;
    // "Save" and "Save As" of the File menu.
    void set_save_actions_enabled(bool enabled);

    // --- following the document and its views -------------------------------------------------
    bool document_shown() const;
    void show_document_in_current_view();
    // `view` became the view the user works in: its action is checked, Swap Split Layout and Save
    // follow it.
    void view_switched(ViewKind view);
    // Clears the views and shows the home page.
    void show_home_page();
    // Enables or disables the document actions.
    void set_document_open(bool open);
};

}  // namespace morvane
