// The theme rule and pushing the editor preferences into both code editors.
#include <QApplication>
#include <QPalette>

#include "app/morvane.h"
#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "settings/editor_preferences.h"
#include "settings/settings_keys.h"
#include "settings/theme.h"

bool is_light_palette(const QPalette& palette) {
    // Lightness runs from 0 to 255, and a window colour of exactly 128 counts as dark.
    return palette.color(QPalette::Window).lightness() > 128;
}

bool current_theme_is_light() {
    return is_light_palette(QApplication::palette());
}

bool Morvane::get_system_theme() const {
    return current_theme_is_light();
}

void Morvane::apply_settings() {
    morvane::settings::apply_editor_preferences(*settings, {text_editor, split_text});

    // Both connections are dropped first because this runs again on every change of settings.
    // Without that, each run would add another connection and one cursor move would call the slot
    // several times.
    for (CodeEditor* editor : {text_editor, split_text}) {
        disconnect(editor, &QPlainTextEdit::cursorPositionChanged, this, &Morvane::highlight_current_line);
    }
    if (settings->value(settings_keys::highlight_current_line, settings_keys::default_highlight_current_line)
            .toBool()) {
        for (CodeEditor* editor : {text_editor, split_text}) {
            connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &Morvane::highlight_current_line);
        }
    } else {
        // Disconnecting stops new highlights but leaves the last one drawn, so it is cleared here.
        text_editor->setExtraSelections({});
        split_text->setExtraSelections({});
    }

    if (current_view == QLatin1String("diagram")) {
        // The view paints on its viewport, so the update has to go there.
        diagram_view->viewport()->update();
    }
}
