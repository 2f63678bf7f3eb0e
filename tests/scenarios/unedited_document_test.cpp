// Through the whole window: a document changes only where the user changes it. Switching views
// and saving without an edit leave it as it was (the modified flag too); an edit that does not read
// yet still counts, so closing or opening asks first; no view takes an edit once a switch to the
// diagram has begun; and with no document open the window-wide keys do nothing.
#include <QDir>
#include <QFile>
#include <QTest>

#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/window_fixture.h"
#include "tree/item_dialog.h"

namespace morvane {

using morvane::test::WindowTest;
namespace json = morvane::json;

namespace {

QByteArray shared_file(const char* relative) {
    QFile f(QDir(QStringLiteral(MORVANE_SHARED_DIR)).filePath(QString::fromLatin1(relative)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string written(const json::Value& v) {
    return json::write(v, {json::Layout::Beautified});
}

class UneditedDocument : public WindowTest {
protected:
    bool document_shown() const { return window->stack->currentWidget() != window->home_widget; }
    QString open_document(const QByteArray& bytes, const QString& name = QStringLiteral("doc.json")) {
        const QString file = write_file(name, bytes);
        window->_open_file(file);
        EXPECT_EQ(window->current_filename.value_or(QString()), file);
        return file;
    }
};

// Every view, entered and left without an edit, gives back the document it was given; Save from the
// tree view writes it unchanged.
TEST_F(UneditedDocument, SwitchingViewsAndSavingChangeNothing) {
    const QByteArray small = R"({"id_str": "123", "zip": "007", "flag": "true", "colour": "3E4415",)"
                             R"( "areaNames": {"1": "a", "2": "b"}, "big": 123456789012345678901234567890,)"
                             R"( "f": 0.1, "nf": [Infinity, NaN], "empty": {}, "none": []})";
    for (const QByteArray& bytes : {small, shared_file("bench-data/twitter.json")}) {
        ASSERT_FALSE(bytes.isEmpty());
        const json::Value original = parse(bytes);
        const QString file = open_document(bytes);
        EXPECT_FALSE(window->has_unsaved_changes) << "opening is no edit";
        for (ViewKind view : {ViewKind::Tree, ViewKind::Text, ViewKind::Diagram, ViewKind::Tree,
                              ViewKind::Split, ViewKind::Diagram, ViewKind::Split}) {
            action_for(view)->trigger();
            ASSERT_EQ(window->current_view, view);
            ASSERT_EQ(written(window->data), written(original)) << view_name(view).toStdString();
            EXPECT_FALSE(window->has_unsaved_changes) << view_name(view).toStdString();
        }
        window->tree_view_action->trigger();
        window->save_file();
        EXPECT_EQ(written(parse(read_file(file))), written(original));
    }
}

// A half-typed edit in the split pane or the code view is an edit: New, Open and Close ask, and Yes
// with text that does not read reports why and keeps the document and the edit.
TEST_F(UneditedDocument, AnEditThatDoesNotReadYetStillCounts) {
    for (CodeEditor* editor : {window->split_text, window->text_editor}) {
        const QString file = open_document(R"({"a": 1})");
        if (editor == window->text_editor) {
            window->text_view_action->trigger();
        }
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral(",\n\"b\": "));
        EXPECT_TRUE(window->has_unsaved_changes);

        answerer.answer_message(QMessageBox::Yes);  // save the changes?
        answerer.answer_message(QMessageBox::Ok);   // saving failed: ...
        window->close_file();
        EXPECT_EQ(answerer.pending(), 0);
        ASSERT_GE(answerer.seen.size(), 2);
        EXPECT_TRUE(answerer.seen.last().text.startsWith(QStringLiteral("Saving failed: ")));
        EXPECT_TRUE(document_shown());
        EXPECT_TRUE(editor->document_text().endsWith(QStringLiteral("\"b\": ")));
        EXPECT_EQ(read_file(file), QByteArray(R"({"a": 1})"));

        answerer.answer_message(QMessageBox::No);  // discard the half-typed edit
        window->close_file();
        EXPECT_FALSE(document_shown());
        answerer.seen.clear();
    }
    EXPECT_FALSE(answerer.unexpected_dialog);
}

// While a drawing is made, the view left takes no keystroke and no command acts on it.
TEST_F(UneditedDocument, NoViewTakesEditsOnceASwitchToTheDiagramHasBegun) {
    const QByteArray bytes = shared_file("bench-data/twitter.json");
    const QString file = open_document(bytes);
    bool typed = false;
    // Once the drawing runs the event loop, the user types into whatever has the focus and saves.
    QTimer::singleShot(0, window.get(), [&] {
        typed = true;
        if (QWidget* focus = QApplication::focusWidget()) {
            QTest::keyClick(focus, Qt::Key_7);
        }
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    });
    window->split_text->setFocus();
    window->diagram_view_action->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed; }));
    EXPECT_EQ(window->current_view, ViewKind::Diagram);
    EXPECT_EQ(written(window->data), written(parse(bytes)));
    EXPECT_EQ(read_file(file), bytes);
}

// After Close File nothing is left to edit: the window-wide keys and the Edit menu do nothing, and no
// closed document comes back.
TEST_F(UneditedDocument, WithNoDocumentTheWindowWideKeysDoNothing) {
    open_document(R"({"a": 1})");
    window->close_file();
    ASSERT_FALSE(document_shown());
    for (QKeySequence keys :
         {QKeySequence(Qt::Key_A), QKeySequence(Qt::Key_E), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), QKeySequence(Qt::SHIFT | Qt::Key_Delete),
          QKeySequence(QKeySequence::Paste)}) {
        QTest::keySequence(window.get(), keys);
        QApplication::processEvents();
    }
    window->add_item_shortcut();
    window->paste_action();
    EXPECT_FALSE(answerer.unexpected_dialog) << "no dialog may open over the home page";
    EXPECT_TRUE(answerer.seen.isEmpty());
    EXPECT_FALSE(window->has_unsaved_changes);
    EXPECT_EQ(window->split_tree->topLevelItemCount(), 0);
    EXPECT_TRUE(window->split_text->document_text().isEmpty());
}

}  // namespace

}  // namespace morvane
