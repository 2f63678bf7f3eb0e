// Preview texts: overlong lines cut with a note of what was left out, everything else as it is.
#include <gtest/gtest.h>

#include <QString>

#include "ui/preview_text.h"

namespace morvane {

using morvane::ui::preview_text;

TEST(PreviewText, CutsOnlyOverlongLinesAndSaysHowMuchIsLeftOut) {
    const QString note =
        QStringLiteral(" \u2026 (%1 more characters on this line; not shown in the preview)");
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("short\nlines\n"), QStringLiteral("short\nlines\n")},
        {QString(10, QLatin1Char('x')), QString(10, QLatin1Char('x'))},  // exactly the limit
        {QString(12, QLatin1Char('x')), QString(10, QLatin1Char('x')) + note.arg(2)},
        {QStringLiteral("a\n") + QString(15, QLatin1Char('y')) + QStringLiteral("\nb\n"),
         QStringLiteral("a\n") + QString(10, QLatin1Char('y')) + note.arg(5) + QStringLiteral("\nb\n")},
        // A character above U+FFFF across the cut stays whole (it goes to the left-out part).
        {QString(9, QLatin1Char('z')) + QStringLiteral("\U0001F600") + QStringLiteral("zz"),
         QString(9, QLatin1Char('z')) + note.arg(4)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preview_text(c.text, 10), c.shown) << c.text.toStdString();
    }
    // The default limit leaves ordinary texts alone.
    const QString wide(morvane::ui::kPreviewLineChars, QLatin1Char('w'));
    EXPECT_EQ(preview_text(wide), wide);
    EXPECT_EQ(preview_text(wide + QLatin1Char('w')).size(),
              morvane::ui::kPreviewLineChars + note.arg(1).size());
}

}  // namespace morvane
