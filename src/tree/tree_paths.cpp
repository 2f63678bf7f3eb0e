/*
 * Converts between tree items and path texts in both directions. Going out, the walk from an item
 * up to the root gives a list of steps, which is written as JSONPath or as JSON Pointer. Coming
 * in, parse_path turns either notation into steps without looking at a tree, and item_at_path then
 * follows them down a given tree. Both directions ask children_read_as_array at each level, so a
 * path uses positions or keys according to how the tree would be read back.
 */
#include "tree/tree_paths.h"

#include "tree/tree_mapping.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace morvane {

namespace tree {

namespace {

// Qt returns a null parent() for a top-level item, so the invisible root stands in for it. The
// item must belong to a tree.
const QTreeWidgetItem* parent_of(const QTreeWidgetItem* item) {
    return item->parent() != nullptr ? item->parent() : item->treeWidget()->invisibleRootItem();
}

// The steps from the top of the document down to `item`: a position under an array, a key under
// an object.
QList<PathStep> steps_to(const QTreeWidgetItem* item) {
    QList<PathStep> steps;
    // A null item, a detached item and the single item of a scalar root all give no steps, which
    // both writers render as the whole document.
    if (item == nullptr || item->treeWidget() == nullptr || item->data(0, kRootScalarRole).toBool()) {
        return steps;
    }
    // The walk climbs from the item, so steps are prepended to end up root first. For the third
    // element of an array under key "a", index 2 is recorded first and "a" is then put before it.
    for (const QTreeWidgetItem* i = item; i != nullptr && i != i->treeWidget()->invisibleRootItem();
         i = i->parent()) {
        const QTreeWidgetItem* parent = parent_of(i);
        PathStep step;
        if (children_read_as_array(parent)) {
            step.kind = PathStep::Kind::Index;
            // The position among the siblings counts here, not the key text shown in column 0. The
            // cast is needed only because indexOfChild() takes a non-const pointer.
            step.index = parent->indexOfChild(const_cast<QTreeWidgetItem*>(i));
        } else {
            step.kind = PathStep::Kind::Name;
            step.text = i->text(0);
        }
        steps.prepend(step);
        if (i->parent() == nullptr) {
            break;
        }
    }
    return steps;
}

// Writes the name in single quotes with escapes that parse_path undoes. The name it's becomes
// 'it\'s'; double quotes need no escape.
QString quoted_name(const QString& name) {
    QString out = QStringLiteral("'");
    for (const QChar c : name) {
        switch (c.unicode()) {
            case '\'':
                out += QStringLiteral("\\'");
                break;
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\b':
                out += QStringLiteral("\\b");
                break;
            case '\f':
                out += QStringLiteral("\\f");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            default:
                if (c.unicode() < 0x20) {
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                } else {
                    out += c;
                }
        }
    }
    return out + QLatin1Char('\'');
}

// Accepts every UTF-16 unit from 0x80 up, which lets characters stored as surrogate pairs pass one
// half at a time.
bool is_name_first(QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

// A hyphen is not accepted, so $.a-b stops after "a" and is rejected; such a key needs the bracket
// form.
bool is_name_char(QChar c) {
    return is_name_first(c) || c.isDigit();
}

}  // namespace

// Names are always written in brackets, so dots and spaces in keys need no special case. The
// result looks like $['a'][2], and is plain $ when there are no steps.
QString json_path_of(const QTreeWidgetItem* item) {
    QString out = QStringLiteral("$");
    for (const PathStep& step : steps_to(item)) {
        out += step.kind == PathStep::Kind::Index
                   ? QStringLiteral("[%1]").arg(step.index)
                   : QLatin1Char('[') + quoted_name(step.text) + QLatin1Char(']');
    }
    return out;
}

QString json_pointer_of(const QTreeWidgetItem* item) {
    QString out;
    for (const PathStep& step : steps_to(item)) {
        QString token = step.kind == PathStep::Kind::Index ? QString::number(step.index) : step.text;
        // The tilde must be escaped first. In the other order "/" would become "~1" and then
        // "~01", which reads back as "~1".
        token.replace(QLatin1Char('~'), QStringLiteral("~0"));
        token.replace(QLatin1Char('/'), QStringLiteral("~1"));
        out += QLatin1Char('/') + token;
    }
    return out;
}

// An empty list is a success and means the whole document; failure is nullopt, with a message when
// `error` is given.
std::optional<QList<PathStep>> parse_path(const QString& input, QString* error) {
    const auto fail = [error](const QString& why, qsizetype at) -> std::optional<QList<PathStep>> {
        if (error != nullptr) {
            *error = QStringLiteral("%1 at position %2").arg(why).arg(at);
        }
        return std::nullopt;
    };
    const QString text = input.trimmed();
    QList<PathStep> steps;
    if (text.isEmpty() || text.startsWith(QLatin1Char('/'))) {
        if (text.isEmpty()) {
            return steps;
        }
        // The leading slash is dropped so that it does not add an empty first token. Empty tokens
        // are kept, since "" is a valid key: "/" gives one empty token.
        const QStringList tokens = text.mid(1).split(QLatin1Char('/'));
        for (const QString& raw : tokens) {
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw.at(i) == QLatin1Char('~') &&
                    (i + 1 >= raw.size() ||
                     (raw.at(i + 1) != QLatin1Char('0') && raw.at(i + 1) != QLatin1Char('1')))) {
                    return fail(QStringLiteral("\"~\" must be followed by 0 or 1"), i);
                }
            }
            QString token = raw;
            // "~1" has to be undone before "~0". The token "~01" then gives "~1", while the
            // reverse order would turn it into "/".
            token.replace(QStringLiteral("~1"), QStringLiteral("/"));
            token.replace(QStringLiteral("~0"), QStringLiteral("~"));
            // The kind stays open because "0" may be a position or a key; only the container met
            // in item_at_path settles it.
            steps.append({PathStep::Kind::Token, token, 0});
        }
        return steps;
    }
    if (!text.startsWith(QLatin1Char('$'))) {
        return fail(QStringLiteral("expected \"$\" or \"/\""), 0);
    }
    qsizetype i = 1;
    const qsizetype n = text.size();
    // Each turn consumes one whole step, either a dotted name or a bracket with its contents. A
    // lone "$" skips the loop and returns no steps.
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.')) {
            ++i;
            const qsizetype start = i;
            if (i >= n || !is_name_first(text.at(i))) {
                return fail(QStringLiteral("expected a member name"), i);
            }
            while (i < n && is_name_char(text.at(i))) {
                ++i;
            }
            steps.append({PathStep::Kind::Name, text.mid(start, i - start), 0});
            continue;
        }
        if (c != QLatin1Char('[')) {
            return fail(QStringLiteral("expected \".\" or \"[\""), i);
        }
        ++i;
        while (i < n && text.at(i).isSpace()) {
            ++i;
        }
        if (i < n && (text.at(i) == QLatin1Char('\'') || text.at(i) == QLatin1Char('"'))) {
            // Either quote may open a name, and only the same one closes it, so the other can
            // appear unescaped inside.
            const QChar quote = text.at(i++);
            QString name;
            bool closed = false;
            while (i < n) {
                const QChar d = text.at(i++);
                if (d == quote) {
                    closed = true;
                    break;
                }
                if (d != QLatin1Char('\\')) {
                    name += d;
                    continue;
                }
                // A backslash at the very end leaves `closed` false, so the name is reported as
                // unterminated below.
                if (i >= n) {
                    break;
                }
                const QChar e = text.at(i++);
                switch (e.unicode()) {
                    case 'b':
                        name += QLatin1Char('\b');
                        break;
                    case 'f':
                        name += QLatin1Char('\f');
                        break;
                    case 'n':
                        name += QLatin1Char('\n');
                        break;
                    case 'r':
                        name += QLatin1Char('\r');
                        break;
                    case 't':
                        name += QLatin1Char('\t');
                        break;
                    case 'u': {
                        bool ok = false;
                        const uint code = text.mid(i, 4).toUInt(&ok, 16);
                        // The length check is needed because mid() returns fewer characters near
                        // the end of the text, and a short run such as "41" would still convert.
                        // Each escape adds one UTF-16 unit, so a surrogate pair takes two.
                        if (!ok || text.mid(i, 4).size() != 4) {
                            return fail(QStringLiteral("expected four hex digits"), i);
                        }
                        name += QChar(static_cast<char16_t>(code));
                        i += 4;
                        break;
                    }
                    // Any other escaped character stands for itself, which covers both quotes, the
                    // backslash and the slash.
                    default:
                        name += e;
                }
            }
            if (!closed) {
                return fail(QStringLiteral("unterminated name"), i);
            }
            steps.append({PathStep::Kind::Name, name, 0});
        } else {
            const qsizetype start = i;
            // A minus sign counts only in first place. Empty brackets, a lone "-" and a number too
            // large for 64 bits all fail the conversion.
            while (i < n && (text.at(i).isDigit() || (i == start && text.at(i) == QLatin1Char('-')))) {
                ++i;
            }
            bool ok = false;
            const qint64 index = text.mid(start, i - start).toLongLong(&ok);
            if (!ok) {
                return fail(QStringLiteral("expected a name in quotes or an index"), start);
            }
            steps.append({PathStep::Kind::Index, QString(), index});
        }
        while (i < n && text.at(i).isSpace()) {
            ++i;
        }
        if (i >= n || text.at(i) != QLatin1Char(']')) {
            return fail(QStringLiteral("expected \"]\""), i);
        }
        ++i;
    }
    return steps;
}

// No steps means the whole document, which has no item of its own, so the result is null just as
// for a path that leads nowhere.
QTreeWidgetItem* item_at_path(QTreeWidget* tree, const QList<PathStep>& steps) {
    if (tree == nullptr || steps.isEmpty()) {
        return nullptr;
    }
    QTreeWidgetItem* at = tree->invisibleRootItem();
    for (const PathStep& step : steps) {
        const bool array = children_read_as_array(at);
        QTreeWidgetItem* next = nullptr;
        if (array) {
            qint64 index = step.index;
            // A quoted or dotted name never matches inside an array, even if it consists of
            // digits.
            bool ok = step.kind == PathStep::Kind::Index;
            if (step.kind == PathStep::Kind::Token) {
                // A JSON Pointer index: digits without a leading zero.
                ok = !step.text.isEmpty() &&
                     (step.text == QLatin1String("0") || !step.text.startsWith(QLatin1Char('0')));
                for (const QChar c : step.text) {
                    ok = ok && c.isDigit();
                }
                // A token too large for 64 bits clears `ok` here, so it finds nothing.
                index = ok ? step.text.toLongLong(&ok) : -1;
            } else if (ok && index < 0) {
                // With three children, -1 becomes 2, while -4 becomes -1 and fails the range
                // check.
                index += at->childCount();  // from the end, as JSONPath counts
            }
            if (ok && index >= 0 && index < at->childCount()) {
                next = at->child(static_cast<int>(index));
            }
        } else if (step.kind != PathStep::Kind::Index) {
            for (int i = 0; i < at->childCount(); ++i) {
                if (at->child(i)->text(0) == step.text) {
                    next = at->child(i);
                    break;
                }
            }
        }
        // One step that finds nothing ends the search; the part already matched is not returned.
        if (next == nullptr) {
            return nullptr;
        }
        at = next;
    }
    return at;
}

}  // namespace tree

}  // namespace morvane
