// Whatever shortcut the split view takes, its end state after each keystroke in the code pane and
// each edit in the tree pane is the one a full rebuild gives: after a keystroke, the tree that
// recording the expanded paths, clearing, filling from the text and expanding those paths again
// leaves; after a tree edit, the code pane that setting the whole new text leaves (text, cursor,
// scroll position, colours, an empty undo history).
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include "editor/code_editor.h"
#include "json/writer.h"
#include "split/tree_overlay.h"
#include "support/small_documents.h"
#include "support/tree_snapshot.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;
namespace json = morvane::json;

namespace {

// Few keys and texts; edits also add and remove elements.
morvane::test::SmallDocumentShape sync_shape() {
    return {
        .leaf_depth = 2,
        .leaf_kinds = 5u,
        .integer_span = 50u,
        .integer_offset = 10,
        .infinity_one_in = 0u,
        .fraction_step = 0.5,
        .fraction_steps = 7u,
        .texts = {"", "red", "#0f0", "word", "12", "false"},
        .keys = {"a", "b", "c", "1", "k"},
        .max_members = 5u,
        .descend_one_in = 4u,
        .grow_and_shrink = true,
    };
}

json::Value random_member_value(QRandomGenerator& rng, int depth) {
    return morvane::test::SmallDocuments(rng, sync_shape()).value(depth);
}

// `value` with one member or element somewhere replaced, added or removed.
json::Value edited(const json::Value& value, QRandomGenerator& rng) {
    return morvane::test::SmallDocuments(rng, sync_shape()).edited(value);
}

QStringList snapshot(QTreeWidget* tree) {
    return morvane::test::tree_snapshot(tree);
}

// A document of a few records: most keystrokes change one small part of it.
json::Value random_document(QRandomGenerator& rng) {
    json::Array records;
    for (unsigned i = 0, n = 2 + rng.bounded(4u); i < n; ++i) {
        json::Object record;
        record.set("id", json::Value(static_cast<std::int64_t>(i)));
        record.set("v", random_member_value(rng, 1));
        record.set("w", random_member_value(rng, 1));
        records.push_back(json::Value(std::move(record)));
    }
    json::Object root;
    root.set("records", json::Value(std::move(records)));
    root.set("name", json::Value("doc"));
    return json::Value(std::move(root));
}

// Replaces the pane's text by `text` as typing would: one change of the part that differs.
void type_text(CodeEditor* pane, const QString& text) {
    const QString old = pane->document_text();
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < text.size() && old[prefix] == text[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < text.size() - prefix &&
           old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
        ++suffix;
    }
    QTextCursor cursor(pane->document());
    cursor.setPosition(static_cast<int>(prefix));
    cursor.setPosition(static_cast<int>(old.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(text.mid(prefix, text.size() - suffix - prefix));
}

class SyncEndStateTest : public WindowTest {};

TEST_F(SyncEndStateTest, KeystrokesLeaveTheTreeARebuildWouldLeave) {
    QTreeWidget* t = window->split_tree;
    for (quint32 seed = 1; seed <= 60; ++seed) {
        QRandomGenerator rng(seed);
        json::Value doc = random_document(rng);
        window->_open_file(
            write_file(QStringLiteral("doc.json"), QByteArray::fromStdString(json::write(doc))));
        ASSERT_EQ(window->stack->currentWidget(), window->split_widget);
        for (int step = 0; step < 12; ++step) {
            // What a user may do between keystrokes: fold and unfold items (as clicks do, with
            // signals), select some, now and then edit a value in the tree.
            const QList<QTreeWidgetItem*> items = morvane::test::all_tree_items(t);
            for (QTreeWidgetItem* item : items) {
                if (rng.bounded(12u) == 0) {
                    item->setExpanded(!item->isExpanded());
                }
            }
            for (QTreeWidgetItem* item : items) {
                // Only items on screen can be clicked.
                bool shown = true;
                for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) {
                    shown = shown && p->isExpanded();
                }
                if (shown && rng.bounded(12u) == 0) {
                    item->setSelected(true);
                }
            }
            if (rng.bounded(6u) == 0 && !items.isEmpty()) {
                QTreeWidgetItem* item =
                    items[static_cast<int>(rng.bounded(static_cast<quint32>(items.size())))];
                if (item->childCount() == 0) {
                    item->setText(1, QStringLiteral("7"));
                }
            }
            if (rng.bounded(5u) == 0) {
                // A keystroke that breaks the text: the overlay covers the tree, which stays as it is.
                const QStringList before = snapshot(t);
                type_text(window->split_text, window->split_text->document_text() + QStringLiteral(","));
                ASSERT_TRUE(window->tree_overlay->isVisible());
                ASSERT_FALSE(t->isEnabled());
                ASSERT_EQ(snapshot(t), before);
                type_text(window->split_text, window->split_text->document_text().chopped(1));
                ASSERT_FALSE(window->tree_overlay->isVisible());
            }
            const QList<QList<int>> expanded = window->get_expanded_items(t);
            const QStringList before_key = snapshot(t);
            const json::Value next = edited(window->data, rng);
            const QString next_text = QString::fromStdString(json::write(next));
            if (next_text == window->split_text->document_text()) {
                continue;  // no keystroke: nothing to refresh
            }
            type_text(window->split_text, next_text);
            ASSERT_EQ(window->data, next) << "seed " << seed << " step " << step;
            ASSERT_TRUE(t->isEnabled());
            const QStringList in_place = snapshot(t);
            const json::Value read_back = window->tree_to_dict(nullptr, t);

            // The rebuild from the same state: the expanded paths recorded before the keystroke.
            window->rebuild_split_tree(next);
            window->restore_expanded_items(t, expanded);
            ASSERT_EQ(in_place.join(QLatin1Char('\n')).toStdString(),
                      snapshot(t).join(QLatin1Char('\n')).toStdString())
                << "seed " << seed << " step " << step << "\nbefore\n"
                << before_key.join(QLatin1Char('\n')).toStdString() << "\nafter "
                << json::write(next, {json::Layout::Compact});
            ASSERT_EQ(read_back, window->tree_to_dict(nullptr, t));
            ASSERT_EQ(t->currentItem(), nullptr);
            // Leave the tree as the keystroke left it, for the next step to start from.
            window->split_text->setPlainText(next_text);
            window->restore_expanded_items(t, expanded);
        }
    }
}

TEST_F(SyncEndStateTest, TreeEditsLeaveTheCodePaneSettingTheWholeTextWouldLeave) {
    CodeEditor* pane = window->split_text;
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator rng(seed);
        // Long enough to scroll: a document of many records.
        json::Array records;
        for (int i = 0; i < 40; ++i) {
            records.push_back(random_document(rng));
        }
        window->_open_file(write_file(QStringLiteral("doc.json"), QByteArray::fromStdString(json::write(
                                                                      json::Value(std::move(records))))));
        if (seed % 3 == 0) {
            pane->minify_button->click();
        }
        const int length = pane->document()->characterCount() - 1;
        QTextCursor cursor = pane->textCursor();
        cursor.setPosition(static_cast<int>(rng.bounded(static_cast<quint32>(length))));
        pane->setTextCursor(cursor);
        pane->verticalScrollBar()->setValue(
            static_cast<int>(rng.bounded(static_cast<quint32>(pane->verticalScrollBar()->maximum() + 1))));
        const int offset = pane->textCursor().position();

        // A value edit somewhere in the tree.
        const QList<QTreeWidgetItem*> items = morvane::test::all_tree_items(window->split_tree);
        QTreeWidgetItem* leaf = nullptr;
        while (leaf == nullptr || leaf->childCount() > 0) {
            leaf = items[static_cast<int>(rng.bounded(static_cast<quint32>(items.size())))];
        }
        leaf->setText(1, QStringLiteral("edited %1").arg(seed));
        QApplication::processEvents();

        const QString text = pane->toPlainText();
        EXPECT_EQ(text, json_text_for_editor(window->data, pane->current_mode == QLatin1String("minify")
                                                               ? json::Layout::Compact
                                                               : json::Layout::Beautified))
            << "seed " << seed;
        EXPECT_EQ(window->data, window->tree_to_dict(nullptr, window->split_tree));
        EXPECT_FALSE(pane->document()->isUndoAvailable());
        EXPECT_FALSE(pane->document()->isModified());
        const auto state = [&] {
            // The colours of the lines on screen, as they are painted.
            pane->viewport()->repaint();
            QStringList formats;
            const int bottom = pane->viewport()->height();
            for (QTextBlock b = pane->firstVisibleBlockPublic();
                 b.isValid() &&
                 pane->blockBoundingGeometryPublic(b).translated(pane->contentOffsetPublic()).top() <= bottom;
                 b = b.next()) {
                QStringList ranges;
                for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
                    ranges << QStringLiteral("%1+%2:%3")
                                  .arg(r.start)
                                  .arg(r.length)
                                  .arg(r.format.foreground().color().name());
                }
                formats << ranges.join(QLatin1Char(' '));
            }
            return QStringList{QString::number(pane->textCursor().position()),
                               QString::number(pane->textCursor().anchor()),
                               QString::number(pane->verticalScrollBar()->value()),
                               QString::number(pane->horizontalScrollBar()->value()),
                               QString::number(pane->blockCount())} +
                   formats;
        };
        const QStringList ours = state();

        // The same text set as a whole, the cursor put back as the refresh puts it.
        {
            const QSignalBlocker block(pane);
            pane->setPlainText(text);
            QTextCursor c = pane->textCursor();
            c.setPosition(std::min(offset, pane->document()->characterCount() - 1));
            pane->setTextCursor(c);
        }
        QApplication::processEvents();
        EXPECT_EQ(ours, state()) << "seed " << seed;
    }
}

}  // namespace

}  // namespace morvane
