/*
 * Builds the dialog's controls, fills them from the store and writes them back on Apply or Save.
 * The controls hold the working values, and a snapshot of them marks the last applied state,
 * against which every edit is compared to switch the Apply button. Loading comes before the
 * snapshot and the signal connections, so filling the controls does not count as an edit. Applying
 * writes the store first and then calls the window's callback; cancelling just closes, so whatever
 * was applied earlier stays.
 */
#include "settings/settings_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "editor/json_syntax_highlighter.h"
#include "ui/settings_keys.h"

namespace morvane {

namespace {

const QString kPrivacyNotice = QStringLiteral(
    "We collect anonymous app usage data to improve its performance.Data collected includes:\n"
    "• File actions (create, open, save)\n"
    "• Feature usage (export, charts, web server)\n"
    "• Technical errors\n"
    "\n"
    "We DO NOT collect:\n"
    "• The content of your files\n"
    "• Personal information\n"
    "• System data");

const QString kPreviewText = QStringLiteral("{\n    \"key\": \"value\"\n}");

// The object name lets the box be found with findChild, independently of its visible text.
QCheckBox* named_checkbox(const QString& text, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

}  // namespace

// The order of the steps matters: the tabs create the controls, loading fills them, the snapshot
// records them, and only then are the signals connected. Widgets are owned by their Qt parents, so
// the member pointers are not deleted by hand.
SettingsDialog::SettingsDialog(QSettings* store, std::function<void()> apply_settings,
                               std::function<void()> reset_settings, bool light_theme, QWidget* parent)
    : QDialog(parent),
      store_(store),
      apply_settings_(std::move(apply_settings)),
      reset_settings_(std::move(reset_settings)) {
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumWidth(400);

    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->addTab(build_general_tab(), QStringLiteral("General"));
    tabs->addTab(build_editor_tab(), QStringLiteral("Editor"));
    layout->addWidget(tabs);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    save_button = new QPushButton(QStringLiteral("Save"), this);
    save_button->setObjectName(QStringLiteral("save_button"));
    // Return triggers Save unless another auto-default button has the focus.
    save_button->setDefault(true);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_button->setObjectName(QStringLiteral("cancel_button"));
    apply_button = new QPushButton(QStringLiteral("Apply"), this);
    apply_button->setObjectName(QStringLiteral("apply_button"));
    apply_button->setEnabled(false);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    buttons->addWidget(apply_button);
    layout->addLayout(buttons);

    // Needs the preview's document, so it comes after build_editor_tab.
    preview_highlighter = new JsonSyntaxHighlighter(preview->document(), light_theme);

    load_from_store();
    // Called by hand because the font signals are not connected yet, and the preview would
    // otherwise open in its default font.
    update_preview_font();
    // Taken from the controls and not from the store, since a control may adjust what it is given.
    // If the stored font size lies above the maximum, the box shows the maximum and the snapshot
    // holds that too, so Apply stays disabled until the user changes something.
    snapshot = current_values();

    connect(autosave_checkbox, &QCheckBox::toggled, autosave_interval_spin, &QWidget::setEnabled);
    connect(font_combo, &QFontComboBox::currentFontChanged, this, &SettingsDialog::update_preview_font);
    connect(font_size_spin, &QSpinBox::valueChanged, this, &SettingsDialog::update_preview_font);

    // A new preference needs its control connected here or below, as well as a place in
    // SettingsValues, load_from_store, current_values and apply. Without the connection, editing
    // it would not enable Apply.
    for (QCheckBox* box : {autosave_checkbox, auto_update_checkbox, analytics_checkbox, line_numbers_checkbox,
                           highlight_line_checkbox, grid_checkbox, zoom_animation_checkbox}) {
        connect(box, &QCheckBox::toggled, this, &SettingsDialog::on_value_changed);
    }
    for (QSpinBox* spin : {autosave_interval_spin, font_size_spin}) {
        connect(spin, &QSpinBox::valueChanged, this, &SettingsDialog::on_value_changed);
    }
    connect(font_combo, &QFontComboBox::currentFontChanged, this, &SettingsDialog::on_value_changed);

    connect(apply_button, &QPushButton::clicked, this, &SettingsDialog::apply);
    connect(save_button, &QPushButton::clicked, this, &SettingsDialog::save);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(reset_button, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (reset_settings_) {
            reset_settings_();
        }
    });
}

SettingsDialog::~SettingsDialog() = default;

// The page has no parent here; addTab gives it to the tab widget, which then owns it. This builds
// the controls but leaves their values to load_from_store.
QWidget* SettingsDialog::build_general_tab() {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);

    auto* general = new QGroupBox(QStringLiteral("General"), page);
    auto* general_layout = new QVBoxLayout(general);
    auto* autosave_row = new QHBoxLayout();
    autosave_checkbox =
        named_checkbox(QStringLiteral("Enable autosave"), QStringLiteral("autosave_checkbox"), general);
    autosave_interval_spin = new QSpinBox(general);
    autosave_interval_spin->setObjectName(QStringLiteral("autosave_interval_spin"));
    // The range has to be set before loading, because a spin box clamps values to the range it has
    // at that moment, which is 0 to 99 until changed.
    autosave_interval_spin->setRange(settings_keys::min_autosave_interval,
                                     settings_keys::max_autosave_interval);
    autosave_interval_spin->setSuffix(QStringLiteral(" sec"));
    autosave_row->addWidget(autosave_checkbox);
    autosave_row->addWidget(autosave_interval_spin);
    general_layout->addLayout(autosave_row);
    auto_update_checkbox = named_checkbox(QStringLiteral("Check for updates on startup"),
                                          QStringLiteral("auto_update_checkbox"), general);
    general_layout->addWidget(auto_update_checkbox);
    layout->addWidget(general);

    auto* privacy = new QGroupBox(QStringLiteral("Privacy"), page);
    auto* privacy_layout = new QVBoxLayout(privacy);
    analytics_checkbox = named_checkbox(QStringLiteral("Enable analytics data collection"),
                                        QStringLiteral("analytics_checkbox"), privacy);
    privacy_notice = new QLabel(kPrivacyNotice, privacy);
    privacy_notice->setObjectName(QStringLiteral("privacy_notice"));
    privacy_notice->setStyleSheet(QStringLiteral("color: gray;"));
    privacy_notice->setWordWrap(true);
    privacy_layout->addWidget(analytics_checkbox);
    privacy_layout->addWidget(privacy_notice);
    layout->addWidget(privacy);

    auto* danger = new QGroupBox(QStringLiteral("Danger Zone"), page);
    auto* danger_layout = new QVBoxLayout(danger);
    reset_button = new QPushButton(QStringLiteral("Reset All Preferences"), danger);
    reset_button->setObjectName(QStringLiteral("reset_button"));
    // Return in the dialog means Save, never the reset.
    reset_button->setAutoDefault(false);
    danger_layout->addWidget(reset_button);
    layout->addWidget(danger);

    layout->addStretch();
    return page;
}

// Works like build_general_tab. It also creates the preview, which the highlighter and
// update_preview_font depend on.
QWidget* SettingsDialog::build_editor_tab() {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);

    auto* editor = new QGroupBox(QStringLiteral("Editor"), page);
    auto* editor_layout = new QVBoxLayout(editor);
    auto* font_row = new QHBoxLayout();
    font_row->addWidget(new QLabel(QStringLiteral("Font:"), editor));
    font_combo = new QFontComboBox(editor);
    font_combo->setObjectName(QStringLiteral("font_combo"));
    font_combo->setFontFilters(QFontComboBox::MonospacedFonts);
    font_row->addWidget(font_combo);
    editor_layout->addLayout(font_row);

    auto* size_row = new QHBoxLayout();
    size_row->addWidget(new QLabel(QStringLiteral("Font size:"), editor));
    font_size_spin = new QSpinBox(editor);
    font_size_spin->setObjectName(QStringLiteral("font_size_spin"));
    // Set before the stored size is loaded, for the same clamping reason as the autosave interval.
    font_size_spin->setRange(settings_keys::min_font_size, settings_keys::max_font_size);
    size_row->addWidget(font_size_spin);
    editor_layout->addLayout(size_row);

    editor_layout->addWidget(new QLabel(QStringLiteral("Preview:"), editor));
    preview = new QPlainTextEdit(editor);
    preview->setObjectName(QStringLiteral("preview"));
    // The text is only a sample for judging the font; it is neither edited nor stored.
    preview->setReadOnly(true);
    preview->setMaximumHeight(100);
    preview->setPlainText(kPreviewText);
    editor_layout->addWidget(preview);

    line_numbers_checkbox =
        named_checkbox(QStringLiteral("Show line numbers"), QStringLiteral("line_numbers_checkbox"), editor);
    highlight_line_checkbox = named_checkbox(QStringLiteral("Highlight current line"),
                                             QStringLiteral("highlight_line_checkbox"), editor);
    editor_layout->addWidget(line_numbers_checkbox);
    editor_layout->addWidget(highlight_line_checkbox);
    layout->addWidget(editor);

    auto* diagram = new QGroupBox(QStringLiteral("Diagram"), page);
    auto* diagram_layout = new QVBoxLayout(diagram);
    grid_checkbox = named_checkbox(QStringLiteral("Show grid"), QStringLiteral("grid_checkbox"), diagram);
    zoom_animation_checkbox = named_checkbox(QStringLiteral("Smooth zoom animation"),
                                             QStringLiteral("zoom_animation_checkbox"), diagram);
    diagram_layout->addWidget(grid_checkbox);
    diagram_layout->addWidget(zoom_animation_checkbox);
    layout->addWidget(diagram);

    layout->addStretch();
    return page;
}

// Fills every control from the store. The keys and defaults have to match those used by the code
// that acts on the preferences, or the dialog would show something other than what is in effect.
void SettingsDialog::load_from_store() {
    namespace k = settings_keys;
    // Without a store every control shows its default, and apply then skips the writing.
    const auto value = [this](const QString& key, const QVariant& fallback) {
        return store_ != nullptr ? store_->value(key, fallback) : fallback;
    };
    // The box picks the closest monospaced font it has for the stored family.
    font_combo->setCurrentFont(QFont(value(k::editor_font_family, k::default_font_family).toString()));
    font_size_spin->setValue(value(k::editor_font_size, k::default_font_size).toInt());
    line_numbers_checkbox->setChecked(value(k::show_line_numbers, k::default_show_line_numbers).toBool());
    highlight_line_checkbox->setChecked(
        value(k::highlight_current_line, k::default_highlight_current_line).toBool());
    grid_checkbox->setChecked(value(k::diagram_grid_enabled, k::default_diagram_grid_enabled).toBool());
    zoom_animation_checkbox->setChecked(value(k::zoom_animation, k::default_zoom_animation).toBool());
    autosave_checkbox->setChecked(value(k::autosave_enabled, k::default_autosave_enabled).toBool());
    autosave_interval_spin->setValue(value(k::autosave_interval, k::default_autosave_interval).toInt());
    auto_update_checkbox->setChecked(value(k::auto_update, k::default_auto_update).toBool());
    analytics_checkbox->setChecked(value(k::enable_analytics, k::default_enable_analytics).toBool());
    // Needed although the checkbox is later connected to this: that connection does not exist yet,
    // and toggled is not emitted when the loaded state equals the current one.
    autosave_interval_spin->setEnabled(autosave_checkbox->isChecked());
}

// Reads the controls alone, so it reflects edits that are not applied yet. A field left out here
// would keep its initial value in every comparison, and changes to it would go unnoticed.
SettingsValues SettingsDialog::current_values() const {
    SettingsValues v;
    v.font_family = font_combo->currentFont().family();
    v.font_size = font_size_spin->value();
    v.show_line_numbers = line_numbers_checkbox->isChecked();
    v.highlight_current_line = highlight_line_checkbox->isChecked();
    v.grid_enabled = grid_checkbox->isChecked();
    v.zoom_animation = zoom_animation_checkbox->isChecked();
    v.autosave_enabled = autosave_checkbox->isChecked();
    v.autosave_interval = autosave_interval_spin->value();
    v.auto_update = auto_update_checkbox->isChecked();
    v.enable_analytics = analytics_checkbox->isChecked();
    return v;
}

// Takes the family from one control and the size from the other, so a change in either rebuilds
// the whole font. The size is in points, as in the stored editor font.
void SettingsDialog::update_preview_font() {
    QFont font = font_combo->currentFont();
    font.setPointSize(font_size_spin->value());
    preview->setFont(font);
}

void SettingsDialog::on_value_changed() {
    // Compares all the values instead of remembering that something changed, so undoing an edit
    // disables Apply again: with 12 in the snapshot, going to 13 enables it and going back to 12
    // disables it.
    apply_button->setEnabled(current_values() != snapshot);
}

void SettingsDialog::apply() {
    namespace k = settings_keys;
    // Read once, so that the store and the snapshot receive the same values even if the callback
    // below alters a control.
    const SettingsValues v = current_values();
    if (store_ != nullptr) {
        // All ten keys are written, changed or not. Keys that were absent are present from then
        // on, and their defaults no longer apply until a reset clears them.
        store_->setValue(k::editor_font_family, v.font_family);
        store_->setValue(k::editor_font_size, v.font_size);
        store_->setValue(k::show_line_numbers, v.show_line_numbers);
        store_->setValue(k::highlight_current_line, v.highlight_current_line);
        store_->setValue(k::diagram_grid_enabled, v.grid_enabled);
        store_->setValue(k::zoom_animation, v.zoom_animation);
        store_->setValue(k::autosave_enabled, v.autosave_enabled);
        store_->setValue(k::autosave_interval, v.autosave_interval);
        store_->setValue(k::auto_update, v.auto_update);
        store_->setValue(k::enable_analytics, v.enable_analytics);
    }
    if (apply_settings_) {
        // Comes after the writes because the window reads its preferences from the store; called
        // earlier, it would apply the old ones.
        apply_settings_();
    }
    // Makes the applied values the new reference, so later edits are compared with these and not
    // with the state at opening.
    snapshot = v;
    apply_button->setEnabled(false);
}

// Applies even when nothing differs from the snapshot, then closes with the accepted result.
// Cancel goes straight to reject and writes nothing.
void SettingsDialog::save() {
    apply();
    accept();
}

}  // namespace morvane
