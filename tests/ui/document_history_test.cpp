// The document history's value splices: a diff of two documents is as small as their difference,
// applying it forward gives the second and backward the first; and the history's bookkeeping of
// the saved state and of code edits sealed into a value step.
#include <gtest/gtest.h>

#include "json/writer.h"
#include "support/json_helpers.h"
#include "ui/document_history.h"

namespace morvane {

using morvane::json::Value;
using morvane::test::J;
using morvane::ui::DocumentHistory;
using morvane::ui::ValueSplice;

namespace {

// Moves JSON documents between states by splices and by history steps, and compares the results as
// compact text. The splice tests apply one diff forward and then backward to the same value. The
// history tests record steps, after which the test makes the edit itself, so that undo and redo
// start from the state the history expects. Value steps reach the document through ValueApplier,
// while FakeTextStep changes a string directly until sealing turns such steps into one value step.
std::string text_of(const Value& value) {
    return morvane::json::write(value, {morvane::json::Layout::Compact});
}

TEST(ValueSplices, DiffIsSmallAndAppliesBothWays) {
    // A changed scalar counts as two entries, the old row removed and the new one inserted, while
    // a pure insertion or removal counts one. Swapping a and b gives one splice with four entries:
    // both rows out, both back in the new order.
    const struct {
        const char* before;
        const char* after;
        std::size_t splices;
        std::size_t entries;  // removed + inserted, over all splices
    } cases[] = {
        {R"({"a": 1})", R"({"a": 1})", 0, 0},
        {R"({"a": 1, "b": 2})", R"({"a": 1, "b": 3})", 1, 2},
        {R"({"a": {"b": [1, 2, 3]}, "c": 4})", R"({"a": {"b": [1, 5, 3]}, "c": 4})", 1, 2},
        {R"({"a": [1, 2, 3]})", R"({"a": [1, 3]})", 1, 1},
        {R"({"a": [1, 2, 3]})", R"({"a": [0, 1, 2, 3]})", 1, 1},
        {R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})", 1, 4},
        {R"({"a": 1})", R"({"z": 1})", 1, 2},
        {R"([{"x": [true]}, null])", R"([{"x": [false]}, null])", 1, 2},
        {R"({"a": {"x": 1}})", R"({"a": [1]})", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + std::string(" -> ") + c.after);
        const Value before = J(c.before);
        const Value after = J(c.after);
        // Starts as true so that the check below proves diff_values writes the flag even when
        // splices suffice.
        bool whole = true;
        const std::vector<ValueSplice> splices = morvane::ui::diff_values(before, after, &whole);
        EXPECT_FALSE(whole);
        EXPECT_EQ(splices.size(), c.splices);
        std::size_t entries = 0;
        for (const ValueSplice& s : splices) {
            entries += s.removed.size() + s.inserted.size();
        }
        EXPECT_EQ(entries, c.entries);
        // The backward pass runs on the result of the forward pass, since a splice finds its rows
        // by position in the document it left behind.
        Value value = before;
        ASSERT_TRUE(morvane::ui::apply_splices(value, splices, true));
        EXPECT_EQ(text_of(value), text_of(after));
        ASSERT_TRUE(morvane::ui::apply_splices(value, splices, false));
        EXPECT_EQ(text_of(value), text_of(before));
    }
}

// An empty list has two meanings, which the flag tells apart: equal documents leave it false,
// while roots of different kinds set it, because splices change the rows inside a container and
// not the container's kind.
TEST(ValueSplices, RootOfAnotherKindIsNoSplice) {
    bool whole = false;
    EXPECT_TRUE(morvane::ui::diff_values(J("{}"), J("[]"), &whole).empty());
    EXPECT_TRUE(whole);
    EXPECT_TRUE(morvane::ui::diff_values(J("1"), J("1"), &whole).empty());
    EXPECT_FALSE(whole);
}

TEST(ValueSplices, ASpliceThatNamesNothingFails) {
    ValueSplice s;
    // The root has a single row, number 0, so a path through row 5 leads nowhere.
    s.parent_path = {5};
    s.row = 0;
    Value value = J(R"({"a": 1})");
    EXPECT_FALSE(morvane::ui::apply_splices(value, {s}, true));
    // An empty path names the root container itself.
    s.parent_path = {};
    s.row = 0;
    s.removed.push_back({QStringLiteral("a"), Value(1)});
    s.removed.push_back({QStringLiteral("b"), Value(2)});
    EXPECT_FALSE(morvane::ui::apply_splices(value, {s}, true));  // only one row there
}

// Applies splices to one value, as a view would.
class ValueApplier : public morvane::ui::SpliceApplier {
public:
    bool apply(const std::vector<ValueSplice>& splices, bool forward) override {
        return morvane::ui::apply_splices(document, splices, forward);
    }
    // Must hold the state the history stands at before undo or redo, because splices address rows
    // by position.
    Value document;
};

// A code edit of a text held here: the text before and after.
class FakeTextStep : public morvane::ui::HistoryStep {
public:
    // Records the edit without making it. The text is held by reference and must be alive whenever
    // undo or redo runs; the offset counts UTF-16 units.
    FakeTextStep(QString& text, qsizetype from, QString removed, QString added)
        : text_(text), from_(from), removed_(std::move(removed)), added_(std::move(added)) {}
    // Cuts as many units as were added and puts the removed ones back. This is right only if the
    // text is as the step left it, so later steps have to be undone first.
    bool undo() override {
        text_.replace(from_, added_.size(), removed_);
        return true;
    }
    bool redo() override {
        text_.replace(from_, removed_.size(), added_);
        return true;
    }
    // The address of the text serves as the editor's identity; the sealing tests pass the same
    // address to seal_text_steps.
    const void* text_editor() const override { return &text_; }
    // The same replacement as undo, but on the text passed in, so an earlier text can be worked
    // out while the live one stays as it is.
    void revert_text(QString& text) const override { text.replace(from_, added_.size(), removed_); }
    std::size_t bytes() const override { return 0; }

private:
    QString& text_;
    qsizetype from_;
    QString removed_;
    QString added_;
};

TEST(DocumentHistoryTest, SavedStateFollowsUndoAndRedo) {
    ValueApplier applier;
    applier.document = J(R"({"a": 1})");
    DocumentHistory history;
    history.set_applier(&applier);
    std::vector<bool> told;
    history.set_after_step([&](bool saved) { told.push_back(saved); });
    const char* states[] = {R"({"a": 1})", R"({"a": 2})", R"({"a": 3})"};
    for (int i = 1; i < 3; ++i) {
        history.push_splices(morvane::ui::diff_values(J(states[i - 1]), J(states[i])));
        applier.document = J(states[i]);
        // The saved state is therefore states[1], one step behind the newest.
        if (i == 1) {
            history.mark_saved();
        }
    }
    EXPECT_FALSE(history.at_saved_state());
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(text_of(applier.document), text_of(J(states[1])));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(text_of(applier.document), text_of(J(states[0])));
    EXPECT_FALSE(history.undo());
    ASSERT_TRUE(history.redo());
    // The first undo lands on the saved states[1], the second on states[0], and the redo returns
    // to states[1]. The undo refused in between reports nothing, nor do the pushes.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true}));
    // A new step after an undo drops the steps undone; the saved state beyond is unreachable.
    ASSERT_TRUE(history.undo());
    history.push_splices(morvane::ui::diff_values(J(states[0]), J(R"({"b": 0})")));
    EXPECT_FALSE(history.can_redo());
    EXPECT_FALSE(history.at_saved_state());
    ASSERT_TRUE(history.undo());
    // The document is back at states[0], but the saved states[1] was on the dropped branch.
    EXPECT_FALSE(history.at_saved_state());
}

// Code edits sealed into one value step: undoing it gives the document before the edits, and the
// saved state at their start stays reachable.
TEST(DocumentHistoryTest, SealedCodeEditsBecomeOneValueStep) {
    ValueApplier applier;
    DocumentHistory history;
    history.set_applier(&applier);
    QString text = QStringLiteral(R"({"a": 1, "b": [1]})");
    history.mark_saved();
    // Offset 6 is the digit after the first colon. Once it has grown to 10, the closing bracket
    // stands at 17, where the next step inserts.
    history.push(std::make_unique<FakeTextStep>(text, 6, QStringLiteral("1"), QStringLiteral("10")));
    text.replace(6, 1, QStringLiteral("10"));
    history.push(std::make_unique<FakeTextStep>(text, 17, QString(), QStringLiteral(", 2")));
    text.insert(17, QStringLiteral(", 2"));
    ASSERT_EQ(text, QStringLiteral(R"({"a": 10, "b": [1, 2]})"));
    // One more edit, undone before sealing: it is dropped.
    history.push(std::make_unique<FakeTextStep>(text, 0, QString(), QStringLiteral(" ")));
    text.insert(0, QLatin1Char(' '));
    ASSERT_TRUE(history.undo());
    ASSERT_EQ(text, QStringLiteral(R"({"a": 10, "b": [1, 2]})"));
    // The undone step still counts, as it could be redone.
    ASSERT_EQ(history.size(), 3u);

    // Only the final text is passed, so the document before the edits has to come from the steps
    // still applied.
    history.seal_text_steps(&text, text);
    EXPECT_EQ(history.size(), 1u);
    EXPECT_FALSE(history.can_redo());
    // The sealed step works on the applier's document and no longer on the string, so that
    // document must first hold the value of the sealed text.
    applier.document = J(text.toUtf8().constData());
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(text_of(applier.document), text_of(J(R"({"a": 1, "b": [1]})")));
    EXPECT_TRUE(history.at_saved_state());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(text_of(applier.document), text_of(J(R"({"a": 10, "b": [1, 2]})")));
}

TEST(DocumentHistoryTest, SealingATextThatDoesNotReadDropsTheHistory) {
    ValueApplier applier;
    DocumentHistory history;
    history.set_applier(&applier);
    QString text = QStringLiteral(R"({"a": 1})");
    history.push(std::make_unique<FakeTextStep>(text, 1, QString(), QStringLiteral("x")));
    text.insert(1, QStringLiteral("x"));
    // The inserted x makes the text invalid JSON, so there is no value to build a step from.
    history.seal_text_steps(&text, text);
    EXPECT_FALSE(history.can_undo());
}

}  // namespace

}  // namespace morvane
