// A text as a read-only preview shows it: lines longer than a preview can usefully show are cut,
// with a note of how much was left out. Qt lays out a long run without break opportunities (a long
// string of digits) in time that grows with its length even without wrapping, so a whole 1 MB line
// would hold the window for seconds. What is written or opened is never the preview's text.
#pragma once

#include <QString>
#include <QStringView>

namespace morvane {

namespace ui {

inline constexpr qsizetype kPreviewLineChars = 2000;

QString preview_text(QStringView text, qsizetype max_line = kPreviewLineChars);

}  // namespace ui

}  // namespace morvane
