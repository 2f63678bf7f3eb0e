// The trees change a document only where the user edits it: filled from a document, they read back
// as that very document (byte for byte once written) whatever its strings look like and whatever
// its keys are; edits are checked against the kind of the item edited; and an edit that would drop
// a member (a key met twice), replace a value the user did not edit, or nest the document beyond
// what the reader accepts is refused.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "json/reader.h"
#include "json/writer.h"
#include "support/edit_host.h"
#include "support/json_helpers.h"
#include "support/modal_answerer.h"
#include "support/random_documents.h"
#include "tree/item_dialog.h"
#include "tree/item_values.h"
#include "tree/tree_clipboard.h"
#include "tree/tree_item_delegate.h"
#include "tree/tree_mapping.h"

namespace morvane {

using morvane::json::Value;
using morvane::test::J;
using morvane::test::show;

namespace {

std::string written(const Value& v) {
    return morvane::json::write(v, {morvane::json::Layout::Beautified});
}

QByteArray shared_file(const char* relative) {
    QFile f(QDir(QStringLiteral(MORVANE_SHARED_DIR)).filePath(QString::fromLatin1(relative)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DocumentKinds : public ::testing::Test {
protected:
    QTreeWidget* tree() { return f.trees.tree; }
    QTreeWidget* split() { return f.trees.split_tree; }
    void fill(const Value& v, QTreeWidget* t = nullptr) { f.trees.populate_tree(v, t ? t : tree()); }
    void fill(const char* json, QTreeWidget* t = nullptr) { fill(J(json), t); }
    Value read(QTreeWidget* t = nullptr) { return f.trees.tree_to_dict(nullptr, t ? t : tree()); }
    QTreeWidgetItem* top(int i, QTreeWidget* t = nullptr) { return (t ? t : tree())->topLevelItem(i); }
    // Fill then read back, in both trees: the writer's text must not change by a byte.
    void expect_round_trip(const Value& document, const std::string& label) {
        for (QTreeWidget* t : {tree(), split()}) {
            fill(document, t);
            ASSERT_EQ(written(read(t)), written(document)) << label;
        }
    }

    morvane::test::EditingFixture f;
    morvane::test::ModalAnswerer answerer;
};

TEST_F(DocumentKinds, GeneratedDocumentsReadBackUnchanged) {
    for (unsigned seed = 0; seed < 400; ++seed) {
        morvane::test::RandomDocuments documents(seed);
        expect_round_trip(documents.any(), "seed " + std::to_string(seed));
    }
}

TEST_F(DocumentKinds, RealDocumentsReadBackUnchanged) {
    for (const char* name : {"bench-data/twitter.json", "bench-data/citm_catalog.json"}) {
        const QByteArray bytes = shared_file(name);
        ASSERT_FALSE(bytes.isEmpty()) << name;
        const auto parsed = morvane::json::parse(std::string_view(bytes.constData(), bytes.size()));
        ASSERT_TRUE(parsed.ok()) << name;
        expect_round_trip(*parsed.value, name);
    }
    // The fuzzer's corpus too, where it reads.
    const QDir corpus(QStringLiteral(MORVANE_SOURCE_DIR "/fuzz/corpus"));
    for (const QString& entry : corpus.entryList(QDir::Files)) {
        QFile file(corpus.filePath(entry));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // As the editor opens files: only valid UTF-8 (raw surrogate bytes never reach a tree).
        const auto parsed = morvane::json::parse(text);
        if (morvane::json::is_valid_utf8(text) && parsed.ok()) {
            expect_round_trip(*parsed.value, entry.toStdString());
        }
    }
}

// The values the issue reports were rewritten by reading back, each in its own document.
TEST_F(DocumentKinds, ValuesThatLookLikeOthersKeepTheirKind) {
    const char* documents[] = {
        R"({"id_str": "1234567890123456789", "zip": "007", "flag": "true", "none": "null"})",
        R"({"profile_text_color": "3E4415", "e": "1e3", "inf": "inf", "spaced": " 2.5 "})",
        R"({"areaNames": {"205705993": "Arrière-scène central", "205705994": "1er balcon central"}})",
        R"({"events": {"1": {"2": 3}}, "list": [{"0": "a"}]})",
        R"({"big": 123456789012345678901234567890, "neg": -98765432109876543210, "f": 0.1})",
        R"({"fr": [1e-07, 1e+16, 2.0, -0.0, 123.456], "nf": [Infinity, -Infinity, NaN]})",
        R"({"empty": {}, "none": [], "deep": [[[]], {"x": {}}]})",
        R"({"0": "zero", "1": "one"})",
        R"(["true", "1", {"0": 1}])",
        R"("123")",
        R"("true")",
        R"(12345678901234567890123)",
        R"([])",
        R"({})",
    };
    for (const char* document : documents) {
        expect_round_trip(J(document), document);
    }
}

// Typed in place, a text is taken as the kind of the item it is typed into.
TEST_F(DocumentKinds, InPlaceEditsKeepTheItemsKind) {
    fill(R"({"s": "abc", "n": 1, "b": true, "z": null})");
    top(0)->setText(1, QStringLiteral("123"));
    top(1)->setText(1, QStringLiteral("12345678901234567890123"));
    EXPECT_EQ(show(read()), R"({"s":"123","n":12345678901234567890123,"b":true,"z":null})");
    EXPECT_EQ(top(1)->text(1), QStringLiteral("12345678901234567890123"));

    // A number item refuses a word and puts back the number it held.
    answerer.answer_message(QMessageBox::Ok);
    top(1)->setText(1, QStringLiteral("many"));
    EXPECT_EQ(top(1)->text(1), QStringLiteral("12345678901234567890123"));
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen.first().text,
              QStringLiteral("Invalid number format: expected a number such as 42 or 3.5"));
    EXPECT_EQ(show(read()), R"({"s":"123","n":12345678901234567890123,"b":true,"z":null})");
}

// A refused edit of an item made by the filling brings back the value it showed before.
TEST_F(DocumentKinds, ARefusedEditOfAFilledItemKeepsItsValue) {
    fill(R"({"n": 42})");
    tree()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));
    f.editing->edit_item(top(0), 1);  // the double-click opens the editor
    QApplication::processEvents();
    answerer.answer_message(QMessageBox::Ok);
    top(0)->setText(1, QStringLiteral("forty-two"));
    EXPECT_EQ(top(0)->text(1), QStringLiteral("42"));
    EXPECT_EQ(read(), J(R"({"n": 42})"));
}

TEST_F(DocumentKinds, AClickFlipsOnlyABoolean) {
    fill(R"({"text": "true", "word": "False", "flag": true})");
    for (int i = 0; i < 3; ++i) {
        f.editing->handle_tree_click(top(i), 1);
    }
    EXPECT_EQ(show(read()), R"({"text":"true","word":"False","flag":false})");
}

// A rename typed in place that another member of the object already has is refused by name; in an
// array the keys are positions and any may repeat.
TEST_F(DocumentKinds, ARenameToAKeyInUseIsRefused) {
    fill(R"({"a": 1, "b": 2, "list": [5, 6]})");
    tree()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));
    const auto rename = [&](QTreeWidgetItem* item, const QString& key) {
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        tree()->editItem(item, 0);
        auto* editor = qobject_cast<QLineEdit*>(tree()->itemWidget(item, 0));
        ASSERT_NE(editor, nullptr);
        editor->setText(key);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    };
    answerer.answer_message(QMessageBox::Ok);
    rename(top(1), QStringLiteral("a"));
    EXPECT_EQ(top(1)->text(0), QStringLiteral("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.seen.size() == 1; }));
    EXPECT_TRUE(answerer.seen.first().text.contains(QStringLiteral("\"a\"")))
        << answerer.seen.first().text.toStdString();
    EXPECT_EQ(read(), J(R"({"a": 1, "b": 2, "list": [5, 6]})"));

    rename(top(1), QStringLiteral("c"));
    tree()->expandAll();
    rename(top(2)->child(1), QStringLiteral("0"));
    EXPECT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(read(), J(R"({"a": 1, "c": 2, "list": [5, 6]})"));
}

// Add, paste and the edit dialog never give an object two members with one key.
TEST_F(DocumentKinds, AddPasteAndEditRefuseAKeyInUse) {
    fill(R"({"a": 1, "o": {"x": true}})");
    answerer.answer_dialog<ItemDialog>([](ItemDialog* d) {
        d->key_edit->setText(QStringLiteral("a"));
        d->value_edit->setText(QStringLiteral("new"));
        d->ok_button->click();
    });
    answerer.answer_message(QMessageBox::Ok);
    EXPECT_EQ(f.editing->add_item_dialog(nullptr, tree()), nullptr);
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_TRUE(answerer.seen.last().text.contains(QStringLiteral("\"a\"")));

    TreeClipboard clipboard(*f.editing);
    QGuiApplication::clipboard()->setText(QStringLiteral(R"({"x": 2})"));
    tree()->setCurrentItem(top(1));
    answerer.answer_message(QMessageBox::Ok);
    clipboard.paste_items(tree());
    ASSERT_EQ(answerer.seen.size(), 3);
    EXPECT_TRUE(answerer.seen.last().text.contains(QStringLiteral("\"x\"")));

    answerer.answer_dialog<ItemDialog>([](ItemDialog* d) {
        d->key_edit->setText(QStringLiteral("o"));
        d->ok_button->click();
    });
    answerer.answer_message(QMessageBox::Ok);
    EXPECT_FALSE(f.editing->edit_item_dialog(top(0)));
    EXPECT_EQ(read(), J(R"({"a": 1, "o": {"x": true}})"));
    EXPECT_FALSE(f.host.modified);
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// Add and paste with an item holding a single value selected go beside it: the value stays, in the
// tree and in the document.
TEST_F(DocumentKinds, AddAndPasteBesideASingleValue) {
    fill(R"({"name": "box", "tags": ["a"], "k": 2})");
    answerer.answer_dialog<ItemDialog>([](ItemDialog* d) {
        d->key_edit->setText(QStringLiteral("colour"));
        d->value_edit->setText(QStringLiteral("red"));
        d->ok_button->click();
    });
    ASSERT_NE(f.editing->add_item_dialog(top(0), tree()), nullptr);
    EXPECT_EQ(show(read()), R"({"name":"box","colour":"red","tags":["a"],"k":2})");

    // Into an array the pasted members go as elements; beside the last value at the end.
    TreeClipboard clipboard(*f.editing);
    QGuiApplication::clipboard()->setText(QStringLiteral(R"({"x": "b"})"));
    tree()->setCurrentItem(top(2));
    clipboard.paste_items(tree());
    QGuiApplication::clipboard()->setText(QStringLiteral(R"({"size": 10})"));
    tree()->setCurrentItem(top(3));
    clipboard.paste_items(tree());
    EXPECT_EQ(show(read()), R"({"name":"box","colour":"red","tags":["a","b"],"k":2,"size":10})");
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// No edit nests the document deeper than the reader accepts: its file would not open again.
TEST_F(DocumentKinds, EditsBeyondTheReadersDepthAreRefused) {
    std::string deep = "{\"d\": ";
    for (std::size_t i = 0; i < morvane::json::kMaxDepth - 2; ++i) {
        deep += "[";
    }
    deep += "0";
    for (std::size_t i = 0; i < morvane::json::kMaxDepth - 2; ++i) {
        deep += "]";
    }
    deep += "}";
    const Value document = J(deep);  // 999 levels: one more fits, two do not
    fill(document);
    QTreeWidgetItem* innermost = top(0);
    while (innermost->childCount() > 0) {
        innermost = innermost->child(0);
    }
    QTreeWidgetItem* deepest_array = innermost->parent();
    TreeClipboard clipboard(*f.editing);
    QGuiApplication::clipboard()->setText(QStringLiteral(R"({"more": [[1]]})"));
    tree()->setCurrentItem(deepest_array);
    answerer.answer_message(QMessageBox::Ok);
    clipboard.paste_items(tree());
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(written(read()), written(document));

    QGuiApplication::clipboard()->setText(QStringLiteral(R"({"more": [1]})"));
    clipboard.paste_items(tree());
    EXPECT_EQ(answerer.seen.size(), 1);
    const auto reread = morvane::json::parse(written(read()));
    EXPECT_TRUE(reread.ok()) << "a document the editor made must open again";
}

// A tree that shows items kept by refusing drops, with the view state the drag leaves behind.
class ProbeTree : public QTreeWidget {
public:
    bool dragging() const { return state() == DraggingState; }
    // What the view's drag-enter handling does for a drag its own startDrag began (a drag the test
    // cannot run: the offscreen platform ends every drag at once).
    void enter_drag() { setState(DraggingState); }
};

// A move made as a drag makes it: the view is in its drag state, gets the drop, and the drag's
// source then removes its selection if the drop reports a move.
TEST_F(DocumentKinds, DragMoveThroughTheViewKeepsWhatItMoves) {
    morvane::test::EditHost host;
    ProbeTree probe;
    probe.setColumnCount(2);
    TreeEditing editing(host, f.trees.mapping, &probe, SplitTreeLink{});
    QObject::connect(&probe, &QTreeWidget::itemChanged, &editing, &TreeEditing::handle_item_changed);
    probe.setSelectionMode(QAbstractItemView::ExtendedSelection);
    probe.setDragDropMode(QAbstractItemView::InternalMove);
    editing.route_events(&probe);
    host.view_tree_widget = &probe;
    f.trees.mapping.fill(&probe, J(R"({"name": "box", "k": 2, "flag": false})"));
    probe.resize(400, 300);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));

    QTreeWidgetItem* flag = probe.topLevelItem(2);
    probe.setCurrentItem(flag);
    flag->setSelected(true);
    QMimeData* mime = probe.model()->mimeData(probe.selectionModel()->selectedIndexes());
    const QRect name_rect = probe.visualItemRect(probe.topLevelItem(0));
    const QPointF above_name(name_rect.center().x(), name_rect.top() + 1);

    probe.enter_drag();
    ASSERT_TRUE(probe.dragging());
    QDropEvent drop(above_name, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    // Qt hands a drop to the view only during a drag it runs itself: the drop handling that the
    // view's event filter calls gets it directly.
    editing.handleDropEvent(&drop, &probe);

    // What the drop reports back decides whether the source removes the moved items.
    EXPECT_NE(drop.dropAction(), Qt::MoveAction);
    EXPECT_FALSE(probe.dragging()) << "the drop indicator stays painted";
    EXPECT_EQ(show(f.trees.mapping.read(&probe)), R"({"flag":false,"name":"box","k":2})");
    EXPECT_TRUE(host.modified);

    // Saved as the window saves: the file holds every member.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("box.json"));
    const std::string text = written(f.trees.mapping.read(&probe));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.data(), static_cast<qint64>(text.size()));
    out.close();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(J(in.readAll().toStdString()), J(R"({"flag": false, "name": "box", "k": 2})"));
    delete mime;
}

// Drops that would repeat a key, or drop onto a single value, never lose a member.
TEST_F(DocumentKinds, DropsKeepEveryMember) {
    fill(R"({"a": 1, "o": {"a": 2}, "s": "text"})");
    tree()->resize(400, 400);
    tree()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree()));
    tree()->expandAll();
    const auto drop_on = [&](QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
        tree()->clearSelection();
        tree()->setCurrentItem(dragged);
        dragged->setSelected(true);
        QMimeData mime;
        QDropEvent event(QPointF(tree()->visualItemRect(target).center()), Qt::MoveAction, &mime,
                         Qt::LeftButton, Qt::NoModifier);
        f.editing->handleDropEvent(&event, tree());
        QApplication::processEvents();
    };
    answerer.answer_message(QMessageBox::Ok);
    drop_on(top(1)->child(0), top(2));  // "a" of "o" beside "s", where an "a" already is
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.seen.size() == 1; }));
    EXPECT_TRUE(answerer.seen.first().text.contains(QStringLiteral("\"a\"")));
    EXPECT_EQ(show(read()), R"({"a":1,"o":{"a":2},"s":"text"})");

    // Onto a single value: beside it, the value kept.
    drop_on(top(0), top(2));
    EXPECT_EQ(show(read()), R"({"o":{"a":2},"s":"text","a":1})");
    EXPECT_EQ(answerer.seen.size(), 1);
}

// A row of a long value shows a shortened text; the item and the document keep all of it.
TEST_F(DocumentKinds, LongValuesAreShownShortenedAndKeptWhole) {
    const std::string long_text(200000, 'x');
    morvane::json::Object o;
    o.set("long", Value(long_text));
    fill(Value(std::move(o)));
    QStyleOptionViewItem option;
    option.initFrom(tree());
    const QModelIndex index = tree()->model()->index(0, 1);
    const QSize hint = tree()->itemDelegate()->sizeHint(option, index);
    EXPECT_LT(hint.width(), 20000);
    EXPECT_EQ(TreeItemDelegate::shown_text(QString::fromStdString(long_text)).size(),
              TreeItemDelegate::kShownCharacters + 1);
    EXPECT_EQ(read().as_object().find("long")->as_string(), long_text);

    // The Edit dialog previews it read-only and keeps it whole; a new key is still taken.
    bool read_only = false;
    qsizetype shown = 0;
    answerer.answer_dialog<ItemDialog>([&](ItemDialog* d) {
        read_only = d->value_edit->isReadOnly();
        shown = d->value_edit->text().size();
        d->key_edit->setText(QStringLiteral("renamed"));
        d->ok_button->click();
    });
    ASSERT_TRUE(f.editing->edit_item_dialog(top(0)));
    EXPECT_TRUE(read_only);
    EXPECT_EQ(shown, TreeItemDelegate::kShownCharacters + 1);
    EXPECT_EQ(read().as_object().find("renamed")->as_string(), long_text);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

}  // namespace

}  // namespace morvane
