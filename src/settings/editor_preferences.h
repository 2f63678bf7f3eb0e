// Pushing the stored editor preferences (font, line numbers) into code editors.
#pragma once

#include <QFont>
#include <QList>
#include <QSettings>

namespace morvane {

class CodeEditor;

namespace settings {

// The editor font the store names: family and point size with fixed pitch, defaults where absent.
QFont stored_editor_font(const QSettings& store);

// Gives every editor the stored font, shows its line-number gutter and tells the gutter whether to
// draw numbers (with numbers off it stays, narrower, for the error dot).
void apply_editor_preferences(const QSettings& store, const QList<CodeEditor*>& editors);

}  // namespace settings

}  // namespace morvane
