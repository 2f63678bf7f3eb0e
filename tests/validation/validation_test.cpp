// The schema subsystem's parts on bare widgets: which schema a document uses, validation on a worker
// thread with only the newest result delivered, and the errors panel.
#include "json/reader.h"
#include "validation/json_locations.h"
#include "validation/schema_choice.h"
#include "validation/schema_errors_panel.h"
#include "validation/tree_error_marks.h"
#include "validation/validation_runner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "support/bare_trees.h"
#include "support/test_settings.h"

namespace morvane {

namespace {

using morvane::json::Value;

// Follows a schema from its choice to the errors shown to the user. SchemaChoice settles which
// file applies, ValidationRunner checks a text or a value against it and emits one outcome per
// request that was not superseded or cancelled, and JSON pointers in the issues tie each error to
// a text range, a tree row or a panel entry. The runner's signal arrives through the event loop,
// so the tests wait on a spy and take each outcome out before making the next request.
Value parse(const std::string& text) {
    auto parsed = morvane::json::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    // A failed parse is recorded and yields null, so the test goes on without reading an absent
    // value.
    return parsed.ok() ? std::move(*parsed.value) : Value();
}

// Replaces a file of the same name. The file is closed when the function returns, so its content
// is on disk before the caller uses the path, even inside a larger expression.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

class Validation : public testing::Test {
protected:
    // Settings outlive a test run, so a choice stored by an earlier test would otherwise still be
    // found here.
    void SetUp() override { morvane::test::clear_settings(); }
    QSettings store_{QStringLiteral("Quillmarsh"), QStringLiteral("Morvane")};
    // Removed with its files when the test ends, so schemas written by one test are not seen by
    // another.
    QTemporaryDir dir_;
};

TEST_F(Validation, ChosenSchemaIsRememberedPerDocumentAndTheDocumentsOwnLocalSchemaIsTheFallback) {
    const QString chosen = write(dir_, "chosen.json", "{}");
    const QString own = write(dir_, "own.schema.json", "{}");
    const QString doc_a = dir_.filePath("a.json");
    const QString doc_b = dir_.filePath("b.json");
    {
        // The scope ends this object before the next one is made, so what the later one knows must
        // come from the store.
        SchemaChoice choice(store_);
        choice.choose(doc_a, chosen);
    }
    SchemaChoice later(store_);  // a new session reads what the last one stored
    EXPECT_EQ(later.chosen_for(doc_a), chosen);
    EXPECT_EQ(later.chosen_for(doc_b), QString());

    const Value names_own = parse(R"({"$schema": "own.schema.json", "x": 1})");
    EXPECT_EQ(later.effective_for(doc_a, names_own), chosen);  // the choice wins
    EXPECT_EQ(later.effective_for(doc_b, names_own), own);     // relative to the document's folder
    // The same file named by a file URI instead of a relative path must resolve to the same local
    // path.
    const Value by_uri =
        parse("{\"$schema\": \"" + QUrl::fromLocalFile(own).toString().toStdString() + "\"}");
    EXPECT_EQ(later.effective_for(doc_b, by_uri), own);
    // Schemas on the network and missing files are not used.
    EXPECT_EQ(
        later.effective_for(doc_b, parse(R"({"$schema": "https://json-schema.org/draft/2020-12/schema"})")),
        QString());
    EXPECT_EQ(later.effective_for(doc_b, parse(R"({"$schema": "missing.json"})")), QString());
    // An array has no members, so there is no $schema to fall back on.
    EXPECT_EQ(later.effective_for(doc_b, parse(R"([1])")), QString());

    later.clear(doc_a);
    // A fresh object shows that the clearing itself was stored, after which the document's own
    // schema applies again.
    EXPECT_EQ(SchemaChoice(store_).effective_for(doc_a, names_own), own);
}

// Leaves the request's value unset, so the text is what gets checked. The revision comes back in
// the outcome and tells which request it answers. Without a document path, a relative $schema has
// no folder to start from.
ValidationRequest text_request(quint64 revision, const QString& text, const QString& schema,
                               const QString& document_path = QString()) {
    ValidationRequest request;
    request.revision = revision;
    request.text = text;
    request.schema_path = schema;
    request.document_path = document_path;
    return request;
}

TEST_F(Validation, RunnerDeliversTheNewestOutcomeFromAWorkerThreadWithTheTextRangesOfTheErrors) {
    const QString schema =
        write(dir_, "s.json", R"({"type": "array", "items": {"type": "integer", "maximum": 9}})");
    ValidationRunner runner;
    QSignalSpy spy(&runner, &ValidationRunner::finished);

    // A large document: the request returns at once, the outcome comes later.
    QString big = "[";
    // Every tenth element is 10, above the maximum of 9, which makes 20000 errors. The first
    // request is thus slow, and its outcome could not be mistaken for that of the small text.
    for (int i = 0; i < 200000; ++i) {
        big += (i ? "," : "") + QString::number(i % 10 == 0 ? 10 : 1);
    }
    big += "]";
    runner.request(text_request(1, big, schema));
    // The signal must not be emitted from inside request().
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(runner.busy());
    // Superseded by a newer request before its outcome arrives: only the newest one is delivered.
    const QString small = "[1,\n  \"two\", 30]";
    runner.request(text_request(2, small, schema));
    ASSERT_TRUE(spy.wait(20000));
    // Leaves time for an outcome of the first request to turn up late, which would break the count
    // below.
    QTest::qWait(50);
    ASSERT_EQ(spy.count(), 1);
    // Taking the outcome out also empties the spy, so the next wait and count start from zero.
    const auto outcome = spy.takeFirst().at(0).value<ValidationOutcome>();
    EXPECT_EQ(outcome.revision, 2u);
    EXPECT_EQ(outcome.state, ValidationOutcome::State::Checked);
    EXPECT_EQ(outcome.schema_path, schema);
    // In the small text 1 passes, "two" fails the type and 30 fails the maximum.
    ASSERT_EQ(outcome.issues.size(), 2);
    EXPECT_EQ(outcome.issues[0].pointer, "/1");
    EXPECT_EQ(outcome.issues[0].message, "expected integer, found string");
    // The range is half open and includes the quotes: "two" runs from 6 up to but not including
    // 11, and 30 from 13 to 15.
    EXPECT_EQ(
        small.mid(outcome.issues[0].text_start, outcome.issues[0].text_end - outcome.issues[0].text_start),
        "\"two\"");
    EXPECT_EQ(outcome.issues[1].pointer, "/2");
    EXPECT_EQ(
        small.mid(outcome.issues[1].text_start, outcome.issues[1].text_end - outcome.issues[1].text_start),
        "30");
    EXPECT_FALSE(runner.busy());

    // A value instead of a text: the same errors, without text ranges.
    ValidationRequest by_value;
    by_value.revision = 3;
    // Shared ownership keeps the value alive while the worker reads it, and const keeps it from
    // being changed meanwhile.
    by_value.value = std::make_shared<const Value>(parse(R"([1, "two", 30])"));
    by_value.schema_path = schema;
    runner.request(by_value);
    ASSERT_TRUE(spy.wait(20000));
    const auto from_value = spy.takeFirst().at(0).value<ValidationOutcome>();
    ASSERT_EQ(from_value.issues.size(), 2);
    EXPECT_EQ(from_value.issues[1].pointer, "/2");
    // A start of -1 means that the issue has no text range.
    EXPECT_EQ(from_value.issues[1].text_start, -1);

    // Cancelled while a request is on its way: nothing arrives.
    runner.request(text_request(4, big, schema));
    runner.cancel();
    // The absence of a signal cannot be waited for, so the event loop runs for a fixed time
    // instead.
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(runner.busy());
}

TEST_F(Validation, RunnerFindsTheSchemaAndSaysWhyItCannotValidate) {
    QString error;
    // The message has to name the faulty keyword by its pointer. The file stays in place, as the
    // last case below uses it again.
    EXPECT_FALSE(ValidationRunner::load_schema(write(dir_, "bad.json", R"({"minLength": "three"})"), &error));
    EXPECT_TRUE(error.contains("/minLength")) << error.toStdString();
    EXPECT_FALSE(ValidationRunner::load_schema(
        write(dir_, "remote.json", R"({"$ref": "https://example.com/x.json"})"), &error));
    EXPECT_TRUE(error.contains("local files only")) << error.toStdString();

    const QString own = write(dir_, "own.schema.json", R"({"required": ["name"]})");
    const QString document = dir_.filePath("doc.json");
    ValidationRunner runner;
    QSignalSpy spy(&runner, &ValidationRunner::finished);
    // Handles one request at a time, so no outcome is superseded. If none arrives, an empty
    // outcome is returned, since taking from an empty spy would be invalid.
    const auto outcome_of = [&](const ValidationRequest& request) {
        runner.request(request);
        EXPECT_TRUE(spy.wait(10000));
        return spy.isEmpty() ? ValidationOutcome{} : spy.takeFirst().at(0).value<ValidationOutcome>();
    };
    struct Case {
        const char* name;
        QString text;
        // Empty when the user chose nothing, which leaves the document's own $schema to decide.
        QString chosen;
        ValidationOutcome::State state;
        // The path expected in the outcome. It is empty for unreadable text even though a schema
        // was chosen.
        QString schema;
        int issues;
    };
    // Own requires a name, so a document with nothing but $schema gives one issue. In the case
    // where the choice wins, the name is present but is a number: own would give no issue and
    // strict gives one, so the count also shows which schema was used.
    const Case cases[] = {
        {"own $schema, relative to the document", R"({"$schema": "own.schema.json"})", "",
         ValidationOutcome::State::Checked, own, 1},
        {"no schema anywhere", R"({"a": 1})", "", ValidationOutcome::State::NoSchema, "", 0},
        {"a web $schema is not fetched", R"({"$schema": "https://json-schema.org/draft/2020-12/schema"})", "",
         ValidationOutcome::State::NoSchema, "", 0},
        {"half-typed text", R"({"name": )", own, ValidationOutcome::State::Unreadable, "", 0},
        {"the choice wins over $schema", R"({"$schema": "own.schema.json", "name": 1})",
         write(dir_, "strict.json", R"({"properties": {"name": {"type": "string"}}})"),
         ValidationOutcome::State::Checked, dir_.filePath("strict.json"), 1},
        {"an unusable schema", "{}", dir_.filePath("bad.json"), ValidationOutcome::State::SchemaProblem,
         dir_.filePath("bad.json"), 0},
    };
    quint64 revision = 0;
    for (const Case& c : cases) {
        const ValidationOutcome outcome = outcome_of(text_request(++revision, c.text, c.chosen, document));
        EXPECT_EQ(outcome.state, c.state) << c.name;
        EXPECT_EQ(outcome.schema_path, c.schema) << c.name;
        EXPECT_EQ(outcome.issues.size(), c.issues) << c.name;
        if (c.state == ValidationOutcome::State::SchemaProblem) {
            EXPECT_TRUE(outcome.problem.contains("/minLength")) << outcome.problem.toStdString();
        }
    }

    // A schema file changed on disk is read again.
    write(dir_, "own.schema.json", R"({"required": ["name", "id"]})");
    // Both name and id are missing now. A schema kept from the earlier cases would still report
    // one issue.
    const ValidationOutcome again =
        outcome_of(text_request(++revision, R"({"$schema": "own.schema.json"})", "", document));
    EXPECT_EQ(again.issues.size(), 2);
}

// Where the values a pointer names stand in a text, in one pass, for pointers in any order.
TEST_F(Validation, PointersAreLocatedInTheText) {
    // The keys need care: a slash, a tilde, an escape that decodes to A, and an empty key. The
    // string holding a quote and closing brackets must not end its container early.
    const QString text = QStringLiteral(
        "{\n  \"a/b\": [10, {\"x\": \"y\"}, [ ] ],\n  \"k~\": null, \"esc\\u0041\": \"\\\"]}\",\n"
        "  \"deep\": {\"deep\": {\"v\": -1.5e3}}, \"\": true\n}");
    struct Case {
        QString pointer;
        QString expected;  // the text of the value; empty: not found
    };
    // In a pointer ~1 stands for a slash and ~0 for a tilde. The empty pointer names the whole
    // document, while a single slash names the member with the empty key. The index 01 finds
    // nothing, because an array index has no leading zero.
    const Case cases[] = {
        {"", text},
        {"/a~1b", "[10, {\"x\": \"y\"}, [ ] ]"},
        {"/a~1b/0", "10"},
        {"/a~1b/1/x", "\"y\""},
        {"/a~1b/2", "[ ]"},
        {"/a~1b/3", ""},
        {"/k~0", "null"},
        {"/escA", "\"\\\"]}\""},
        {"/deep/deep/v", "-1.5e3"},
        {"/", "true"},
        {"/missing", ""},
        {"/a~1b/01", ""},
    };
    QStringList pointers;
    for (const Case& c : cases) {
        pointers.push_front(c.pointer);  // reversed: the order asked in is the order answered in
    }
    const QList<morvane::validation::TextRange> ranges = morvane::validation::locate_in_text(text, pointers);
    // Pointers that are not found still get an entry, so ranges and pointers can be read by the
    // same index.
    ASSERT_EQ(ranges.size(), pointers.size());
    for (qsizetype i = 0; i < pointers.size(); ++i) {
        // Undoes the reversal: with 12 cases, range 0 belongs to case 11.
        const Case& c = cases[pointers.size() - 1 - i];
        const auto& r = ranges[i];
        EXPECT_EQ(r.found() ? text.mid(r.start, r.end - r.start) : QString(), c.expected)
            << c.pointer.toStdString();
    }
}

// Pointers and tree items: the item each error's pointer names, and the pointer of each item.
TEST_F(Validation, PointersAndTreeItemsAnswerEachOther) {
    morvane::test::BareTrees trees;
    trees.populate_tree(parse(R"({"a/b": [10, {"x~": 1}], "": {"k": null}, "n": 2})"));
    using morvane::validation::item_at_pointer;
    using morvane::validation::pointer_of_item;
    // Each pointer must survive the round trip through its item unchanged, escapes included. The
    // double slash goes through the member with the empty key to its child k.
    for (const char* pointer : {"/a~1b", "/a~1b/0", "/a~1b/1/x~0", "/", "//k", "/n"}) {
        QTreeWidgetItem* item = item_at_pointer(trees.tree, pointer);
        ASSERT_NE(item, nullptr) << pointer;
        EXPECT_EQ(pointer_of_item(item), pointer);
    }
    // The array has only the rows 0 and 1.
    EXPECT_EQ(item_at_pointer(trees.tree, "/a~1b/2"), nullptr);
    EXPECT_EQ(item_at_pointer(trees.tree, "/zz"), nullptr);
    EXPECT_EQ(item_at_pointer(trees.tree, ""), nullptr);  // the whole object has no row of its own

    trees.populate_tree(parse("42"));
    // A scalar document does have a row, so here the empty pointer finds an item.
    QTreeWidgetItem* scalar = item_at_pointer(trees.tree, "");
    ASSERT_NE(scalar, nullptr);
    EXPECT_EQ(pointer_of_item(scalar), "");

    // The marks follow the pointers: the row at fault, and the rows of the containers above it.
    trees.populate_tree(parse(R"({"a": {"b": [1, 2]}, "c": 3})"));
    TreeErrorMarks marks(trees.tree);
    // Only the second element is at fault; a and b are marked as containers on the way to it,
    // while its sibling and c stay unmarked.
    marks.set_pointers({"/a/b/1"});
    EXPECT_TRUE(marks.marks_error(item_at_pointer(trees.tree, "/a/b/1")));
    EXPECT_FALSE(marks.marks_error(item_at_pointer(trees.tree, "/a/b/0")));
    EXPECT_TRUE(marks.marks_container(item_at_pointer(trees.tree, "/a")));
    EXPECT_TRUE(marks.marks_container(item_at_pointer(trees.tree, "/a/b")));
    EXPECT_FALSE(marks.marks_container(item_at_pointer(trees.tree, "/c")));
    // An empty list takes the old marks away and hides the widget, as there is nothing left to
    // draw.
    marks.set_pointers({});
    EXPECT_FALSE(marks.marks_container(item_at_pointer(trees.tree, "/a")));
    EXPECT_TRUE(marks.isHidden());
}

TEST_F(Validation, PanelListsErrorsCountsThemAndAsksForTheSelectedValue) {
    SchemaErrorsPanel panel;
    EXPECT_EQ(panel.status_text(), "No schema errors");
    // Connected before the list is filled, so a selection made by the filling itself would be
    // counted.
    QSignalSpy selected(&panel, &SchemaErrorsPanel::issue_selected);
    // Each issue gives the pointer into the document, the place in the schema and the message, in
    // that order.
    panel.show_issues(
        {{"/items/3/name", "file:///s.json#/properties/name/type", "expected string, found integer"},
         {"", "file:///s.json#/required", "missing required member \"id\""},
         {"/colour", "file:///s.json#/additionalProperties", "\"colour\" is not allowed here"}});
    EXPECT_EQ(selected.count(), 0);  // filling the list selects nothing
    EXPECT_EQ(panel.issue_count(), 3);
    EXPECT_EQ(panel.status_text(), "3 schema errors");
    EXPECT_EQ(panel.summary()->text(), "3 schema errors");
    QTreeWidget* list = panel.findChild<QTreeWidget*>("schemaErrorsList");
    ASSERT_EQ(list, panel.list());
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "expected string, found integer");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "/items/3/name");
    // An empty pointer would leave the cell blank, so the row shows a label for the whole
    // document. The signal still carries the empty pointer, as checked further down.
    EXPECT_EQ(list->topLevelItem(1)->text(1), "(document)");

    // Making a row current is enough to emit the signal; no click is needed.
    list->setCurrentItem(list->topLevelItem(2));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.takeFirst().at(0).toString(), "/colour");
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(selected.takeFirst().at(0).toString(), "");

    // The new issues replace the old three, and a count of one takes the singular.
    panel.show_issues({{"/a", "", "x"}});
    EXPECT_EQ(panel.status_text(), "1 schema error");
    // A schema problem clears the issues, since those of an earlier check no longer apply, and the
    // summary gives the reason instead of a count.
    panel.show_schema_problem("cannot read the schema");
    EXPECT_EQ(panel.issue_count(), 0);
    EXPECT_TRUE(panel.summary()->text().contains("cannot read the schema"));
}

}  // namespace

}  // namespace morvane
