// Small random documents built from a handful of keys and texts, so that members collide, repeat
// and change kind between one document and the next, and random edits of them: for tests that
// compare a shortcut (a refill in place, a patch of the text) with a full rebuild. Drawn from a
// QRandomGenerator that the test seeds and replays. (RandomDocuments in random_documents.h is
// the other generator: larger documents rich in look-alike texts, for the core tests as well.)
#pragma once

#include <QRandomGenerator>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "json/value.h"

namespace morvane {

namespace test {

// What the generated values are made of.
struct SmallDocumentShape {
    int leaf_depth;         // deeper than this, no non-empty containers are made
    unsigned leaf_kinds;    // the number of kinds drawn from there on (5 or 6: scalars, [])
    unsigned integer_span;  // integers are bounded(integer_span) - integer_offset
    std::int64_t integer_offset;
    unsigned infinity_one_in;  // 0: no infinities; else one double in this many is +inf
    double fraction_step;      // the other doubles: fraction_step * bounded(fraction_steps)
    unsigned fraction_steps;
    std::vector<const char*> texts;
    std::vector<const char*> keys;
    unsigned max_members;     // a container has bounded(max_members) members or elements
    unsigned descend_one_in;  // an edit goes one level deeper unless bounded(this) == 0
    bool grow_and_shrink;     // an edit may also append or remove an element, or add a member
};

class SmallDocuments {
public:
    SmallDocuments(QRandomGenerator& rng, SmallDocumentShape shape) : rng_(rng), shape_(std::move(shape)) {}

    json::Value value(int depth) {
        const unsigned kinds = depth > shape_.leaf_depth ? shape_.leaf_kinds : 8u;
        switch (rng_.bounded(kinds)) {
            case 0:
                return json::Value(nullptr);
            case 1:
                return json::Value(rng_.bounded(2u) == 1);
            case 2:
                return json::Value(static_cast<std::int64_t>(rng_.bounded(shape_.integer_span)) -
                                   shape_.integer_offset);
            case 3:
                if (shape_.infinity_one_in != 0 && rng_.bounded(shape_.infinity_one_in) == 0) {
                    return json::Value(std::numeric_limits<double>::infinity());
                }
                return json::Value(shape_.fraction_step * rng_.bounded(shape_.fraction_steps));
            case 4:
                return json::Value(pick(shape_.texts));
            case 5:
                return json::Value(json::Array{});
            case 6: {
                json::Array a;
                for (unsigned i = 0, n = rng_.bounded(shape_.max_members); i < n; ++i) {
                    a.push_back(value(depth + 1));
                }
                return json::Value(std::move(a));
            }
            default: {
                json::Object o;
                for (unsigned i = 0, n = rng_.bounded(shape_.max_members); i < n; ++i) {
                    o.set(pick(shape_.keys), value(depth + 1));
                }
                return json::Value(std::move(o));
            }
        }
    }

    // A value whose root is a container.
    json::Value container() {
        json::Value v;
        do {
            v = value(0);
        } while (!v.is_container());
        return v;
    }

    // `value` with one member or element somewhere replaced (or, when the shape allows it, added
    // or removed): most of the document keeps its shape, as it does while the user types.
    json::Value edited(const json::Value& value) {
        json::Value copy = value;
        json::Value* at = &copy;
        while (at->is_container() && rng_.bounded(shape_.descend_one_in) != 0) {
            if (at->is_array() && !at->as_array().empty()) {
                auto& a = at->as_array();
                at = &a[rng_.bounded(static_cast<quint32>(a.size()))];
            } else if (at->is_object() && !at->as_object().empty()) {
                auto& o = at->as_object();
                at = &(o.begin() + rng_.bounded(static_cast<quint32>(o.size())))->value;
            } else {
                break;
            }
        }
        if (!shape_.grow_and_shrink) {
            if (at != &copy) {
                *at = this->value(2);
            }
            return copy;
        }
        const unsigned how = rng_.bounded(3u);
        if (how == 0 && at->is_array()) {
            at->as_array().push_back(this->value(2));
        } else if (how == 1 && at->is_array() && !at->as_array().empty()) {
            at->as_array().erase(at->as_array().begin());
        } else if (at != &copy) {
            *at = this->value(2);
        } else {
            copy.as_object().set("extra", this->value(1));
        }
        return copy;
    }

private:
    const char* pick(const std::vector<const char*>& from) {
        return from[rng_.bounded(static_cast<quint32>(from.size()))];
    }

    QRandomGenerator& rng_;
    SmallDocumentShape shape_;
};

}  // namespace test

}  // namespace morvane
