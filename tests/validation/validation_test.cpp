// The schema subsystem's parts on bare widgets: which schema a document uses, validation on a worker
// thread with only the newest result delivered, and the errors panel.
#include "json/reader.h"
#include "validation/schema_choice.h"
#include "validation/schema_errors_panel.h"
#include "validation/validation_runner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "support/test_settings.h"

namespace {

using morvane::json::Value;

Value parse(const std::string& text) {
    auto parsed = morvane::json::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? std::move(*parsed.value) : Value();
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

class Validation : public testing::Test {
protected:
    void SetUp() override { morvane::test::clear_settings(); }
    QSettings store_{QStringLiteral("Quillmarsh"), QStringLiteral("Morvane")};
    QTemporaryDir dir_;
};

TEST_F(Validation, ChosenSchemaIsRememberedPerDocumentAndTheDocumentsOwnLocalSchemaIsTheFallback) {
    const QString chosen = write(dir_, "chosen.json", "{}");
    const QString own = write(dir_, "own.schema.json", "{}");
    const QString doc_a = dir_.filePath("a.json");
    const QString doc_b = dir_.filePath("b.json");
    {
        SchemaChoice choice(store_);
        choice.choose(doc_a, chosen);
    }
    SchemaChoice later(store_);  // a new session reads what the last one stored
    EXPECT_EQ(later.chosen_for(doc_a), chosen);
    EXPECT_EQ(later.chosen_for(doc_b), QString());

    const Value names_own = parse(R"({"$schema": "own.schema.json", "x": 1})");
    EXPECT_EQ(later.effective_for(doc_a, names_own), chosen);  // the choice wins
    EXPECT_EQ(later.effective_for(doc_b, names_own), own);     // relative to the document's folder
    const Value by_uri =
        parse("{\"$schema\": \"" + QUrl::fromLocalFile(own).toString().toStdString() + "\"}");
    EXPECT_EQ(later.effective_for(doc_b, by_uri), own);
    // Schemas on the network and missing files are not used.
    EXPECT_EQ(
        later.effective_for(doc_b, parse(R"({"$schema": "https://json-schema.org/draft/2020-12/schema"})")),
        QString());
    EXPECT_EQ(later.effective_for(doc_b, parse(R"({"$schema": "missing.json"})")), QString());
    EXPECT_EQ(later.effective_for(doc_b, parse(R"([1])")), QString());

    later.clear(doc_a);
    EXPECT_EQ(SchemaChoice(store_).effective_for(doc_a, names_own), own);
}

TEST_F(Validation, RunnerDeliversTheNewestResultFromAWorkerThread) {
    const QString schema =
        write(dir_, "s.json", R"({"type": "array", "items": {"type": "integer", "maximum": 9}})");
    ValidationRunner runner;
    QString error;
    ASSERT_TRUE(runner.set_schema_file(schema, {}, &error)) << error.toStdString();
    QSignalSpy spy(&runner, &ValidationRunner::validated);

    // A large document: the request returns at once, the result comes later.
    std::string big = "[";
    for (int i = 0; i < 200000; ++i) {
        big += (i ? "," : "") + std::to_string(i % 10 == 0 ? 10 : 1);
    }
    big += "]";
    runner.request(parse(big));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(runner.busy());
    // Superseded by a newer request before its result arrives: only the newest result is delivered.
    runner.request(parse(R"([1, "two", 30])"));
    ASSERT_TRUE(spy.wait(20000));
    QTest::qWait(50);
    ASSERT_EQ(spy.count(), 1);
    const auto issues = spy.takeFirst().at(0).value<QList<SchemaIssue>>();
    ASSERT_EQ(issues.size(), 2);
    EXPECT_EQ(issues[0].pointer, "/1");
    EXPECT_EQ(issues[0].message, "expected integer, found string");
    EXPECT_EQ(issues[1].pointer, "/2");
    EXPECT_FALSE(runner.busy());

    // Cleared while a request is on its way: nothing arrives.
    runner.request(parse(big));
    runner.clear_schema();
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(Validation, RunnerRefusesSchemasThatCannotBeUsed) {
    ValidationRunner runner;
    QString error;
    EXPECT_FALSE(runner.set_schema_file(write(dir_, "bad.json", R"({"minLength": "three"})"), {}, &error));
    EXPECT_TRUE(error.contains("/minLength")) << error.toStdString();
    EXPECT_FALSE(runner.set_schema_file(
        write(dir_, "remote.json", R"({"$ref": "https://example.com/x.json"})"), {}, &error));
    EXPECT_TRUE(error.contains("local files only")) << error.toStdString();
    EXPECT_FALSE(runner.has_schema());
}

TEST_F(Validation, PanelListsErrorsCountsThemAndAsksForTheSelectedValue) {
    SchemaErrorsPanel panel;
    EXPECT_EQ(panel.status_text(), "No schema errors");
    QSignalSpy selected(&panel, &SchemaErrorsPanel::issue_selected);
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
    EXPECT_EQ(list->topLevelItem(1)->text(1), "(document)");

    list->setCurrentItem(list->topLevelItem(2));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.takeFirst().at(0).toString(), "/colour");
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(selected.takeFirst().at(0).toString(), "");

    panel.show_issues({{"/a", "", "x"}});
    EXPECT_EQ(panel.status_text(), "1 schema error");
    panel.show_schema_problem("cannot read the schema");
    EXPECT_EQ(panel.issue_count(), 0);
    EXPECT_TRUE(panel.summary()->text().contains("cannot read the schema"));
}

}  // namespace
