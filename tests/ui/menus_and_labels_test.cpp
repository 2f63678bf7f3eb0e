// The shared helpers behind the menus and the status rows: mnemonics given to a whole menu bar,
// the plain text of a menu entry, contrast ratios, and the label that shortens its text in the middle.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>

#include "ui/elided_label.h"
#include "ui/menu_texts.h"
#include "ui/theme.h"

namespace morvane {

using morvane::ui::assign_mnemonics;
using morvane::ui::plain_menu_text;

namespace {

QChar mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (text.at(i + 1) == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return text.at(i + 1).toLower();
        }
    }
    return QChar();
}

TEST(MenuTexts, PlainTextDropsTheMarkerAndTheEllipsisOnly) {
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"&File", "File"},
        {"Save &As\u2026", "Save As"},
        {"Fish && &Chips", "Fish & Chips"},
        {"Plain", "Plain"},
        {"Wait\u2026 for it", "Wait\u2026 for it"},
        {"&", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain_menu_text(QString::fromUtf8(c.text)), QString::fromUtf8(c.plain)) << c.text;
    }
}

// Every menu and item gets a mnemonic unique among its siblings; one chosen by hand stays, and
// its letter is not given again; texts otherwise keep every character.
TEST(MenuTexts, MnemonicsAreGivenOnceAndUniquelyPerMenu) {
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    QMenu* fancy = bar.addMenu(QStringLiteral("Fancy"));
    bar.addMenu(QStringLiteral("&Help"));
    const QStringList items = {"New File", "Open File", "Open from URL", "Save",          "Save As",
                               "Settings", "Exit",      "E&xport",       "Fish && Chips", "Sync"};
    for (const QString& text : items) {
        file->addAction(text);
    }
    file->addSeparator();
    fancy->addAction(QStringLiteral("Open"));
    QMenu* sub = file->addMenu(QStringLiteral("Recent Files"));
    sub->addAction(QStringLiteral("/home/me/a.json"));

    assign_mnemonics(&bar);

    QStringList bar_texts;
    for (QAction* a : bar.actions()) {
        bar_texts << a->text();
    }
    EXPECT_EQ(bar_texts, QStringList({"&File", "F&ancy", "&Help"}));

    QSet<QChar> letters;
    QStringList texts;
    for (QAction* a : file->actions()) {
        if (a->isSeparator()) {
            continue;
        }
        texts << a->text();
        const QChar m = mnemonic(a->text());
        ASSERT_FALSE(m.isNull()) << a->text().toStdString();
        EXPECT_FALSE(letters.contains(m)) << a->text().toStdString();
        letters.insert(m);
        EXPECT_EQ(plain_menu_text(a->text()), plain_menu_text(items.value(texts.size() - 1, a->text())));
    }
    EXPECT_EQ(texts,
              QStringList({"&New File", "&Open File", "Open from &URL", "&Save", "Save &As", "S&ettings",
                           "Ex&it", "E&xport", "&Fish && Chips", "S&ync", "&Recent Files"}));
    EXPECT_EQ(sub->title(), QStringLiteral("&Recent Files"));
    // The items of a submenu are its own business (recent files are rebuilt from paths).
    EXPECT_EQ(sub->actions().first()->text(), QStringLiteral("/home/me/a.json"));
    EXPECT_EQ(fancy->actions().first()->text(), QStringLiteral("&Open"));

    // Run again: nothing changes.
    assign_mnemonics(&bar);
    EXPECT_EQ(file->actions().first()->text(), QStringLiteral("&New File"));
}

TEST(Contrast, RatiosFollowTheWcagFormula) {
    EXPECT_NEAR(contrast_ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
    // #2ecc71 on white, the green "Valid data" once had: about 2:1.
    EXPECT_NEAR(contrast_ratio(QColor(0x2e, 0xcc, 0x71), Qt::white), 2.1, 0.05);
}

// Every text colour of the status rows reads at 4.5:1 or better on its row, in both themes.
TEST(Contrast, StatusRowColoursAreReadableInBothThemes) {
    for (bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        const QColor row = status_colors::row_background(light);
        EXPECT_GE(contrast_ratio(status_colors::row_text(light), row), 4.5);
        EXPECT_GE(contrast_ratio(status_colors::valid_text(light), row), 4.5);
    }
    EXPECT_GE(contrast_ratio(Qt::white, status_colors::error_background()), 4.5);
}

// A text too long for the label is shortened in its middle, keeping both ends; text() stays whole
// and the label does not ask the layout for the room of the whole text.
TEST(ElidedLabelTest, ShortensInTheMiddleAndKeepsTheWholeText) {
    ElidedLabel label;
    const QString message =
        QStringLiteral("Expecting property name enclosed in double quotes: line 1234 column 56 (char 78901)");
    label.setText(message);
    label.resize(label.fontMetrics().horizontalAdvance(message) + 20, 20);
    EXPECT_FALSE(label.is_elided());
    EXPECT_EQ(label.shown_text(), message);

    label.resize(label.fontMetrics().horizontalAdvance(message) / 2, 20);
    EXPECT_TRUE(label.is_elided());
    const QString shown = label.shown_text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Expecting"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("(char 78901)"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
    EXPECT_EQ(label.text(), message);
    EXPECT_LT(label.minimumSizeHint().width(), 40);
}

}  // namespace

}  // namespace morvane
