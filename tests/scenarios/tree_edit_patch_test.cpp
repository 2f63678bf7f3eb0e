// A tree edit in the split view patches the document and the code pane in the places it touched
// instead of reading the whole tree and writing the whole text. Whatever the edits, one after the
// other, the document is the reading of the whole tree and the code pane its whole text, as the full
// rewrite leaves them; and most edits are patched indeed.
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTextDocument>

#include "editor/code_editor.h"
#include "json/writer.h"
#include "split/split_view_sync.h"
#include "support/tree_snapshot.h"
#include "support/window_fixture.h"
#include "tree/tree_mapping.h"
#include "ui/json_text.h"

namespace morvane {

using morvane::test::WindowTest;
namespace json = morvane::json;

namespace {

// Texts that read back as other kinds (numbers, booleans, null), keys that are whole numbers (an
// object whose keys all are reads back as an array) and keys met twice.
const char* const kTexts[] = {"7", "word", "", "true", "NULL", "1.5", "#0f0", "12", "-3", "x y"};
const char* const kKeys[] = {"a", "b", "1", "0", "k", "id", " 2"};

json::Value random_value(QRandomGenerator& rng, int depth) {
    switch (rng.bounded(depth > 2 ? 5u : 8u)) {
        case 0:
            return json::Value(nullptr);
        case 1:
            return json::Value(rng.bounded(2u) == 1);
        case 2:
            return json::Value(static_cast<std::int64_t>(rng.bounded(50)) - 10);
        case 3:
            return json::Value(0.25 * rng.bounded(9u));
        case 4:
            return json::Value(kTexts[rng.bounded(static_cast<quint32>(std::size(kTexts)))]);
        case 5:
            return rng.bounded(2u) ? json::Value(json::Array{}) : json::Value(json::Object{});
        case 6: {
            json::Array a;
            for (unsigned i = 0, n = rng.bounded(5u); i < n; ++i) {
                a.push_back(random_value(rng, depth + 1));
            }
            return json::Value(std::move(a));
        }
        default: {
            json::Object o;
            for (unsigned i = 0, n = rng.bounded(5u); i < n; ++i) {
                o.set(kKeys[rng.bounded(static_cast<quint32>(std::size(kKeys)))],
                      random_value(rng, depth + 1));
            }
            return json::Value(std::move(o));
        }
    }
}

json::Value random_document(QRandomGenerator& rng) {
    json::Array records;
    for (unsigned i = 0, n = 3 + rng.bounded(12u); i < n; ++i) {
        json::Object record;
        record.set("id", json::Value(static_cast<std::int64_t>(i)));
        record.set("name", json::Value("r\u2028" + std::to_string(i)));
        record.set("v", random_value(rng, 1));
        record.set("w", random_value(rng, 1));
        records.push_back(json::Value(std::move(record)));
    }
    json::Object root;
    root.set("records", json::Value(std::move(records)));
    root.set("meta", random_value(rng, 1));
    root.set("name", json::Value("doc"));
    return json::Value(std::move(root));
}

template <typename T>
T pick(QRandomGenerator& rng, const QList<T>& list) {
    return list[static_cast<int>(rng.bounded(static_cast<quint32>(list.size())))];
}

class TreeEditPatchTest : public WindowTest {
protected:
    json::Layout layout() const {
        return window->split_text->current_mode == QLatin1String("minify") ? json::Layout::Compact
                                                                           : json::Layout::Beautified;
    }

    // One random edit of the split tree, made as the user makes it.
    void random_edit(QRandomGenerator& rng) {
        QTreeWidget* tree = window->split_tree;
        const QList<QTreeWidgetItem*> items = morvane::test::all_tree_items(tree);
        if (items.isEmpty()) {
            QGuiApplication::clipboard()->setText(QStringLiteral(R"({"a": 1, "b": [2, {"c": null}]})"));
            tree->setCurrentItem(nullptr);
            tree->setFocus();
            window->paste_action();
            return;
        }
        switch (rng.bounded(6u)) {
            case 0: {  // a value typed into a leaf
                QList<QTreeWidgetItem*> leaves;
                for (QTreeWidgetItem* item : items) {
                    if (item->childCount() == 0) {
                        leaves << item;
                    }
                }
                if (!leaves.isEmpty()) {
                    pick(rng, leaves)
                        ->setText(1, QString::fromUtf8(
                                         kTexts[rng.bounded(static_cast<quint32>(std::size(kTexts)))]));
                }
                break;
            }
            case 1:  // a key renamed
                pick(rng, items)
                    ->setText(0,
                              QString::fromUtf8(kKeys[rng.bounded(static_cast<quint32>(std::size(kKeys)))]));
                break;
            case 2: {  // a few items deleted
                tree->clearSelection();
                for (unsigned i = 0, n = 1 + rng.bounded(3u); i < n; ++i) {
                    pick(rng, items)->setSelected(true);
                }
                window->force_delete_items(tree);
                break;
            }
            case 3: {  // members pasted under an item (a leaf too), or at the top
                json::Object pasted;
                for (unsigned i = 0, n = 1 + rng.bounded(3u); i < n; ++i) {
                    pasted.set(kKeys[rng.bounded(static_cast<quint32>(std::size(kKeys)))],
                               random_value(rng, 2));
                }
                QGuiApplication::clipboard()->setText(
                    QString::fromStdString(json::write(json::Value(std::move(pasted)))));
                tree->setCurrentItem(rng.bounded(6u) == 0 ? nullptr : pick(rng, items));
                tree->setFocus();  // a paste goes to the pane that has the focus
                window->paste_action();
                break;
            }
            default: {  // an item dragged above, below or onto another
                QTreeWidgetItem* dragged = pick(rng, items);
                QTreeWidgetItem* target = pick(rng, items);
                for (QTreeWidgetItem* p = target->parent(); p != nullptr; p = p->parent()) {
                    p->setExpanded(true);
                }
                tree->clearSelection();
                tree->setCurrentItem(dragged);
                tree->scrollToItem(target);
                QApplication::processEvents();
                const QRect r = tree->visualItemRect(target);
                const int y = std::array{r.top() + 1, r.center().y(), r.bottom() - 1}[rng.bounded(3u)];
                QMimeData mime;
                QDropEvent event(QPointF(r.center().x(), y), Qt::MoveAction, &mime, Qt::LeftButton,
                                 Qt::NoModifier);
                window->handleDropEvent(&event, tree);
                break;
            }
        }
    }
};

TEST_F(TreeEditPatchTest, EditAfterEditEndsAsTheWholeRewriteWould) {
    CodeEditor* pane = window->split_text;
    std::size_t edits = 0;
    for (quint32 seed = 1; seed <= 30; ++seed) {
        QRandomGenerator rng(seed);
        window->_open_file(write_file(QStringLiteral("doc.json"),
                                      QByteArray::fromStdString(json::write(random_document(rng)))));
        ASSERT_EQ(window->stack->currentWidget(), window->split_widget);
        if (seed % 3 == 0) {
            pane->minify_button->click();
        }
        window->split_tree->expandAll();
        // The text as read from the file may not be what the tree reads back as ("12" reads as a
        // number): the tree's reading is written first, as the first edit would write it.
        window->update_split_view(true);
        for (int step = 0; step < 25; ++step) {
            if (rng.bounded(10u) == 0) {
                // A keystroke in the code pane: the next tree edit starts from the text's reading.
                const QString text = pane->document_text();
                QTextCursor cursor(pane->document());
                cursor.setPosition(static_cast<int>(text.size()));
                cursor.insertText(QStringLiteral(" "));
                // The text no longer is the document as written: the next tree edit writes it all.
                QTreeWidgetItem* leaf = window->split_tree->topLevelItem(0);
                while (leaf->childCount() > 0) {
                    leaf = leaf->child(leaf->childCount() - 1);
                }
                // A text of the leaf's own kind, which its item takes as it is.
                const morvane::tree::ValueType type = morvane::tree::item_type(leaf);
                QString typed = QStringLiteral("typed %1").arg(step);
                if (type == morvane::tree::ValueType::Number) {
                    typed = QString::number(1000 + step);
                } else if (type == morvane::tree::ValueType::Bool) {
                    typed = leaf->text(1) == QLatin1StringView("true") ? QStringLiteral("false")
                                                                       : QStringLiteral("true");
                } else if (type == morvane::tree::ValueType::Null) {
                    leaf->setText(0, QStringLiteral("renamed %1").arg(step));
                    typed = leaf->text(1);
                }
                const std::size_t patched = window->split_sync->patched_refreshes();
                leaf->setText(1, typed);
                ASSERT_EQ(window->split_sync->patched_refreshes(), patched);
                ASSERT_EQ(pane->document_text(), json_text_for_editor(window->data, layout()));
            }
            const std::size_t patched_before = window->split_sync->patched_refreshes();
            random_edit(rng);
            QApplication::processEvents();
            edits += window->split_sync->patched_refreshes() - patched_before;

            const json::Value reading = window->tree_to_dict(nullptr, window->split_tree);
            ASSERT_EQ(json::write(window->data), json::write(reading)) << "seed " << seed << " step " << step;
            ASSERT_EQ(window->data, reading) << "seed " << seed << " step " << step;
            ASSERT_EQ(pane->document_text().toStdString(),
                      json_text_for_editor(reading, layout()).toStdString())
                << "seed " << seed << " step " << step;
            ASSERT_FALSE(pane->document()->isUndoAvailable());
            ASSERT_FALSE(pane->document()->isModified());
        }
    }
    // Most edits took the patch (the first after opening and after a keystroke cannot).
    EXPECT_GT(edits, 400u) << edits;
}

}  // namespace

}  // namespace morvane
