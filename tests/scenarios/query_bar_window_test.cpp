// The query bar in a real main window: opened by its shortcut, answering as the user types, its
// matches selected in the view's tree and code, and its results following the document's edits.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

#include "editor/code_editor.h"
#include "query_ui/query_bar.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::query_ui::QueryBar;
using morvane::test::WindowTest;

namespace {

constexpr const char* kDocument = R"({
    "name": "shelf",
    "books": [
        {"title": "Dune", "price": 9},
        {"title": "Emma", "price": 12, "tags": ["classic"]},
        {"title": "Ulysses", "price": 15}
    ],
    "owner": {"title": "Dr", "price": 0}
})";

class QueryBarWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->_open_file(write_file("shelf.json", kDocument));
        ASSERT_EQ(window->current_view, ViewKind::Split);
        bar = window->query_bar;
        ASSERT_NE(bar, nullptr);
    }

    // Opens the bar with its shortcut and types `query` into it.
    void open_and_type(const QString& query) {
        window->activateWindow();
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->query_field()->hasFocus(); }, 5000));
        QTest::keyClicks(bar->query_field(), query);
        wait_for_results();
    }

    void wait_for_results() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->busy(); }, 10000))
            << bar->status()->text().toStdString();
    }

    QStringList column(int c) const {
        QStringList out;
        for (int i = 0; i < bar->results()->topLevelItemCount(); ++i) {
            out << bar->results()->topLevelItem(i)->text(c);
        }
        return out;
    }

    // Key texts from the top of the tree down to `item`.
    static QStringList key_path(QTreeWidgetItem* item) {
        QStringList keys;
        for (; item != nullptr; item = item->parent()) {
            keys.prepend(item->text(0));
        }
        return keys;
    }

    QueryBar* bar = nullptr;
};

TEST_F(QueryBarWindow, ShortcutOpensTheBarAndMatchesListPathAndValue) {
    EXPECT_FALSE(bar->isVisible());
    open_and_type("$..price");
    EXPECT_EQ(column(0), QStringList({"$['books'][0]['price']", "$['books'][1]['price']",
                                      "$['books'][2]['price']", "$['owner']['price']"}));
    EXPECT_EQ(column(1), QStringList({"9", "12", "15", "0"}));
    EXPECT_EQ(bar->status()->text(), "4 matches");

    // A filter with a container value: the value column shows its compact text.
    bar->query_field()->setText("$.books[?@.price > 10 && @.tags]");
    wait_for_results();
    EXPECT_EQ(column(0), QStringList({"$['books'][1]"}));
    EXPECT_EQ(column(1), QStringList({R"({"title":"Emma","price":12,"tags":["classic"]})"}));
}

TEST_F(QueryBarWindow, SelectingAResultSelectsTheItemAndTheTextInEachView) {
    open_and_type("$..title");
    ASSERT_EQ(bar->results()->topLevelItemCount(), 4);

    // Split view: the tree pane's item and the code pane's range.
    bar->results()->setCurrentItem(bar->results()->topLevelItem(2));
    QTreeWidgetItem* current = window->split_tree->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(key_path(current), QStringList({"books", "2", "title"}));
    EXPECT_EQ(window->split_tree->selectedItems(), QList<QTreeWidgetItem*>({current}));
    EXPECT_EQ(window->split_text->textCursor().selectedText(), "\"Ulysses\"");
    // The range is the value's own place, not an earlier text that looks the same.
    const int at = window->split_text->textCursor().selectionStart();
    EXPECT_EQ(window->split_text->toPlainText().indexOf("\"Ulysses\""), at);

    // Tree view: the results follow the switch, then select in the main tree.
    window->tree_view_action->trigger();
    ASSERT_EQ(window->current_view, ViewKind::Tree);
    wait_for_results();
    ASSERT_EQ(bar->results()->topLevelItemCount(), 4);
    bar->results()->setCurrentItem(bar->results()->topLevelItem(3));
    ASSERT_NE(window->tree->currentItem(), nullptr);
    EXPECT_EQ(key_path(window->tree->currentItem()), QStringList({"owner", "title"}));
    EXPECT_TRUE(window->tree->currentItem()->isSelected());

    // Code view: the range in the code.
    window->text_view_action->trigger();
    ASSERT_EQ(window->current_view, ViewKind::Text);
    wait_for_results();
    ASSERT_EQ(bar->results()->topLevelItemCount(), 4);
    bar->results()->setCurrentItem(bar->results()->topLevelItem(3));
    const QTextCursor cursor = window->text_editor->textCursor();
    EXPECT_EQ(cursor.selectedText(), "\"Dr\"");
    EXPECT_EQ(window->text_editor->toPlainText().lastIndexOf("\"Dr\""), cursor.selectionStart());
    // No tree in the code view: nothing for "Select all matches" to select.
    EXPECT_FALSE(bar->select_all_button()->isEnabled());
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
}

TEST_F(QueryBarWindow, SelectAllMatchesSelectsEveryMatchingItem) {
    open_and_type("$.books[?@.price >= 12].title");
    ASSERT_EQ(bar->results()->topLevelItemCount(), 2);
    ASSERT_TRUE(bar->select_all_button()->isEnabled());
    QTest::mouseClick(bar->select_all_button(), Qt::LeftButton);
    QList<QStringList> selected;
    for (QTreeWidgetItem* item : window->split_tree->selectedItems()) {
        selected << key_path(item);
    }
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, QList<QStringList>({{"books", "1", "title"}, {"books", "2", "title"}}));
    // Selecting is not editing.
    EXPECT_FALSE(window->has_unsaved_changes);

    // The main tree, in the tree view, and a match on a whole container.
    window->tree_view_action->trigger();
    bar->query_field()->setText("$.books[1,2]");
    wait_for_results();
    ASSERT_EQ(bar->results()->topLevelItemCount(), 2);
    EXPECT_EQ(bar->select_all_matches(), 2);
    selected.clear();
    for (QTreeWidgetItem* item : window->tree->selectedItems()) {
        selected << key_path(item);
    }
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, QList<QStringList>({{"books", "1"}, {"books", "2"}}));
}

TEST_F(QueryBarWindow, ResultsFollowEditsAndNeverShowAnOlderText) {
    open_and_type("$.books[*].price");
    ASSERT_EQ(column(1), QStringList({"9", "12", "15"}));

    // Edit the code pane: the old results go at once, the new ones come from the new text.
    QTextCursor cursor(window->split_text->document());
    const int at = window->split_text->toPlainText().indexOf("15");
    ASSERT_GE(at, 0);
    cursor.setPosition(at);
    cursor.setPosition(at + 2, QTextCursor::KeepAnchor);
    cursor.insertText("99");
    EXPECT_EQ(bar->results()->topLevelItemCount(), 0);
    wait_for_results();
    EXPECT_EQ(column(1), QStringList({"9", "12", "99"}));

    // A half-typed text: a message, no results, no crash; fixed again, the results come back.
    cursor.setPosition(at);
    cursor.insertText("[");
    wait_for_results();
    EXPECT_EQ(bar->results()->topLevelItemCount(), 0);
    EXPECT_TRUE(bar->status()->text().startsWith("The document does not read as JSON: "))
        << bar->status()->text().toStdString();
    cursor.setPosition(at);
    cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    wait_for_results();
    EXPECT_EQ(column(1), QStringList({"9", "12", "99"}));

    // An edit in the tree view's tree.
    window->tree_view_action->trigger();
    wait_for_results();
    QTreeWidgetItem* books = window->tree->topLevelItem(1);
    ASSERT_EQ(books->text(0), "books");
    books->child(0)->child(1)->setText(1, "7");
    EXPECT_EQ(bar->results()->topLevelItemCount(), 0);
    wait_for_results();
    EXPECT_EQ(column(1), QStringList({"7", "12", "99"}));
}

TEST_F(QueryBarWindow, EveryResultShownStandsForTheTextShownAtThatMoment) {
    open_and_type("$.books[*].price");
    ASSERT_EQ(bar->results()->topLevelItemCount(), 3);
    // Whenever results appear, each row's value is the text its selection covers in the code pane
    // as it is at that moment.
    int checks = 0;
    QObject::connect(bar, &QueryBar::results_shown, [&] {
        for (int row = 0; row < bar->results()->topLevelItemCount(); ++row) {
            ASSERT_TRUE(bar->select_match(row));
            EXPECT_EQ(window->split_text->textCursor().selectedText(),
                      bar->results()->topLevelItem(row)->text(1));
        }
        ++checks;
    });
    // Edits in quick succession, some landing while a query is on its way.
    const int at = window->split_text->toPlainText().indexOf("12");
    ASSERT_GE(at, 0);
    for (int i = 0; i < 12; ++i) {
        QTextCursor cursor(window->split_text->document());
        cursor.setPosition(at);
        cursor.insertText(QString::number(i % 10));
        QTest::qWait(40 * (i % 4) + (i % 3 == 0 ? QueryBar::kDelayMs + 20 : 0));
    }
    wait_for_results();
    EXPECT_GE(checks, 1);
    QStringList values = column(1);
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[1], "10987654321012");  // the twelve digits typed, each before the last, then "12"
}

TEST_F(QueryBarWindow, InvalidQueryShowsTheFaultAndItsPosition) {
    open_and_type("$.books[?@.price >]");
    EXPECT_EQ(bar->results()->topLevelItemCount(), 0);
    EXPECT_TRUE(bar->status()->text().startsWith("Invalid query: ")) << bar->status()->text().toStdString();
    EXPECT_TRUE(bar->status()->text().contains(" at position 18")) << bar->status()->text().toStdString();
    EXPECT_FALSE(bar->select_all_button()->isEnabled());
    // The bar stays usable.
    bar->query_field()->setText("$.name");
    wait_for_results();
    EXPECT_EQ(column(1), QStringList({"\"shelf\""}));
}

}  // namespace

}  // namespace morvane
