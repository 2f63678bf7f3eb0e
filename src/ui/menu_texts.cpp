#include "ui/menu_texts.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace morvane {

namespace ui {

namespace {

// The letter after a single "&" in `text`, lower-cased; a null character when there is none.
QChar mnemonic_of(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (text.at(i + 1) == QLatin1Char('&')) {
                ++i;  // a literal ampersand
                continue;
            }
            return text.at(i + 1).toLower();
        }
    }
    return QChar();
}

// `text` (whose ampersands, if any, are doubled already) with a "&" before the character at `index`.
QString with_marker(const QString& text, qsizetype index) {
    return text.left(index) + QLatin1Char('&') + text.mid(index);
}

// Where the mnemonic of `text` goes, given the letters taken: -1 when every letter is taken.
qsizetype mnemonic_index(const QString& text, const QSet<QChar>& taken) {
    const auto free_letter = [&](qsizetype i) {
        const QChar c = text.at(i);
        return c.isLetterOrNumber() && !taken.contains(c.toLower()) &&
               (i == 0 || text.at(i - 1) != QLatin1Char('&'));
    };
    // The initials of capitalised words first ("Open from &URL"), then those of the others.
    for (const bool capitals : {true, false}) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool word_start = i == 0 || text.at(i - 1).isSpace();
            if (word_start && (!capitals || text.at(i).isUpper()) && free_letter(i)) {
                return i;
            }
        }
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (free_letter(i)) {
            return i;
        }
    }
    return -1;
}

// Gives the entries of `actions` without a mnemonic one each, unique among them.
void assign_among(const QList<QAction*>& actions) {
    QSet<QChar> taken;
    for (const QAction* action : actions) {
        const QChar c = mnemonic_of(action->text());
        if (!c.isNull()) {
            taken.insert(c);
        }
    }
    for (QAction* action : actions) {
        const QString text = action->text();
        if (action->isSeparator() || text.isEmpty() || !mnemonic_of(text).isNull()) {
            continue;
        }
        const qsizetype index = mnemonic_index(text, taken);
        if (index < 0) {
            continue;
        }
        taken.insert(text.at(index).toLower());
        // A submenu's title is the text of its menu action, which the menu keeps in step.
        if (QMenu* menu = action->menu()) {
            menu->setTitle(with_marker(text, index));
        } else {
            action->setText(with_marker(text, index));
        }
    }
}

}  // namespace

QString plain_menu_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text.at(i);
    }
    if (out.endsWith(QChar(0x2026))) {
        out.chop(1);
    }
    return out;
}

void assign_mnemonics(QMenuBar* bar) {
    if (bar == nullptr) {
        return;
    }
    const QList<QAction*> menus = bar->actions();
    assign_among(menus);
    for (QAction* entry : menus) {
        if (QMenu* menu = entry->menu()) {
            assign_among(menu->actions());
        }
    }
}

void set_theme_icon(QAction* action, const QString& theme_name, QStyle::StandardPixmap fallback) {
    if (action == nullptr) {
        return;
    }
    QIcon icon = QIcon::fromTheme(theme_name);
    if (icon.isNull() && fallback != QStyle::SP_CustomBase) {
        icon = QApplication::style()->standardIcon(fallback);
    }
    if (!icon.isNull()) {
        action->setIcon(icon);
    }
}

}  // namespace ui

}  // namespace morvane
