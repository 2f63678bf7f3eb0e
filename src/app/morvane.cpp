// Construction of the main window: fields, geometry, pages, menus, signals, shortcuts.
#include "app/morvane.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QStatusBar>

#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "editor/editor_glue.h"
#include "editor/json_syntax_highlighter.h"
#include "files/document_guard.h"
#include "files/file_commands.h"
#include "files/file_drops.h"
#include "query_ui/query_bar.h"
#include "split/split_view_sync.h"
#include "split/tree_overlay.h"
#include "split/undo_history.h"
#include "telemetry/update_checker.h"
#include "tree/colors.h"
#include "tree/key_column_fit.h"
#include "tree/key_value_tree.h"
#include "tree/tree_clipboard.h"
#include "tree/tree_editing.h"
#include "tree/tree_find_bar.h"
#include "tree/tree_mapping.h"
#include "tree/tree_menus.h"
#include "ui/geometry.h"
#include "ui/long_work.h"
#include "ui/menu_texts.h"
#include "ui/resources.h"
#include "ui/settings_keys.h"
#include "validation/schema_errors_panel.h"
#include "validation/schema_validation.h"
#include "views/edit_routing.h"
#include "web/web_server_dialog.h"

namespace morvane {

namespace {
// Both code editors, the code page's and the split page's, start with this font. The fixed-pitch
// hint matters when the named family is not installed: Qt then prefers a monospaced substitute,
// which keeps JSON indentation aligned.
QFont editor_start_font() {
    QFont font(settings_keys::default_font_family, settings_keys::default_font_size);
    font.setFixedPitch(true);
    return font;
}
}  // namespace

// The steps depend on each other's results, and many of them hand raw pointers on. Settings come
// first because nearly everything reads them, the pages come before connect_signals(), and the
// views get their pages once the last one exists. Check what a step uses before moving it.
Morvane::Morvane() {
    // 1-2. Settings store, then the version probe, which runs in the background: the window does not
    // wait for the update server, and the update button appears when (and if) an update is found.
    settings = new QSettings(settings_keys::organisation, settings_keys::application, this);
    update_checker = new UpdateChecker(VERSION, settings, this);
    // An unset file name means that no file is open. The empty-area menu asks has_value() for
    // this, and the schema check gets an empty string as the file name instead.
    current_filename.reset();
    has_unsaved_changes = false;
    data = morvane::json::Value(morvane::json::Object{});
    // Agrees with build_menus(), which checks the Split View item. The home page is what the
    // window shows at first all the same.
    current_view = ViewKind::Split;
    // The file commands work on the window's own document, views, recent list and start folder.
    // The views are still without pages here; set_pages() supplies them further down, so no
    // document may be shown before that.
    file_commands = new FileCommands(*this, current_document, views, recent, start_folder, this);
    file_drops = new morvane::files::FileDrops(*file_commands, views, is_dragging, this);
    document_guard = new DocumentGuard(*this, current_document, views, *file_commands, settings, this);
    // Connected after document_guard is made, since the lambda uses that pointer without a check.
    connect(&current_document, &morvane::ui::Document::modified_changed, this, [this](bool modified) {
        update_window_title();
        document_guard->modified_changed(modified);
    });

    // 3. Title, icon, minimum size.
    setWindowTitle(QStringLiteral("Morvane"));
    setWindowIcon(QIcon(resource_path(QStringLiteral("resources/app.png"))));
    setMinimumSize(480, 480);

    // 4. Geometry.
    restore_or_center_geometry();

    // 5. Stored lists and the theme.
    start_folder.load(settings);
    max_recent_files = 10;
    recent.load(settings);
    // Connected after the load, because the recent files menu and the home page that these two
    // calls update are built further down. build_menus() fills the menu for the first time itself.
    connect(&recent, &morvane::files::RecentFiles::changed, this, [this] {
        update_recent_files_menu();
        update_home_icons();
    });
    // Has to be known before the highlighters of both editors are made, as each takes it in its
    // constructor.
    is_light_theme = get_system_theme();
    color_patterns = make_color_patterns();

    // 6. Central widget and stack.
    auto* central = new QWidget(this);
    // Makes the widget emit customContextMenuRequested instead of handling the right click itself;
    // connect_signals() ties that signal to the menu of the empty area.
    central->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* central_layout = new QVBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    stack = new QStackedWidget(central);
    central_layout->addWidget(stack);
    setCentralWidget(central);

    // 7. Tree page.
    tree = new KeyValueTree();
    build_tree_widget(tree);
    // The page was made without a parent; adding it to the stack gives it one, and with that an
    // owner. The other pages are handed over in the same way.
    stack->addWidget(tree);

    // 8. Column widths of the main tree, then start storing changes of them.
    {
        // Zero stands for "no width stored" and is also what a missing key reads as. A stored 240
        // is used as it is, while 0 is replaced by the default share of the tree's present width.
        int key_width = settings->value(settings_keys::key_column_width, 0).toInt();
        int value_width = settings->value(settings_keys::value_column_width, 0).toInt();
        if (key_width == 0) {
            key_width = percent_of(tree->width(), settings_keys::default_key_column_percent);
        }
        if (value_width == 0) {
            value_width = percent_of(tree->width(), settings_keys::default_value_column_percent);
        }
        tree->setColumnWidth(0, key_width);
        tree->setColumnWidth(1, value_width);
        // Connected after the widths above are set, or the defaults would be stored as if the user
        // had chosen them. A stored key width above 0 also turns off the fitting of the key column
        // set up in step 17.
        connect(tree->header(), &QHeaderView::sectionResized, this, &Morvane::on_section_resized);
    }

    // 9. Menus.
    build_menus();

    // 10. Home page, shown while no document is open.
    build_home_page();
    stack->addWidget(home_widget);
    stack->setCurrentWidget(home_widget);
    connect(update_button, &QPushButton::clicked, this, &Morvane::check_update);
    connect(update_checker, &UpdateChecker::probe_finished, this, [this](bool found) {
        has_update = found;
        update_button->setVisible(found);
    });
    // Started last, when the button exists and the result has a receiver. A result that came
    // before the connection would be lost and the button would stay as it was.
    update_checker->probe_at_startup();

    // 11. Code page.
    text_editor = new CodeEditor(settings, nullptr);
    text_editor->setReadOnly(false);
    text_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_editor->setFont(editor_start_font());
    // This covers the code page's editor. Changes of the split page's editor go through
    // SplitViewSync, made in connect_signals().
    connect(text_editor, &QPlainTextEdit::textChanged, this, &Morvane::on_text_changed);
    highlighter = new JsonSyntaxHighlighter(text_editor->document(), is_light_theme);
    stack->addWidget(text_editor);

    // 12. Split page.
    build_split_page();
    stack->addWidget(split_widget);

    // Needs both editors and both highlighters, so it cannot come before build_split_page().
    editor_glue = new EditorGlue(*this, settings, text_editor, split_text, this);
    editor_glue->set_highlighters(highlighter, split_highlighter);

    // 13. Signals and the application-wide event filter.
    connect_signals();
    // A filter on the application object sees the events of every object in the main thread,
    // dialogs included, not just those of this window. The destructor takes it out again before
    // anything else.
    qApp->installEventFilter(this);

    // 14. Diagram page.
    diagram_view = new JsonDiagramView(settings);
    stack->addWidget(diagram_view);
    // Writes the default when the key is missing, so that later readers find a value; a choice
    // already stored is left alone.
    if (!settings->contains(settings_keys::diagram_grid_enabled)) {
        settings->setValue(settings_keys::diagram_grid_enabled, settings_keys::default_diagram_grid_enabled);
    }

    // 15. Overlay over the split tree, and the type icons.
    tree_overlay = new TreeOverlay(split_tree);
    // The overlay sits in no layout, so its size is set by hand to cover the split tree.
    // resizeEvent() repeats this when the window changes size.
    tree_overlay->setGeometry(0, 0, split_tree->width(), split_tree->height());
    split_sync->set_overlay(tree_overlay);
    // The pointers are matched by position, so their order must follow the fields of the struct.
    // All ten objects must exist by now; the diagram view and the overlay, made just above, are
    // the last of them.
    views.set_pages({stack, home_widget, tree, text_editor, split_widget, split_text, split_tree,
                     tree_overlay, split_sync, diagram_view});
    type_icons = load_type_icons();

    // The query bar, docked below the views; its results follow all four views' widgets.
    query_bar = new morvane::query_ui::QueryBar(*this, tree_mapping, this);
    addDockWidget(Qt::BottomDockWidgetArea, query_bar);
    query_bar->hide();
    query_bar->watch(text_editor);
    query_bar->watch(split_text);
    query_bar->watch(tree);
    query_bar->watch(split_tree);
    query_bar->watch(stack);

    // 16. Editor preferences.
    apply_settings();

    // 17. Window-wide shortcuts; key presses and drops of both trees go to the tree editing.
    delete_shortcut = new QShortcut(QKeySequence(QStringLiteral("Shift+Del")), this);
    // Add and Edit take Ctrl+Shift: a plain letter typed in a tree jumps to a key starting with it.
    add_shortcut = new QShortcut(QKeySequence(QString::fromLatin1(TreeMenus::kAddKey)), this);
    edit_shortcut = new QShortcut(QKeySequence(QString::fromLatin1(TreeMenus::kEditKey)), this);
    for (QShortcut* shortcut : {delete_shortcut, add_shortcut, edit_shortcut}) {
        // The keys work whichever child of the window has the focus, not just while a tree has it.
        shortcut->setContext(Qt::WindowShortcut);
    }
    connect(delete_shortcut, &QShortcut::activated, this, &Morvane::delete_selected_items);
    connect(add_shortcut, &QShortcut::activated, this, &Morvane::add_item_shortcut);
    connect(edit_shortcut, &QShortcut::activated, this, &Morvane::edit_item_shortcut);
    // tree_editing is made in connect_signals(), so the routing cannot be set up together with the
    // trees themselves.
    tree_editing->route_events(tree);
    tree_editing->route_events(split_tree);
    // Until the user sets the key column's width, it follows the keys shown and the tree's width.
    for (QTreeWidget* t : {tree, split_tree}) {
        // The condition is a callback that reads the setting each time it is asked. Once
        // on_section_resized() has stored a width, the fitting sees it without being told.
        key_column_fits << new KeyColumnFit(
            t, [this] { return settings->value(settings_keys::key_column_width, 0).toInt() > 0; }, this);
    }

    // 18. Home icons for the theme.
    update_home_icons();

    // 19. Document actions start disabled.
    set_document_actions_enabled(false);

    // 20. File drops.
    setAcceptDrops(true);

    // 21. Schema validation: its menu before "Help", its errors below the views and its count in
    // the status bar, the count shown while a schema applies to the document.
    schema_validation = new SchemaValidation(
        *this, *settings, tree_mapping, {tree, split_tree, text_editor, split_text},
        [this] { return current_filename.value_or(QString()); }, this);
    // Help is the last menu that build_menus() adds, so inserting before the last action puts this
    // one just to its left. It has to be in place before assign_mnemonics() below goes over the
    // menu bar.
    menuBar()->insertMenu(menuBar()->actions().constLast(), schema_validation->make_menu(this));
    central_layout->addWidget(schema_validation->panel());
    statusBar()->addPermanentWidget(schema_validation->status_label());
    // Starts hidden because active_changed reports changes only; the connection below shows the
    // label once a schema applies.
    schema_validation->status_label()->hide();
    connect(schema_validation, &SchemaValidation::active_changed, schema_validation->status_label(),
            &QWidget::setVisible);

    // 22. The actions follow the document and the view the file commands show it in.
    connect(&current_document, &morvane::ui::Document::opened, this, [this] { set_document_open(true); });
    // Closing a document brings back the home page and switches the document actions off,
    // whichever command closed it.
    connect(&current_document, &morvane::ui::Document::closed, this, [this] {
        show_home_page();
        set_document_open(false);
    });
    connect(&views, &morvane::views::DocumentViews::switched, this, &Morvane::view_switched);

    // Long work on a large document says what it is doing in the status bar.
    morvane::ui::LongWork::set_status_bar(statusBar());
    // Every menu and item answers to Alt and a letter.
    morvane::ui::assign_mnemonics(menuBar());
}

// This body runs while the members and child objects are still whole; the members go next, and the
// QObject base deletes the remaining children last. main() never destroys its window, so a normal
// end of the program does not come through here.
Morvane::~Morvane() {
    // Left in place, the filter would still be called for events sent while the window is being
    // taken apart.
    qApp->removeEventFilter(this);
    // The parts are taken apart one after the other, the window's own part first: none may report
    // to another on the way out (a tree's items going would reach the schema check, which asks the
    // window, already gone, for the view).
    const QList<QObject*> parts = findChildren<QObject*>();
    // findChildren() searches the whole subtree, so this reaches the trees inside the splitter as
    // well as the direct children. Blocking does not hold back QObject::destroyed, which is
    // emitted even by a blocked object.
    for (QObject* part : parts) {
        part->blockSignals(true);
    }
    // These two are members of the window and not objects created with it as parent, so they are
    // blocked by name.
    current_document.blockSignals(true);
    views.blockSignals(true);
}

// The stored geometry counts only if it is present, not empty and accepted by restoreGeometry(),
// which returns false for data it cannot read. In each other case, the first start included, the
// window gets the default size in the centre.
void Morvane::restore_or_center_geometry() {
    if (settings->contains(settings_keys::window_geometry)) {
        const QByteArray stored = settings->value(settings_keys::window_geometry).toByteArray();
        if (!stored.isEmpty() && restoreGeometry(stored)) {
            return;
        }
    }
    center_default_geometry();
}

void Morvane::center_default_geometry() {
    centre_on_primary_screen(
        this, QSize(settings_keys::default_window_width, settings_keys::default_window_height));
}

// Gives the main tree and the split tree the same behaviour. A setting changed here changes both,
// and code that handles their signals can rely on the two being alike.
void Morvane::build_tree_widget(QTreeWidget* t) {
    t->setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->header()->setStretchLastSection(true);
    t->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    // The user drags the edge of the key column and the value column takes what is left: in a view
    // 600 pixels wide, a key column of 200 leaves 400. This also keeps the row within the view,
    // which has no horizontal scroll bar.
    t->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    t->setDragEnabled(true);
    t->setAcceptDrops(true);
    t->setDragDropMode(QAbstractItemView::InternalMove);
    t->setAutoScroll(false);
    // A double click is already taken: connect_signals() ties it to edit_item() and
    // handle_tree_double_click(). Expanding as well would open or close the row under the edit.
    t->setExpandsOnDoubleClick(false);
    // Every row is one line of text beside a 16-pixel icon. Saying so keeps locating a row O(1)
    // instead of a walk over all rows above it, which item updates in a large tree depend on.
    t->setUniformRowHeights(true);
}

// Runs before the home, code, split and diagram pages and the query bar exist. The lambdas here
// therefore capture the window and read its fields when an item is chosen; nothing may use those
// widgets directly while the menus are being built.
void Morvane::build_menus() {
    QMenuBar* bar = menuBar();

    QMenu* file_menu = bar->addMenu(QStringLiteral("File"));
    QAction* new_action = file_menu->addAction(QStringLiteral("New File"));
    new_action->setShortcut(QKeySequence::New);
    connect(new_action, &QAction::triggered, this, &Morvane::new_file);
    file_menu->addSeparator();
    QAction* open_action = file_menu->addAction(QStringLiteral("Open File"));
    open_action->setShortcut(QKeySequence::Open);
    connect(open_action, &QAction::triggered, this, &Morvane::open_file);
    QAction* url_action = file_menu->addAction(QStringLiteral("Open from URL"));
    url_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    connect(url_action, &QAction::triggered, this, &Morvane::open_from_url);
    QAction* example_action = file_menu->addAction(QStringLiteral("Open from Example"));
    example_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+O")));
    connect(example_action, &QAction::triggered, this, &Morvane::show_examples_dialog);
    recent_menu = file_menu->addMenu(QStringLiteral("Recent Files"));
    update_recent_files_menu();
    file_menu->addSeparator();
    save_action = file_menu->addAction(QStringLiteral("Save"));
    save_action->setShortcut(QKeySequence::Save);
    connect(save_action, &QAction::triggered, this, &Morvane::save_file);
    save_as_action = file_menu->addAction(QStringLiteral("Save As"));
    save_as_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    connect(save_as_action, &QAction::triggered, this, &Morvane::save_file_as);
    // Kept as an anchor: Export and Web Server are made further down and inserted in front of this
    // separator.
    QAction* before_revert = file_menu->addSeparator();
    QAction* revert_action = file_menu->addAction(QStringLiteral("Revert File"));
    connect(revert_action, &QAction::triggered, this, &Morvane::revert_file);
    QAction* close_file_action = file_menu->addAction(QStringLiteral("Close File"));
    close_file_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    connect(close_file_action, &QAction::triggered, this, &Morvane::close_file);
    QAction* close_window_action = file_menu->addAction(QStringLiteral("Close Window"));
    close_window_action->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
    // Goes through closeEvent(), as Exit does, so unsaved changes are asked about on both ways
    // out.
    connect(close_window_action, &QAction::triggered, this, &QWidget::close);
    file_menu->addSeparator();
    QAction* settings_action = file_menu->addAction(QStringLiteral("Settings"));
    settings_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    connect(settings_action, &QAction::triggered, this, &Morvane::show_settings_dialog);
    file_menu->addSeparator();
    QAction* exit_action = file_menu->addAction(QStringLiteral("Exit"));
    connect(exit_action, &QAction::triggered, this, &QWidget::close);

    QMenu* edit_menu = bar->addMenu(QStringLiteral("Edit"));
    // One row for each item, in menu order. The member pointer is the slot and also identifies the
    // row in the loop below, where Cut gets a separator above it and Redo its extra keys. An empty
    // key sequence leaves the item without a shortcut.
    const struct {
        const char* text;
        QKeySequence key;
        void (Morvane::*operation)();
    } edits[] = {
        {"Undo", QKeySequence::Undo, &Morvane::undo_action},
        {"Redo", QKeySequence::Redo, &Morvane::redo_action},
        {"Cut", QKeySequence::Cut, &Morvane::cut_action},
        {"Copy", QKeySequence::Copy, &Morvane::copy_action},
        {"Paste", QKeySequence::Paste, &Morvane::paste_action},
        {"Delete", QKeySequence(), &Morvane::delete_action},
    };
    for (const auto& e : edits) {
        if (e.operation == &Morvane::cut_action) {
            edit_menu->addSeparator();
        }
        QAction* action = edit_menu->addAction(QString::fromLatin1(e.text));
        action->setShortcut(e.key);
        if (e.operation == &Morvane::redo_action) {
            // The standard Redo key differs between platforms. Where it is Ctrl+Y, the list
            // becomes Ctrl+Y and Ctrl+Shift+Z; where it is Ctrl+Shift+Z, Ctrl+Y is added. The
            // check keeps the same key from being listed twice, and setShortcuts() replaces the
            // single shortcut set above.
            QList<QKeySequence> keys{e.key};
            for (const char* extra : {"Ctrl+Shift+Z", "Ctrl+Y"}) {
                if (!keys.contains(QKeySequence(QString::fromLatin1(extra)))) {
                    keys.append(QKeySequence(QString::fromLatin1(extra)));
                }
            }
            action->setShortcuts(keys);
        }
        connect(action, &QAction::triggered, this, e.operation);
    }
    edit_menu->addSeparator();
    QAction* find_action = edit_menu->addAction(QStringLiteral("Find and Replace"));
    find_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    connect(find_action, &QAction::triggered, this, &Morvane::show_find_replace_dialog);
    QAction* go_to_path_action = edit_menu->addAction(QStringLiteral("Go to Path"));
    go_to_path_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    connect(go_to_path_action, &QAction::triggered, this, &Morvane::go_to_path);
    matching_bracket_action = edit_menu->addAction(QStringLiteral("Go to Matching Bracket"));
    matching_bracket_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    connect(matching_bracket_action, &QAction::triggered, this, [this] {
        // Null when the current view has no code editor; the command then does nothing.
        if (CodeEditor* editor = view_code_editor()) {
            editor->jump_to_matching_bracket();
            editor->setFocus();
        }
    });
    go_to_error_action = edit_menu->addAction(QStringLiteral("Go to Error"));
    go_to_error_action->setShortcut(QKeySequence(QStringLiteral("F8")));
    connect(go_to_error_action, &QAction::triggered, this, [this] {
        if (CodeEditor* editor = view_code_editor()) {
            editor->go_to_error();
        }
    });
    QAction* repair_action = edit_menu->addAction(QStringLiteral("Repair JSON"));
    // Unlike the lambdas, this connection needs its receiver at once. file_commands is made at the
    // start of the constructor, well before the menus.
    connect(repair_action, &QAction::triggered, file_commands, &FileCommands::repair_code_text);

    QMenu* view_menu = bar->addMenu(QStringLiteral("View"));
    view_action_group = new QActionGroup(this);
    view_action_group->setExclusive(true);
    // From here to the end of the function this table hides the member of the same name. Each row
    // holds the address of the field that receives its action, so that other methods can reach the
    // action later.
    const struct {
        QAction** field;
        const char* text;
        const char* key;
        ViewKind view;
    } views[] = {
        {&split_view_action, "Split View", "Ctrl+1", ViewKind::Split},
        {&tree_view_action, "Tree View", "Ctrl+2", ViewKind::Tree},
        {&text_view_action, "Code View", "Ctrl+3", ViewKind::Text},
        {&diagram_view_action, "Diagram View", "Ctrl+4", ViewKind::Diagram},
    };
    for (const auto& v : views) {
        QAction* action = view_menu->addAction(QString::fromLatin1(v.text));
        action->setShortcut(QKeySequence(QString::fromLatin1(v.key)));
        action->setCheckable(true);
        view_action_group->addAction(action);
        // Copied out of the row because the lambda outlives the table, which ends with this
        // function.
        const ViewKind view = v.view;
        connect(action, &QAction::triggered, this, [this, view] { switch_view(view); });
        *v.field = action;
    }
    // setChecked() does not emit triggered, so this marks the item without calling switch_view().
    // The exclusive group unchecks the others when another view is chosen.
    split_view_action->setChecked(true);
    view_menu->addSeparator();
    swap_layout_action = view_menu->addAction(QStringLiteral("Swap Split Layout"));
    swap_layout_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    connect(swap_layout_action, &QAction::triggered, this, &Morvane::swap_split_layout);
    view_menu->addSeparator();
    query_action = view_menu->addAction(QStringLiteral("Query Bar"));
    query_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    connect(query_action, &QAction::triggered, this, [this] { query_bar->open(); });
    connect(view_menu->addAction(QStringLiteral("Expand All")), &QAction::triggered, this, [this] {
        // Does nothing while no document is shown or when the current view has no tree. Collapse
        // All follows the same rule.
        if (QTreeWidget* t = document_shown() ? view_tree() : nullptr) {
            t->expandAll();
        }
    });
    connect(view_menu->addAction(QStringLiteral("Collapse All")), &QAction::triggered, this, [this] {
        if (QTreeWidget* t = document_shown() ? view_tree() : nullptr) {
            t->collapseAll();
        }
    });
    // Marked here so that Fullscreen keeps its F.
    fold_all_action = view_menu->addAction(QStringLiteral("F&old All"));
    connect(fold_all_action, &QAction::triggered, this, [this] {
        if (CodeEditor* editor = view_code_editor()) {
            // Hiding the lines of a large text lays each of them out again.
            const morvane::ui::LongWork busy(QStringLiteral("Folding..."));
            editor->fold_all();
        }
    });
    unfold_all_action = view_menu->addAction(QStringLiteral("Unfold All"));
    connect(unfold_all_action, &QAction::triggered, this, [this] {
        if (CodeEditor* editor = view_code_editor()) {
            // Lives until the end of the block, so it spans the whole unfolding.
            const morvane::ui::LongWork busy(QStringLiteral("Unfolding..."));
            editor->unfold_all();
        }
    });
    // Code commands make sense on the code page and the split page alone. The lambda captures
    // nothing but the window, so the copy kept by the connection stays usable after this function
    // returns.
    auto enable_code_actions = [this] {
        const bool code = stack->currentWidget() == text_editor || stack->currentWidget() == split_widget;
        for (QAction* a : {matching_bracket_action, go_to_error_action, fold_all_action, unfold_all_action}) {
            a->setEnabled(code);
        }
    };
    connect(stack, &QStackedWidget::currentChanged, this, enable_code_actions);
    // currentChanged reports later changes only, so the first state is set by hand.
    enable_code_actions();
    view_menu->addSeparator();
    fullscreen_action = view_menu->addAction(QStringLiteral("Fullscreen"));
    fullscreen_action->setShortcut(QKeySequence(QStringLiteral("F11")));
    connect(fullscreen_action, &QAction::triggered, this, &Morvane::toggle_fullscreen);

    // Export and the web server work on the document as a whole: File menu items after saving.
    export_action = new QAction(QStringLiteral("Export"), this);
    file_menu->insertAction(before_revert, export_action);
    export_action->setEnabled(false);
    connect(export_action, &QAction::triggered, this, &Morvane::show_export_dialog);
    web_action = new QAction(QStringLiteral("Web Server"), this);
    file_menu->insertAction(before_revert, web_action);
    // Inserted in front of Export, which gives this order: Save, Save As, separator, Export, Web
    // Server, separator, Revert File.
    file_menu->insertSeparator(export_action);
    web_action->setEnabled(false);
    connect(web_action, &QAction::triggered, this, &Morvane::show_web_server_dialog);

    QMenu* help_menu = bar->addMenu(QStringLiteral("Help"));
    QAction* commands_action = help_menu->addAction(QStringLiteral("Show All Commands"));
    commands_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    connect(commands_action, &QAction::triggered, this, &Morvane::show_all_commands);
    help_menu->addSeparator();
    QAction* about_action = help_menu->addAction(QStringLiteral("About"));
    connect(about_action, &QAction::triggered, this, &Morvane::show_about_dialog);

    // Items that open a dialog say so with an ellipsis; the common commands wear the theme's icons.
    for (QAction* action :
         {open_action, url_action, example_action, save_as_action, settings_action, find_action,
          repair_action, export_action, web_action, commands_action, about_action, go_to_path_action}) {
        action->setText(action->text() + QChar(0x2026));
    }
    morvane::ui::set_theme_icon(new_action, QStringLiteral("document-new"), QStyle::SP_FileIcon);
    morvane::ui::set_theme_icon(open_action, QStringLiteral("document-open"), QStyle::SP_DialogOpenButton);
    morvane::ui::set_theme_icon(save_action, QStringLiteral("document-save"), QStyle::SP_DialogSaveButton);
    morvane::ui::set_theme_icon(save_as_action, QStringLiteral("document-save-as"));
    morvane::ui::set_theme_icon(find_action, QStringLiteral("edit-find"));
    morvane::ui::set_theme_icon(fullscreen_action, QStringLiteral("view-fullscreen"));
    morvane::ui::set_theme_icon(exit_action, QStringLiteral("application-exit"));
    morvane::ui::set_theme_icon(about_action, QStringLiteral("help-about"));
    const struct {
        const char* text;
        const char* icon;
        QStyle::StandardPixmap fallback;
    } edit_icons[] = {
        {"Undo", "edit-undo", QStyle::SP_ArrowBack},    {"Redo", "edit-redo", QStyle::SP_ArrowForward},
        {"Cut", "edit-cut", QStyle::SP_CustomBase},     {"Copy", "edit-copy", QStyle::SP_CustomBase},
        {"Paste", "edit-paste", QStyle::SP_CustomBase}, {"Delete", "edit-delete", QStyle::SP_CustomBase},
    };
    // The Edit actions are not kept in fields, so they are found again by their text. An item
    // renamed in the table above must be renamed in edit_icons too, or it loses its icon.
    // Separators match no row.
    for (QAction* action : edit_menu->actions()) {
        for (const auto& e : edit_icons) {
            if (morvane::ui::plain_menu_text(action->text()) == QLatin1String(e.text)) {
                morvane::ui::set_theme_icon(action, QString::fromLatin1(e.icon), e.fallback);
            }
        }
    }
}

void Morvane::build_split_page() {
    split_widget = new QWidget();
    split_layout = new QVBoxLayout(split_widget);
    split_layout->setContentsMargins(0, 0, 0, 0);

    split_text = new CodeEditor(settings, nullptr);
    split_text->setReadOnly(false);
    split_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    split_text->setFont(editor_start_font());
    split_highlighter = new JsonSyntaxHighlighter(split_text->document(), is_light_theme);

    split_tree = new KeyValueTree();
    build_tree_widget(split_tree);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(split_text);
    splitter->addWidget(split_tree);
    // The window is not laid out yet, so the proportion is what counts: QSplitter shares out the
    // real width by these two numbers. With panes of 300 and 200, a width of 1000 becomes about
    // 600 and 400.
    splitter->setSizes({percent_of(width(), settings_keys::split_code_pane_percent),
                        percent_of(width(), settings_keys::split_tree_pane_percent)});
    // Neither pane can be dragged down to nothing, so code and tree both stay visible.
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    split_layout->addWidget(splitter);

    // These widths are not stored as the user's choice, since the constructor connects
    // on_section_resized() to the main tree's header and not to this one.
    split_tree->setColumnWidth(0, settings_keys::reset_key_column_width);
    split_tree->setColumnWidth(1, settings_keys::reset_value_column_width);
}

// Builds the editing parts as a chain: the split link goes into tree_editing, which the clipboard,
// the undo history and the tree menus take by reference, and the edit routing takes the undo
// history and the clipboard in turn. Each must be made after those it refers to.
void Morvane::connect_signals() {
    // The split view: tree edits refresh the text, text edits refresh the tree.
    split_sync = new SplitViewSync(*this, tree_mapping, split_text, split_tree, splitter, this);

    // Editing in the trees; edits of the split tree reach its code pane through the split view.
    SplitTreeLink split_link;
    split_link.tree = split_tree;
    split_link.refresh_text = [this] { split_sync->update_split_view(true); };
    split_link.without_refresh = [this](const std::function<void()>& change) {
        split_sync->as_rebuild(change);
    };
    tree_editing = new TreeEditing(*this, tree_mapping, tree, std::move(split_link), this);
    // The parts held by unique_ptr go with the window's members, before QObject deletes the
    // window's children. The tree_editing and undo_history they refer to are such children and so
    // outlive them.
    tree_clipboard = std::make_unique<TreeClipboard>(*tree_editing);
    undo_history = new UndoHistory(*this, *tree_editing, text_editor, split_text, this);
    tree_find_bar = new TreeFindBar(tree);
    split_find_bar = new TreeFindBar(split_tree);
    // Callbacks instead of values, so the menu learns the file name and the recent files as they
    // are when it asks, not as they were at start-up.
    EmptyAreaCommands commands;
    commands.file_open = [this] { return current_filename.has_value(); };
    commands.new_file = [this] { new_file(); };
    commands.open_file = [this] { open_file(); };
    commands.recent_files = [this] { return recent_files; };
    commands.open_recent_file = [this](const QString& path) { open_recent_file(path); };
    tree_menus = std::make_unique<TreeMenus>(*tree_editing, std::move(commands));
    edit_routing = std::make_unique<morvane::views::EditRouting>(views, *undo_history, *tree_clipboard,
                                                                 [this] { return focusWidget(); });

    connect(centralWidget(), &QWidget::customContextMenuRequested, this, &Morvane::show_empty_context_menu);
    // Slots run in the order they were connected, so a double click reaches edit_item() first and
    // handle_tree_double_click() second. The split tree is connected in the same order.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &Morvane::edit_item);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &Morvane::handle_tree_double_click);
    connect(tree, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { show_context_menu(position, tree); });
    connect(tree, &QTreeWidget::itemClicked, this, &Morvane::handle_tree_click);
    connect(tree, &QTreeWidget::itemChanged, this, &Morvane::handle_item_changed);
    connect(split_tree, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { show_context_menu(position, split_tree); });
    connect(split_tree, &QTreeWidget::itemDoubleClicked, this, &Morvane::edit_item);
    connect(split_tree, &QTreeWidget::itemDoubleClicked, this, &Morvane::handle_tree_double_click);
    // The split view: tree edits refresh the text (its itemChanged connection comes before the
    // value-change handler's), text edits refresh the tree.
    split_sync->connect_signals();
    connect(split_tree, &QTreeWidget::itemChanged, this, &Morvane::handle_item_changed);
    connect(split_tree, &QTreeWidget::itemClicked, this, &Morvane::handle_tree_click);
}

// Needs the actions from build_menus(). Disabling also hides the query bar, but enabling does not
// bring it back: the user opens it again from the View menu.
void Morvane::set_document_actions_enabled(bool enabled) {
    for (QAction* action : {split_view_action, tree_view_action, text_view_action, diagram_view_action,
                            swap_layout_action, export_action, web_action, query_action}) {
        action->setEnabled(enabled);
    }
    if (!enabled && query_bar != nullptr) {
        query_bar->hide();
    }
}

// Nothing is stored or stopped until the user has agreed to close. A cancelled close leaves the
// window, the web server and the document guard as they were, and closing_cleanly() is reached
// only when the window really closes.
void Morvane::closeEvent(QCloseEvent* event) {
    if (!ask_to_save_changes()) {
        event->ignore();
        return;
    }
    settings->setValue(settings_keys::window_geometry, saveGeometry());
    stop_web_server();
    document_guard->closing_cleanly();
    event->accept();
}

// Puts the stored widths back after each change of size, in both trees, although they are recorded
// from the main tree. A width of 0 was never chosen and is skipped.
void Morvane::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Widths the user chose; without them the key column fits the laid-out tree (KeyColumnFit) and
    // the value column takes the rest.
    const int key_width = settings->value(settings_keys::key_column_width, 0).toInt();
    const int value_width = settings->value(settings_keys::value_column_width, 0).toInt();
    for (QTreeWidget* t : {tree, split_tree}) {
        if (key_width > 0) {
            t->setColumnWidth(0, key_width);
        }
        if (value_width > 0) {
            t->setColumnWidth(1, value_width);
        }
    }
    if (tree_overlay) {
        tree_overlay->setGeometry(0, 0, split_tree->width(), split_tree->height());
    }
}

// Records a column width dragged by the user. Dragging the key column from 200 to 260 stores 260;
// from then on the fitting condition is true and resizeEvent() gives both trees 260. Without the
// check for a running fit, the first automatic width would be stored and would end the fitting.
void Morvane::on_section_resized(int logical_index, int /*old_size*/, int new_size) {
    for (const KeyColumnFit* fit : std::as_const(key_column_fits)) {
        if (fit->is_fitting()) {
            return;  // fitted to the tree, not chosen by the user
        }
    }
    if (logical_index == 0) {
        settings->setValue(settings_keys::key_column_width, new_size);
    } else if (logical_index == 1) {
        settings->setValue(settings_keys::value_column_width, new_size);
    }
}

// main() calls this through a zero-delay timer, so the window has been shown and the event loop is
// running. Recovery is offered before the files from the command line are opened.
void Morvane::start(const QStringList& files) {
    document_guard->offer_recovery();
    file_commands->open_given_files(files);
}

// Receives the files that a second start of the program hands over through the instance channel;
// that process then ends. The window is brought forward even if the list is empty.
void Morvane::open_handed_files(const QStringList& files) {
    // showNormal() is kept for a minimized window, because it would also take a maximized one back
    // to its normal size.
    if (isMinimized()) {
        showNormal();
    }
    raise();
    // raise() changes the stacking order and this asks for the keyboard focus. The window system
    // may refuse the request.
    activateWindow();
    file_commands->open_given_files(files);
}

void Morvane::show_error(const QString& text) {
    // Modal: the call returns once the user has closed the box, so the caller's next step waits
    // for that.
    QMessageBox::critical(this, QStringLiteral("Error"), text);
}

}  // namespace morvane
