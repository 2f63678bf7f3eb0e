// Refilling the split tree in place must leave exactly the state that recording the expanded paths,
// clearing, filling and expanding those paths again leaves: same items, texts, icons, flags, data
// and expanded items. Checked on random pairs of documents with random expanded states.
#include <QRandomGenerator>

#include "json/writer.h"
#include "support/window_fixture.h"

using morvane::test::WindowTest;
namespace json = morvane::json;

namespace {

json::Value random_value(QRandomGenerator& rng, int depth) {
    const int kind = static_cast<int>(rng.bounded(depth > 3 ? 6u : 8u));
    switch (kind) {
        case 0:
            return json::Value(nullptr);
        case 1:
            return json::Value(rng.bounded(2u) == 1);
        case 2:
            return json::Value(static_cast<std::int64_t>(rng.bounded(200)) - 100);
        case 3:
            return json::Value(rng.bounded(10u) == 0 ? std::numeric_limits<double>::infinity()
                                                     : 0.25 * rng.bounded(9u));
        case 4: {
            static const char* texts[] = {"", "red", "#abc", "text", "007", "true"};
            return json::Value(texts[rng.bounded(6u)]);
        }
        case 5:
            return json::Value(json::Array{});
        case 6: {
            json::Array a;
            for (unsigned i = 0, n = rng.bounded(4u); i < n; ++i) {
                a.push_back(random_value(rng, depth + 1));
            }
            return json::Value(std::move(a));
        }
        default: {
            json::Object o;
            static const char* keys[] = {"a", "b", "c", "0", "1"};
            for (unsigned i = 0, n = rng.bounded(4u); i < n; ++i) {
                o.set(keys[rng.bounded(5u)], random_value(rng, depth + 1));
            }
            return json::Value(std::move(o));
        }
    }
}

json::Value random_container(QRandomGenerator& rng) {
    json::Value v;
    do {
        v = random_value(rng, 0);
    } while (!v.is_container());
    return v;
}

// `value` with one member or element somewhere replaced by a random value: most of the tree keeps
// its shape, as it does while the user types.
json::Value edited(const json::Value& value, QRandomGenerator& rng) {
    json::Value copy = value;
    json::Value* at = &copy;
    while (at->is_container() && rng.bounded(3u) != 0) {
        if (at->is_array() && !at->as_array().empty()) {
            auto& a = at->as_array();
            at = &a[rng.bounded(static_cast<quint32>(a.size()))];
        } else if (at->is_object() && !at->as_object().empty()) {
            auto& o = at->as_object();
            auto it = o.begin() + rng.bounded(static_cast<quint32>(o.size()));
            at = &it->value;
        } else {
            break;
        }
    }
    if (at != &copy) {
        *at = random_value(rng, 2);
    }
    return copy;
}

// Everything an item shows or carries, for the whole tree, one line per item.
QStringList snapshot(QTreeWidget* tree) {
    QStringList lines;
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* item,
                                                                     const QString& path) {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* c = item->child(i);
            const QString p = path + QLatin1Char('/') + QString::number(i);
            QStringList roles;
            for (int column = 0; column < 2; ++column) {
                for (int role : {int(Qt::UserRole), int(Qt::UserRole) + 1, int(Qt::UserRole) + 2}) {
                    roles << c->data(column, role).toString();
                }
            }
            lines << QStringLiteral("%1 [%2|%3] icon0=%4 icon1=%5 flags=%6 expanded=%7 selected=%8 roles=%9")
                         .arg(p, c->text(0), c->text(1))
                         .arg(c->icon(0).cacheKey())
                         .arg(!c->icon(1).isNull())
                         .arg(int(c->flags()))
                         // A leaf's expanded flag shows nothing; Qt keeps it only while a relayout is
                         // pending, so it is compared for items with children alone.
                         .arg(c->childCount() > 0 ? int(c->isExpanded()) : -1)
                         .arg(c->isSelected())
                         .arg(roles.join(QLatin1Char(',')));
            walk(c, p);
        }
    };
    walk(tree->invisibleRootItem(), QString());
    return lines;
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
