// The settings dialog: ten preferences on two tabs ("General", "Editor"), a font preview, Apply
// enabled only while something differs from what was last applied, and the reset of everything.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QFontComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QString>
#include <QTabWidget>
#include <functional>

namespace morvane {

class JsonSyntaxHighlighter;

// The ten values the dialog shows, as its controls show them.
struct SettingsValues {
    QString font_family;
    int font_size = 0;
    bool show_line_numbers = false;
    bool highlight_current_line = false;
    bool grid_enabled = false;
    bool zoom_animation = false;
    bool autosave_enabled = false;
    int autosave_interval = 0;
    bool auto_update = false;
    bool enable_analytics = false;

    bool operator==(const SettingsValues&) const = default;
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `store` is read when the dialog is built and written on Apply and Save; `apply_settings` then
    // pushes the stored preferences into the window; `reset_settings` is the action of "Reset All
    // Preferences" (it closes this dialog when it resets). `light_theme` colours the preview.
    SettingsDialog(QSettings* store, std::function<void()> apply_settings,
                   std::function<void()> reset_settings, bool light_theme, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // The values the controls show now.
    SettingsValues current_values() const;
    // Writes the ten values, applies them, takes a new snapshot and disables Apply.
    void apply();

    QTabWidget* tabs = nullptr;
    // "General" tab.
    QCheckBox* autosave_checkbox = nullptr;
    QSpinBox* autosave_interval_spin = nullptr;
    QCheckBox* auto_update_checkbox = nullptr;
    QCheckBox* analytics_checkbox = nullptr;
    QLabel* privacy_notice = nullptr;
    QPushButton* reset_button = nullptr;
    // "Editor" tab.
    QFontComboBox* font_combo = nullptr;
    QSpinBox* font_size_spin = nullptr;
    QPlainTextEdit* preview = nullptr;
    JsonSyntaxHighlighter* preview_highlighter = nullptr;
    QCheckBox* line_numbers_checkbox = nullptr;
    QCheckBox* highlight_line_checkbox = nullptr;
    QCheckBox* grid_checkbox = nullptr;
    QCheckBox* zoom_animation_checkbox = nullptr;
    // Button row.
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* apply_button = nullptr;

    // The values as last applied (or as the dialog opened).
    SettingsValues snapshot;

private:
    QWidget* build_general_tab();
    QWidget* build_editor_tab();
    void load_from_store();
    void update_preview_font();
    void on_value_changed();
    void save();

    QSettings* store_;
    std::function<void()> apply_settings_;
    std::function<void()> reset_settings_;
};

}  // namespace morvane
