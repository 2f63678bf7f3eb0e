// Schema validation through the real window: choosing a schema in the Schema menu, the errors panel
// with its count in the status bar, picking an error to select its value in the tree and the code
// text, the marks, validation after edits in each view, clearing the schema, a document's own
// "$schema", and the schema remembered for a document's path.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextBlock>

#include "editor/code_editor.h"
#include "support/window_fixture.h"
#include "validation/json_locations.h"
#include "validation/schema_errors_panel.h"
#include "validation/schema_validation.h"
#include "validation/tree_error_marks.h"

namespace morvane {

using morvane::test::WindowTest;
using morvane::validation::item_at_pointer;

namespace {

constexpr const char* kSchema = R"({
    "type": "object",
    "properties": {"name": {"type": "string"}, "tags": {"type": "array", "items": {"type": "string", "maxLength": 1}}},
    "required": ["name", "id"]
})";

class SchemaWindowTest : public WindowTest {
protected:
    SchemaValidation* schema() const { return window->schema_validation; }
    SchemaErrorsPanel* panel() const { return schema()->panel(); }

    QAction* schema_action(const QString& text) const {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->menu() && morvane::ui::plain_menu_text(top->text()) == "Schema") {
                for (QAction* a : top->menu()->actions()) {
                    if (morvane::ui::plain_menu_text(a->text()) == text) {
                        return a;
                    }
                }
            }
        }
        return nullptr;
    }

    // Waits until what is shown is the outcome for the document as it stands.
    void wait_settled() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return schema()->settled(); }, 20000));
    }

    QString status() const { return schema()->status_label()->text(); }
    bool status_shown() const { return window->schema_validation->status_label()->isVisible(); }

    // Picks the row of the panel for the error at `pointer`.
    void pick(const QString& pointer) {
        QTreeWidget* list = panel()->list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QString shown = list->topLevelItem(i)->text(1);
            if (shown == pointer || (pointer.isEmpty() && shown == "(document)")) {
                list->setCurrentItem(list->topLevelItem(i));
                return;
            }
        }
        ADD_FAILURE() << "no error listed at " << pointer.toStdString();
    }

    static QSet<int> marked_lines(const CodeEditor* editor) { return editor->line_number_area->marked_lines; }
    static int line_of(const CodeEditor* editor, const QString& needle) {
        const int at = static_cast<int>(editor->toPlainText().indexOf(needle));
        return at < 0 ? -1 : editor->document()->findBlock(at).blockNumber() + 1;
    }
};

TEST_F(SchemaWindowTest, ChosenSchemaListsErrorsSelectsTheirValuesAndFollowsEdits) {
    const QString schema_file = write_file("person.schema.json", kSchema);
    const QString doc = write_file("person.json", R"({"name": 5, "tags": ["a", "long"]})");
    window->_open_file(doc);
    wait_settled();
    EXPECT_FALSE(panel()->isVisible());  // no schema yet
    EXPECT_FALSE(status_shown());

    // Schema > Choose Schema, answered in the file dialog.
    QAction* choose = schema_action("Choose Schema");
    ASSERT_NE(choose, nullptr);
    answerer.answer_file(schema_file);
    choose->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !schema()->issues().isEmpty(); }, 20000));
    wait_settled();
    EXPECT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(schema()->schema_path(), schema_file);
    EXPECT_EQ(status(), "3 schema errors");
    EXPECT_TRUE(status_shown());
    EXPECT_TRUE(panel()->isVisible());
    ASSERT_EQ(panel()->list()->topLevelItemCount(), 3);
    QStringList messages;
    for (int i = 0; i < 3; ++i) {
        messages << panel()->list()->topLevelItem(i)->text(0) + " @ " +
                        panel()->list()->topLevelItem(i)->text(1);
    }
    EXPECT_TRUE(messages.contains("expected string, found integer @ /name"))
        << messages.join("; ").toStdString();
    EXPECT_TRUE(messages.contains("text has 4 characters; at most 1 allowed @ /tags/1"))
        << messages.join("; ").toStdString();

    // The marks: the rows in the split tree, the lines in the code pane.
    TreeErrorMarks* marks = schema()->marks_of(window->split_tree);
    QTreeWidgetItem* tag = item_at_pointer(window->split_tree, "/tags/1");
    ASSERT_NE(tag, nullptr);
    EXPECT_TRUE(marks->marks_error(tag));
    EXPECT_TRUE(marks->marks_container(item_at_pointer(window->split_tree, "/tags")));
    EXPECT_FALSE(marks->marks_error(item_at_pointer(window->split_tree, "/tags/0")));
    EXPECT_TRUE(marked_lines(window->split_text).contains(line_of(window->split_text, "long")));
    EXPECT_TRUE(marked_lines(window->split_text).contains(line_of(window->split_text, "\"name\"")));

    // Picking an error selects its item in the tree and its value in the code text.
    pick("/tags/1");
    EXPECT_EQ(window->split_tree->currentItem(), tag);
    EXPECT_EQ(window->split_text->textCursor().selectedText(), "\"long\"");
    pick("/name");
    EXPECT_EQ(window->split_tree->currentItem(), item_at_pointer(window->split_tree, "/name"));
    EXPECT_EQ(window->split_text->textCursor().selectedText(), "5");

    // An edit in the code pane: the marks go at once (they were for the text before it), the list
    // cannot be picked from until the new outcome is in, which has one error fewer.
    QTextCursor cursor = window->split_text->textCursor();  // "5" is selected
    cursor.insertText("\"Ann\"");
    EXPECT_TRUE(marked_lines(window->split_text).isEmpty());
    EXPECT_FALSE(panel()->list()->isEnabled());
    wait_settled();
    EXPECT_TRUE(panel()->list()->isEnabled());
    EXPECT_EQ(status(), "2 schema errors");
    EXPECT_FALSE(
        schema()->marks_of(window->split_tree)->marks_error(item_at_pointer(window->split_tree, "/name")));
    EXPECT_TRUE(window->has_unsaved_changes);

    // An edit in the tree pane: the tag becomes "b".
    tag = item_at_pointer(window->split_tree, "/tags/1");
    ASSERT_NE(tag, nullptr);
    tag->setText(1, "b");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->split_text->toPlainText().contains("\"b\""); }, 5000));
    wait_settled();
    EXPECT_EQ(status(), "1 schema error");
    ASSERT_EQ(schema()->issues().size(), 1);
    EXPECT_EQ(schema()->issues()[0].pointer, "");
    EXPECT_EQ(schema()->issues()[0].message.toStdString().find("missing required member \"id\""), 0u)
        << schema()->issues()[0].message.toStdString();

    // Fixed completely: no errors, the count says so.
    window->split_text->setPlainText(R"({"name": "Ann", "tags": ["a", "b"], "id": 1})");
    wait_settled();
    EXPECT_EQ(status(), "No schema errors");
    EXPECT_TRUE(panel()->isVisible());

    // Schema > Clear Schema: nothing applies any more.
    window->split_text->setPlainText(R"({"name": 1})");
    wait_settled();
    EXPECT_EQ(status(), "2 schema errors");
    schema_action("Clear Schema")->trigger();
    wait_settled();
    EXPECT_EQ(schema()->schema_path(), QString());
    EXPECT_TRUE(schema()->issues().isEmpty());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(status_shown());
    EXPECT_TRUE(marked_lines(window->split_text).isEmpty());
}

// The same in the tree view and the code view, and a view switch validates what the new view shows.
TEST_F(SchemaWindowTest, TreeViewAndCodeViewAreValidatedMarkedAndSelected) {
    const QString schema_file = write_file("person.schema.json", kSchema);
    const QString doc = write_file("person.json", R"({"id": 1, "name": "x", "tags": ["a", {"deep": true}]})");
    window->_open_file(doc);
    schema()->use_schema_file(schema_file);
    wait_settled();
    EXPECT_EQ(status(), "1 schema error");

    action_for(ViewKind::Tree)->trigger();
    wait_settled();
    EXPECT_EQ(status(), "1 schema error");
    QTreeWidgetItem* deep = item_at_pointer(window->tree, "/tags/1");
    ASSERT_NE(deep, nullptr);
    EXPECT_TRUE(schema()->marks_of(window->tree)->marks_error(deep));
    pick("/tags/1");
    EXPECT_EQ(window->tree->currentItem(), deep);

    // A tree edit in the tree view: the first tag becomes too long.
    QTreeWidgetItem* first_tag = item_at_pointer(window->tree, "/tags/0");
    ASSERT_NE(first_tag, nullptr);
    first_tag->setText(1, "ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "2 schema errors"; }, 20000));
    wait_settled();

    action_for(ViewKind::Text)->trigger();
    wait_settled();
    EXPECT_EQ(status(), "2 schema errors");
    EXPECT_TRUE(marked_lines(window->text_editor).contains(line_of(window->text_editor, "\"ab\"")));
    pick("/tags/0");
    EXPECT_EQ(window->text_editor->textCursor().selectedText(), "\"ab\"");

    // Half-typed text: the editor says why it does not read; no schema verdict and no marks.
    window->text_editor->setPlainText(R"({"name": )");
    wait_settled();
    EXPECT_TRUE(schema()->issues().isEmpty());
    EXPECT_TRUE(marked_lines(window->text_editor).isEmpty());
    EXPECT_TRUE(panel()->summary()->text().contains("does not read as JSON"));
}

// A document's own "$schema" naming a local file applies when none is chosen; a chosen schema is
// remembered for the document's path, across reopening and a new session.
TEST_F(SchemaWindowTest, OwnSchemaAppliesAndTheChoiceIsRememberedPerPath) {
    const QString own_schema = write_file("own.schema.json", R"({"properties": {"n": {"maximum": 3}}})");
    const QString chosen_schema = write_file("person.schema.json", kSchema);
    const QString own_doc = write_file("own.json", R"({"$schema": "own.schema.json", "n": 4})");
    const QString plain_doc = write_file("plain.json", R"({"name": "x"})");

    window->_open_file(own_doc);
    wait_settled();
    EXPECT_EQ(schema()->schema_path(), own_schema);
    EXPECT_EQ(schema()->chosen_schema(), QString());
    ASSERT_EQ(schema()->issues().size(), 1);
    EXPECT_EQ(schema()->issues()[0].pointer, "/n");
    EXPECT_EQ(status(), "1 schema error");

    window->_open_file(plain_doc);
    wait_settled();
    EXPECT_EQ(schema()->schema_path(), QString());
    EXPECT_FALSE(panel()->isVisible());
    answerer.answer_file(chosen_schema);
    schema_action("Choose Schema")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return schema()->schema_path() == chosen_schema; }, 20000));
    wait_settled();
    EXPECT_EQ(status(), "1 schema error");  // "id" missing

    window->_open_file(own_doc);  // its own schema again: the choice was for the other path
    wait_settled();
    EXPECT_EQ(schema()->schema_path(), own_schema);
    window->_open_file(plain_doc);
    wait_settled();
    EXPECT_EQ(schema()->schema_path(), chosen_schema);
    EXPECT_EQ(status(), "1 schema error");

    // A new session remembers it too.
    window.reset();
    window = std::make_unique<Morvane>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->_open_file(plain_doc);
    wait_settled();
    EXPECT_EQ(schema()->schema_path(), chosen_schema);
    EXPECT_EQ(status(), "1 schema error");

    // Closing the document takes everything away.
    window->close_file();
    wait_settled();
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(status_shown());
}

// A schema that cannot be used says why instead of listing errors.
TEST_F(SchemaWindowTest, UnusableSchemaSaysWhy) {
    const QString bad = write_file("bad.schema.json", R"({"minLength": "three"})");
    window->_open_file(write_file("doc.json", R"({"a": 1})"));
    schema()->use_schema_file(bad);
    wait_settled();
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(status(), "Schema cannot be used");
    EXPECT_TRUE(panel()->summary()->text().contains("/minLength"))
        << panel()->summary()->text().toStdString();
}

}  // namespace

// "format" only annotates until Schema > Check Formats makes the common formats count; the choice is
// stored, and turning it off again clears the error.
TEST_F(SchemaWindowTest, CheckFormatsMakesFormatAnAssertion) {
    const QString schema_file = write_file(
        "mail.schema.json",
        R"({"properties": {"mail": {"type": "string", "format": "email"}, "at": {"format": "date-time"}}})");
    window->_open_file(
        write_file("mail.json", R"({"mail": "not an address", "at": "2026-12-16T05:00:00Z"})"));
    schema()->use_schema_file(schema_file);
    wait_settled();
    EXPECT_EQ(status(), "No schema errors");

    QAction* check = schema_action("Check Formats");
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isChecked());
    check->trigger();
    wait_settled();
    EXPECT_EQ(status(), "1 schema error");
    ASSERT_EQ(schema()->issues().size(), 1);
    EXPECT_EQ(schema()->issues()[0].pointer, "/mail");
    EXPECT_TRUE(window->settings->value("schema/assert_formats").toBool());

    check->trigger();
    wait_settled();
    EXPECT_EQ(status(), "No schema errors");
    EXPECT_FALSE(window->settings->value("schema/assert_formats").toBool());
}

}  // namespace morvane
