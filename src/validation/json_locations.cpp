/*
 * Finds the values that JSON Pointers name, in raw text and in a tree widget. For text, the
 * pointers are merged into one tree of path nodes, and Locator walks the text once, going into a
 * value only where a node has children and skipping the rest by counting brackets. Its reading
 * methods take a start position and return the one just after what they read. For the widget, one
 * function climbs from an item to build a pointer and the other descends from a pointer to an
 * item, using the same escaping rules.
 */
#include "validation/json_locations.h"

#include "tree/tree_mapping.h"

#include <QHash>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <vector>

namespace morvane {

namespace validation {

QStringList pointer_tokens(const QString& pointer) {
    QStringList tokens;
    if (pointer.isEmpty()) {
        return tokens;
    }
    // The first character is dropped unseen, so a pointer that is not empty must begin with '/'.
    // "/" gives one empty token, which names the key "".
    const QStringList parts = pointer.mid(1).split(QLatin1Char('/'));
    for (QString part : parts) {
        // "~1" has to go first: "~01" stands for the key "~1", and decoding "~0" first would turn
        // it into "~1" and then wrongly into "/".
        part.replace(QStringLiteral("~1"), QStringLiteral("/"));
        part.replace(QStringLiteral("~0"), QStringLiteral("~"));
        tokens.push_back(part);
    }
    return tokens;
}

QString pointer_step(const QString& key) {
    QString token = key;
    // '~' is escaped before '/', or the '~' of a fresh "~1" would be escaped again: "a/b" would
    // end up as "a~01b".
    token.replace(QLatin1Char('~'), QStringLiteral("~0"));
    token.replace(QLatin1Char('/'), QStringLiteral("~1"));
    return QLatin1Char('/') + token;
}

namespace {

// The paths asked for, as a tree of tokens: a node per prefix, with the pointers ending there.
struct PathNode {
    // Indexes into the vector of nodes rather than addresses, which would not survive the vector's
    // growth.
    QHash<QString, int> children;
    // Positions in the result list; there are several when the same pointer was asked for more
    // than once.
    std::vector<int> targets;
};

// Walks the text without checking its syntax, so the text must already be known to read as JSON.
// It holds only a view and references: the text, the nodes and the result list must outlive it.
class Locator {
public:
    Locator(QStringView text, std::vector<PathNode>& nodes, QList<TextRange>& out)
        : text_(text), nodes_(nodes), out_(out) {}

    // Reads the value at `pos` (after blanks) for path node `node`; returns the position after it.
    qsizetype value(qsizetype pos, int node) {
        pos = skip_blanks(pos);
        const qsizetype start = pos;
        qsizetype end;
        // A node without children needs nothing from inside the value, so only its end is looked
        // for. The size test guards the reads of text_[pos] in the branches below.
        if (nodes_[static_cast<std::size_t>(node)].children.isEmpty() || pos >= text_.size()) {
            end = skip_value(pos);
        } else if (text_[pos] == QLatin1Char('{')) {
            end = object(pos, node);
        } else if (text_[pos] == QLatin1Char('[')) {
            end = array(pos, node);
        } else {
            end = skip_value(pos);
        }
        // Recorded after the value is read, when its end is known. In {"a": 12} the pointer "/a"
        // gets start 6 and end 8. If a key occurs twice in an object, the later range replaces the
        // earlier one.
        for (int target : nodes_[static_cast<std::size_t>(node)].targets) {
            out_[target] = TextRange{start, end};
        }
        return end;
    }

private:
    qsizetype object(qsizetype pos, int node) {
        ++pos;  // '{'
        while (true) {
            pos = skip_blanks(pos);
            if (pos >= text_.size()) {
                return pos;
            }
            if (text_[pos] == QLatin1Char('}')) {
                return pos + 1;
            }
            if (text_[pos] == QLatin1Char(',')) {
                ++pos;
                continue;
            }
            QString key;
            pos = read_string(pos, &key);
            pos = skip_blanks(pos);
            if (pos < text_.size() && text_[pos] == QLatin1Char(':')) {
                ++pos;
            }
            // value() skips leading blanks itself but skip_value() does not, so the second branch
            // does it first.
            const int child = nodes_[static_cast<std::size_t>(node)].children.value(key, -1);
            pos = child >= 0 ? value(pos, child) : skip_value(skip_blanks(pos));
        }
    }

    qsizetype array(qsizetype pos, int node) {
        ++pos;  // '['
        qsizetype index = 0;
        while (true) {
            pos = skip_blanks(pos);
            if (pos >= text_.size()) {
                return pos;
            }
            if (text_[pos] == QLatin1Char(']')) {
                return pos + 1;
            }
            if (text_[pos] == QLatin1Char(',')) {
                ++pos;
                // The index advances at commas, not after values: in [5, 7] the 5 is read at index
                // 0, and the comma makes it 1 for the 7.
                ++index;
                continue;
            }
            // Elements are looked up by the decimal text of their index, so a token such as "01"
            // matches none.
            const int child =
                nodes_[static_cast<std::size_t>(node)].children.value(QString::number(index), -1);
            pos = child >= 0 ? value(pos, child) : skip_value(pos);
        }
    }

    qsizetype skip_blanks(qsizetype pos) const {
        while (pos < text_.size() && text_[pos].isSpace()) {
            ++pos;
        }
        return pos;
    }

    // The position after the string starting at `pos`; its decoded text in *decoded when asked.
    qsizetype read_string(qsizetype pos, QString* decoded) const {
        ++pos;  // '"'
        while (pos < text_.size()) {
            const QChar c = text_[pos];
            if (c == QLatin1Char('"')) {
                return pos + 1;
            }
            if (c != QLatin1Char('\\')) {
                if (decoded) {
                    decoded->append(c);
                }
                ++pos;
                continue;
            }
            // A backslash as the very last character has nothing to escape; stopping here avoids
            // reading past the end.
            if (pos + 1 >= text_.size()) {
                return text_.size();
            }
            const QChar e = text_[pos + 1];
            pos += 2;
            if (!decoded) {
                continue;
            }
            switch (e.unicode()) {
                case 'b':
                    decoded->append(QChar(0x08));
                    break;
                case 'f':
                    decoded->append(QChar(0x0C));
                    break;
                case 'n':
                    decoded->append(QChar(0x0A));
                    break;
                case 'r':
                    decoded->append(QChar(0x0D));
                    break;
                case 't':
                    decoded->append(QChar(0x09));
                    break;
                case 'u': {
                    bool ok = false;
                    // Each escape gives one UTF-16 unit. A character outside the basic plane is
                    // written as two escapes, whose units are appended in turn and form its
                    // surrogate pair.
                    const ushort unit = text_.mid(pos, 4).toString().toUShort(&ok, 16);
                    if (ok) {
                        decoded->append(QChar(unit));
                        pos += 4;
                    }
                    break;
                }
                // Covers the escapes that stand for themselves: the quote, the backslash and the
                // slash.
                default:
                    decoded->append(e);
                    break;
            }
        }
        return pos;
    }

    // The position after the value starting at `pos`, read without looking inside it.
    qsizetype skip_value(qsizetype pos) const {
        if (pos >= text_.size()) {
            return pos;
        }
        const QChar first = text_[pos];
        if (first == QLatin1Char('"')) {
            return read_string(pos, nullptr);
        }
        if (first == QLatin1Char('{') || first == QLatin1Char('[')) {
            // One counter serves both kinds of bracket, which is enough because they nest properly
            // in valid JSON. Strings are passed over whole, so in [{"a":"]"}] the quoted bracket
            // is not counted: the depth goes 1, 2, 1, 0.
            qsizetype depth = 0;
            while (pos < text_.size()) {
                const QChar c = text_[pos];
                if (c == QLatin1Char('"')) {
                    pos = read_string(pos, nullptr);
                    continue;
                }
                if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
                    ++depth;
                } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
                    if (--depth == 0) {
                        return pos + 1;
                    }
                }
                ++pos;
            }
            return pos;
        }
        // A number, true, false or null has no closing mark of its own; it ends at a comma, a
        // closing bracket, a blank or the end of the text.
        while (pos < text_.size()) {
            const QChar c = text_[pos];
            if (c == QLatin1Char(',') || c == QLatin1Char('}') || c == QLatin1Char(']') || c.isSpace()) {
                break;
            }
            ++pos;
        }
        return pos;
    }

    QStringView text_;
    std::vector<PathNode>& nodes_;
    QList<TextRange>& out_;
};

}  // namespace

// Builds the node tree in full before reading the text. "/a/b" and "/a/c" share a prefix and make
// four nodes: the root, a, b and c. An empty pointer has no tokens, so its target stays on node 0,
// the whole document.
QList<TextRange> locate_in_text(QStringView text, const QStringList& pointers) {
    // Entries start as "not found" (-1), and those whose value never turns up stay that way.
    QList<TextRange> out(pointers.size());
    std::vector<PathNode> nodes(1);
    for (qsizetype i = 0; i < pointers.size(); ++i) {
        int node = 0;
        for (const QString& token : pointer_tokens(pointers[i])) {
            int next = nodes[static_cast<std::size_t>(node)].children.value(token, -1);
            if (next < 0) {
                // The new node's index is the size before it is appended. Nodes are looked up by
                // index each time, since appending may move them.
                next = static_cast<int>(nodes.size());
                nodes[static_cast<std::size_t>(node)].children.insert(token, next);
                nodes.emplace_back();
            }
            node = next;
        }
        nodes[static_cast<std::size_t>(node)].targets.push_back(static_cast<int>(i));
    }
    Locator(text, nodes, out).value(0, 0);
    return out;
}

QString pointer_of_item(const QTreeWidgetItem* item) {
    QString pointer;
    // Climbs from the item to the top, so each step goes in front of those already collected. A
    // null item gives the empty pointer.
    for (; item != nullptr; item = item->parent()) {
        if (item->data(0, morvane::tree::kRootScalarRole).toBool()) {
            break;  // the single item of a scalar document stands for the whole document
        }
        pointer.prepend(pointer_step(item->text(0)));
    }
    return pointer;
}

QTreeWidgetItem* item_at_pointer(QTreeWidget* tree, const QString& pointer) {
    QTreeWidgetItem* item = tree->invisibleRootItem();
    const QStringList tokens = pointer_tokens(pointer);
    if (tokens.isEmpty()) {
        QTreeWidgetItem* first = tree->topLevelItem(0);
        return first && first->data(0, morvane::tree::kRootScalarRole).toBool() ? first : nullptr;
    }
    for (const QString& token : tokens) {
        QTreeWidgetItem* next = nullptr;
        if (morvane::tree::children_read_as_array(item)) {
            bool ok = false;
            const int index = token.toInt(&ok);
            // toInt() also accepts forms such as "+1" or "01"; comparing with the number written
            // back lets through only the plain form a pointer may use.
            if (ok && index >= 0 && index < item->childCount() && token == QString::number(index)) {
                next = item->child(index);
            }
        } else {
            // Among children with the same key the first one is taken.
            for (int i = 0; i < item->childCount(); ++i) {
                if (item->child(i)->text(0) == token) {
                    next = item->child(i);
                    break;
                }
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        item = next;
    }
    return item;
}

}  // namespace validation

}  // namespace morvane
