// Refilling the split tree in place must leave exactly the state that recording the expanded paths,
// clearing, filling and expanding those paths again leaves: same items, texts, icons, flags, data
// and expanded items. Checked on random pairs of documents with random expanded states.
#include <QRandomGenerator>

#include "json/writer.h"
#include "support/small_documents.h"
#include "support/tree_snapshot.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;
namespace json = morvane::json;

namespace {

// Few keys and texts, an infinity now and then.
morvane::test::SmallDocumentShape refill_shape() {
    return {
        .leaf_depth = 3,
        .leaf_kinds = 6u,
        .integer_span = 200u,
        .integer_offset = 100,
        .infinity_one_in = 10u,
        .fraction_step = 0.25,
        .fraction_steps = 9u,
        .texts = {"", "red", "#abc", "text", "007", "true"},
        .keys = {"a", "b", "c", "0", "1"},
        .max_members = 4u,
        .descend_one_in = 3u,
        .grow_and_shrink = false,
    };
}

json::Value random_container(QRandomGenerator& rng) {
    return morvane::test::SmallDocuments(rng, refill_shape()).container();
}

// `value` with one member or element somewhere replaced by a random value: most of the tree keeps
// its shape, as it does while the user types.
json::Value edited(const json::Value& value, QRandomGenerator& rng) {
    return morvane::test::SmallDocuments(rng, refill_shape()).edited(value);
}

// Everything an item shows or carries, for the whole tree, one line per item.
QStringList snapshot(QTreeWidget* tree) {
    return morvane::test::tree_snapshot(tree, {.looks = true, .selection = true});
}

// Random expanded states, selection, editable flags and stored data, as a user's session leaves them.
void disturb(QTreeWidget* tree, QRandomGenerator& rng) {
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* c = item->child(i);
            c->setExpanded(rng.bounded(2u) == 1);
            if (rng.bounded(5u) == 0) {
                c->setSelected(true);
                c->setFlags(c->flags() | Qt::ItemIsEditable);
                c->setData(1, Qt::UserRole + 1, QStringLiteral("number"));
                c->setData(0, Qt::UserRole, QStringLiteral("stored key"));
            }
            walk(c);
        }
    };
    walk(tree->invisibleRootItem());
}

class RefillTest : public WindowTest {};

TEST_F(RefillTest, InPlaceRefillEqualsRecordClearFillRestore) {
    QTreeWidget* t = window->split_tree;
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator rng(seed);
        const json::Value before = random_container(rng);
        const json::Value after = seed % 2 ? random_container(rng) : edited(before, rng);

        window->rebuild_split_tree(before);
        disturb(t, rng);
        const quint32 disturb_seed = rng.generate();
        window->refill_split_tree_keeping_expanded(after);
        const QStringList in_place = snapshot(t);
        const json::Value in_place_value = window->tree_to_dict(nullptr, t);

        window->rebuild_split_tree(before);
        QRandomGenerator again(seed);
        random_container(again);
        if (seed % 2) {
            random_container(again);
        } else {
            edited(before, again);
        }
        disturb(t, again);
        ASSERT_EQ(again.generate(), disturb_seed);
        const QList<QList<int>> expanded = window->get_expanded_items(t);
        window->rebuild_split_tree(after);
        window->restore_expanded_items(t, expanded);
        const QStringList rebuilt = snapshot(t);

        ASSERT_EQ(in_place.join(QLatin1Char('\n')).toStdString(),
                  rebuilt.join(QLatin1Char('\n')).toStdString())
            << "seed " << seed << "\nbefore " << json::write(before, {json::Layout::Compact}) << "\nafter "
            << json::write(after, {json::Layout::Compact});
        // Both trees read back as the same document (reading back infers from the texts, so that
        // document is what the rebuilt tree stands for, not always `after` itself).
        ASSERT_EQ(in_place_value, window->tree_to_dict(nullptr, t)) << "seed " << seed;
        EXPECT_EQ(t->currentItem(), nullptr);
    }
}

}  // namespace

}  // namespace morvane
