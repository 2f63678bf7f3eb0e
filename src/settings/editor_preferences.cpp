/*
 * Reads the font and the line-number choice once from the store and sets them on each editor in
 * the list, skipping null entries, so that the editors end up alike.
 */
#include "settings/editor_preferences.h"

#include "editor/code_editor.h"
#include "ui/settings_keys.h"

namespace morvane {

namespace settings {

QFont stored_editor_font(const QSettings& store) {
    QFont font(store.value(settings_keys::editor_font_family, settings_keys::default_font_family).toString(),
               store.value(settings_keys::editor_font_size, settings_keys::default_font_size).toInt());
    // The hint steers font matching towards a monospaced substitute when the stored family is not
    // installed.
    font.setFixedPitch(true);
    return font;
}

void apply_editor_preferences(const QSettings& store, const QList<CodeEditor*>& editors) {
    const QFont font = stored_editor_font(store);
    const bool numbers =
        store.value(settings_keys::show_line_numbers, settings_keys::default_show_line_numbers).toBool();
    for (CodeEditor* editor : editors) {
        if (editor == nullptr) {
            continue;
        }
        editor->setFont(font);
        editor->line_number_area->setVisible(true);
        editor->line_number_area->set_numbers_visible(numbers);
    }
}

}  // namespace settings

}  // namespace morvane
