/*
 * Exercises the in-memory JSON values: how they are built, compared, copied, moved and edited, and
 * how they behave when freed on another thread. Most expectations are stated through the equality
 * of Value, so the test of equality supports the others. The tests share no state and can run in
 * any order; the threading test builds its documents with a helper that gives equal results for
 * equal seeds. Objects are checked both by key and by position, because edits must keep the member
 * order and the lookups in step.
 */
#include "json/value.h"
#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using morvane::json::Array;
using morvane::json::Member;
using morvane::json::Object;
using morvane::json::Value;

// The kind follows from the C++ type of the argument, so 1 and 1.0 give different kinds.
TEST(Value, KindsAndAccessors) {
    EXPECT_TRUE(Value().is_null());
    EXPECT_TRUE(Value(nullptr).is_null());
    EXPECT_TRUE(Value(false).is_bool());
    EXPECT_FALSE(Value(true).is_number());  // a boolean is never a number
    EXPECT_TRUE(Value(1).is_integer());
    EXPECT_TRUE(Value(1.0).is_double());
    // A string literal converts to bool by a built-in conversion, which overload resolution
    // prefers to a user-defined one, so a literal could silently become a boolean.
    EXPECT_TRUE(Value("s").is_string());
    EXPECT_TRUE(Value(Array{}).is_array());
    EXPECT_TRUE(Value(Object{}).is_object());
    EXPECT_EQ(Value(std::string_view("view")).as_string(), "view");
    EXPECT_EQ(Value(INT64_MIN).as_int64(), INT64_MIN);
}

// Vectors copy elements while growing if a copyable type has a move constructor that may throw, so
// the noexcept guarantees matter for speed as well as the small size.
TEST(Value, IsCheapToMove) {
    EXPECT_LE(sizeof(Value), 16u);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<Value>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<Value>);
    Value a(Array{Value(1), Value("x")});
    // Remembers where the array lives. Finding the same address after the move shows that the
    // array was handed over and not copied.
    const Array* storage = &a.as_array();
    Value b(std::move(a));
    EXPECT_EQ(&b.as_array(), storage);
    // Reading a moved-from value is intended here: it must be null, not merely in some unspecified
    // state.
    EXPECT_TRUE(a.is_null());
}

// Covers the spelling rules and the edges of the 64-bit range. 9223372036854775807 is the largest
// value that fits, and one more is still a valid integer but no longer fits.
TEST(Value, IntegerFromText) {
    // The fields fits and canonical only count for valid rows; canonical is the text without
    // leading zeros and without the sign of a negative zero.
    struct Case {
        const char* text;
        bool valid;
        bool fits;
        const char* canonical;
    };
    const std::vector<Case> cases = {
        {"0", true, true, "0"},
        {"-0", true, true, "0"},
        {"007", true, true, "7"},
        {"-000123", true, true, "-123"},
        {"9223372036854775807", true, true, "9223372036854775807"},
        {"9223372036854775808", true, false, "9223372036854775808"},
        {"-9223372036854775808", true, true, "-9223372036854775808"},
        {"-9223372036854775809", true, false, "-9223372036854775809"},
        {"00000000000000000000000000000042", true, true, "42"},
        {"123456789012345678901234567890", true, false, "123456789012345678901234567890"},
        {"", false, false, ""},
        {"-", false, false, ""},
        {"+5", false, false, ""},
        {" 5", false, false, ""},
        {"1.0", false, false, ""},
        {"12a", false, false, ""},
    };
    for (const auto& c : cases) {
        Value v = Value::integer_from_text(c.text);
        // The integer accessors below are only called once the kind is known to be right.
        ASSERT_EQ(v.is_integer(), c.valid) << c.text;
        if (!c.valid) {
            // Refused text gives a null value instead of an exception, so callers have to check
            // the kind.
            EXPECT_TRUE(v.is_null());
            continue;
        }
        EXPECT_EQ(v.integer_fits_int64(), c.fits) << c.text;
        EXPECT_EQ(v.integer_text(), c.canonical) << c.text;
    }
    // An integer read from text must equal one built from a number: -0042 loses its zeros and
    // matches -42.
    EXPECT_EQ(Value::integer_from_text("-0042"), Value(-42));
    EXPECT_EQ(Value::integer_from_text("9223372036854775807"), Value(INT64_MAX));
}

TEST(Value, Equality) {
    EXPECT_EQ(Value(0.0), Value(0.0));
    // The built-in comparison of doubles calls 0.0 and -0.0 equal and a NaN unequal to itself.
    // Values do the opposite on both counts, so a value holding a NaN still equals its copy.
    EXPECT_NE(Value(0.0), Value(-0.0));
    EXPECT_EQ(Value(std::nan("")), Value(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_NE(Value(1), Value(1.0));  // an integer never equals a double
    EXPECT_NE(Value(1), Value(true));
    EXPECT_EQ(Value::integer_from_text("123456789012345678901234567890"),
              Value::integer_from_text("000123456789012345678901234567890"));
    EXPECT_NE(Value(Array{Value(1), Value(2)}), Value(Array{Value(2), Value(1)}));
    Object ab;
    ab.set("a", 1);
    ab.set("b", 2);
    Object ba;
    ba.set("b", 2);
    ba.set("a", 1);
    EXPECT_NE(Value(ab), Value(ba));  // member order is part of the value
}

TEST(Value, CopiesAreDeepAndSelfAssignmentIsSafe) {
    Object o;
    // The second element is too large for 64 bits, so the copy also has to preserve an integer of
    // that size.
    o.set("list", Value(Array{Value("a"), Value::integer_from_text("99999999999999999999")}));
    Value original(std::move(o));
    Value copy = original;
    // Changes an element two levels down in the copy; a shared array would show the change in the
    // original too.
    copy.as_object().find("list")->as_array()[0] = Value("changed");
    EXPECT_EQ(original.as_object().find("list")->as_array()[0], Value("a"));
    EXPECT_EQ(copy.as_object().find("list")->as_array()[1].integer_text(), "99999999999999999999");

    Value& alias = copy;
    // Through the alias this is a self-assignment, and releasing the target's contents first would
    // lose the only copy of them.
    copy = alias;
    EXPECT_EQ(copy.as_object().size(), 1u);
    // Assigning a part of a value to the whole value.
    copy = copy.as_object().find("list")->as_array()[0];
    EXPECT_EQ(copy, Value("changed"));
    // The same hazard with a move: the array has to be taken out before the object that owns it is
    // destroyed. Its two elements must both survive.
    original = std::move(original.as_object().find("list")->as_array());
    ASSERT_TRUE(original.is_array());
    EXPECT_EQ(original.as_array().size(), 2u);
}

// Setting a key again overwrites the value where it stands: a stays in front of b but ends up as
// 3.
TEST(Object, RepeatedKeyKeepsFirstPositionTakesLastValue) {
    Object o;
    o.set("a", 1);
    o.set("b", 2);
    o.set("a", 3);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].key, "a");
    EXPECT_EQ(o[0].value, Value(3));
    EXPECT_EQ(o[1].key, "b");
    EXPECT_EQ(morvane::json::write(Value(o), {morvane::json::Layout::Compact}), R"({"a":3,"b":2})");
}

// Uses enough members to make lookups outgrow their early sizes, then samples keys across the
// whole range.
TEST(Object, LargeObjectsFindEveryKeyAcrossIndexRebuilds) {
    Object o;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        o.set(std::string("key") + std::to_string(i), i);
    }
    for (int i = 0; i < n; i += 7) {
        o.set(std::string("key") + std::to_string(i), -i);  // replaces in place
    }
    ASSERT_EQ(o.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; i += 997) {
        const Value* v = o.find(std::string("key") + std::to_string(i));
        ASSERT_NE(v, nullptr);
        // Multiples of 7 were negated in the second pass. The sample 997 still holds 997, while
        // 6979, which is 7 times 997, holds -6979.
        EXPECT_EQ(*v, Value(i % 7 == 0 ? -i : i));
        // The replacements must not have moved or appended any member.
        EXPECT_EQ(o[static_cast<std::size_t>(i)].key, std::string("key") + std::to_string(i));
    }
    EXPECT_EQ(o.find("missing"), nullptr);
    EXPECT_EQ(o.find(""), nullptr);

    Object copy = o;  // copies rebuild their own index when needed
    // 5 is not a multiple of 7, so the original still holds 5 under this key and must keep it when
    // the copy changes.
    copy.set("key5", "five");
    EXPECT_EQ(*copy.find("key5"), Value("five"));
    EXPECT_EQ(*o.find("key5"), Value(5));
}

TEST(Object, RenamingThroughIteratorsKeepsLookupsRight) {
    Object o;
    for (int i = 0; i < 40; ++i) {
        o.set(std::string("k") + std::to_string(i), i);
    }
    // Writing to the key through the iterator bypasses set, so a lookup must not rely on what was
    // recorded for the old names.
    for (Member& m : o) {
        m.key = std::string("renamed_") + m.key;
    }
    EXPECT_EQ(o.find("k3"), nullptr);
    ASSERT_NE(o.find("renamed_k3"), nullptr);
    // This must find the renamed member and replace its value at position 3; relying on the old
    // name would append a 41st member.
    o.set("renamed_k3", 333);
    EXPECT_EQ(o.size(), 40u);
    EXPECT_EQ(o[3].value, Value(333));
}

TEST(Object, EraseAndClear) {
    Object o;
    for (int i = 0; i < 30; ++i) {
        o.set(std::to_string(i), i);
    }
    // The first call removes the member and the second finds nothing, which the return value tells
    // apart.
    EXPECT_TRUE(o.erase("10"));
    EXPECT_FALSE(o.erase("10"));
    EXPECT_EQ(o.size(), 29u);
    // Later members move down by one, so position 10 now holds 11, and the lookup of 29 must
    // follow its member to position 28.
    EXPECT_EQ(o[10].key, "11");
    EXPECT_EQ(*o.find("29"), Value(29));
    // An erased key counts as new when set again, so it goes to the end and not back to its old
    // place.
    o.set("10", 10);
    EXPECT_EQ(o[29].key, "10");
    o.clear();
    EXPECT_TRUE(o.empty());
    EXPECT_EQ(o.find("1"), nullptr);
}

TEST(Object, PositionalEditsKeepOrderAndLookups) {
    // A large object built in code and one read from text (whose parts live in the document's
    // arena), edited by position the same way.
    std::string text = "{";
    Object built;
    for (int i = 0; i < 40; ++i) {
        built.set("k" + std::to_string(i), i);
        // Writes the same members as text, with a comma before each one but the first.
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += "}";
    auto parsed = morvane::json::parse(text);
    ASSERT_TRUE(parsed.ok());
    // The pointers refer to the two objects themselves, so the edits stay in place for the
    // comparison after the loop.
    for (Object* o : {&built, &parsed.value->as_object()}) {
        ASSERT_EQ(o->position_of("k7"), 7u);  // builds nothing, answers from the index or a scan
        // The end position is excluded, so three members go and k39 moves from 36 to 33 + 3 = 36
        // only after starting at 39.
        o->erase_at(5, 8);                    // k5, k6, k7
        ASSERT_EQ(o->size(), 37u);
        EXPECT_EQ((*o)[5].key, "k8");
        EXPECT_EQ(o->find("k6"), nullptr);
        EXPECT_EQ(o->position_of("k39"), 36u);
        o->insert_at(0, "first", Value("a"));
        o->insert_at(o->size(), "last", Value(Array{}));
        // The insertion at the front has already moved k8 from 5 to 6. Inserting here pushes it on
        // to 7, and the member last from 38 to 39.
        o->insert_at(6, "middle", Value(std::string(100, 'x')));
        ASSERT_EQ(o->size(), 40u);
        EXPECT_EQ((*o)[0].key, "first");
        EXPECT_EQ((*o)[6].key, "middle");
        EXPECT_EQ((*o)[7].key, "k8");
        EXPECT_EQ((*o)[39].key, "last");
        EXPECT_EQ(*o->find("k39"), Value(39));
        EXPECT_EQ(o->position_of("middle"), 6u);
        // Position 1 holds k0, because first was put in front of it. Its old name must stop being
        // found at once.
        o->member_at(1).key = "renamed";
        EXPECT_EQ(o->find("k0"), nullptr);
        EXPECT_EQ(*o->find("renamed"), Value(0));
        o->set("k9", 90);  // still replaces in place after the edits
        EXPECT_EQ(o->size(), 40u);
        EXPECT_EQ((*o)[8].key, "k9");
        EXPECT_EQ((*o)[8].value, Value(90));
        // Only positions 38 and 39 exist in this range, holding k39 and last, so two members are
        // removed.
        o->erase_at(38, 100);  // clamped to the end
        EXPECT_EQ(o->size(), 38u);
        o->erase_at(3, 3);  // nothing
        EXPECT_EQ(o->size(), 38u);
    }
    // Both objects went through the same edits and must end up equal, wherever their storage came
    // from.
    EXPECT_EQ(built, parsed.value->as_object());
}

}  // namespace

namespace {

// Builds 200 members, each an array of a string, an empty array and an integer. The integer is
// beyond 64 bits except for seed 0, where the digits are all zeros. Equal seeds give equal
// documents, so a test can rebuild the expected one.
Value make_document(int seed) {
    Object o;
    for (int i = 0; i < 200; ++i) {
        Array a;
        a.push_back(Value(std::string("text number ") + std::to_string(seed * 1000 + i)));
        a.push_back(Value(Array{}));
        a.push_back(Value::integer_from_text(std::to_string(seed) + "00000000000000000000000"));
        o.set(std::string("k") + std::to_string(i), Value(std::move(a)));
    }
    return Value(std::move(o));
}

}  // namespace

TEST(Value, ValuesMadeOnOneThreadAndFreedOnAnotherStayIntact) {
    // Documents cross threads (the web server reads copies); their parts are recycled by whichever
    // thread frees them, and handed over when that thread ends.
    for (int round = 0; round < 4; ++round) {
        std::vector<Value> made;
        for (int i = 0; i < 20; ++i) {
            made.push_back(make_document(i));
        }
        // The documents made on this thread are destroyed on the other one. The join makes it
        // finish before the vector is used or destroyed here.
        std::thread freeing([&made] { made.clear(); });
        freeing.join();
        std::vector<std::thread> workers;
        // Each worker writes only its own slot, and the slots are read after the joins, so no lock
        // is needed.
        std::vector<int> failures(4, 0);
        for (int t = 0; t < 4; ++t) {
            // The worker number is captured by value because the loop variable changes while the
            // threads run.
            workers.emplace_back([t, &failures] {
                for (int i = 0; i < 10; ++i) {
                    Value a = make_document(t * 10 + i);
                    Value b = a;
                    // The text encodes seed and position: worker 2 in pass 3 uses seed 23, so
                    // member 7 must hold text number 23007.
                    if (!(a == make_document(t * 10 + i)) || b.as_object().size() != 200 ||
                        b.as_object()[7].value.as_array()[0].as_string() !=
                            "text number " + std::to_string((t * 10 + i) * 1000 + 7)) {
                        ++failures[static_cast<std::size_t>(t)];
                    }
                }
            });
        }
        for (auto& w : workers) {
            w.join();
        }
        for (int f : failures) {
            EXPECT_EQ(f, 0);
        }
        EXPECT_EQ(make_document(3), make_document(3));
    }
}

namespace {

// The vector-like edits of an array, including ranges taken from the array itself.
TEST(Array, EditsLikeAVector) {
    Array a{Value(1), Value("two"), Value(3)};
    a.insert(a.begin() + 1, a.begin(), a.end());  // its own elements, inserted inside it
    EXPECT_EQ(Value(a), Value(Array{Value(1), Value(1), Value("two"), Value(3), Value("two"), Value(3)}));
    // Removes positions 1 to 3, which leaves the original three elements.
    a.erase(a.begin() + 1, a.begin() + 4);
    a.insert(a.end(), Value("end"));
    a.emplace_back("emplaced");
    // If growing released the old storage before copying the element, the reference passed in
    // would dangle.
    a.push_back(a.front());  // an element of the array itself, while it grows
    EXPECT_EQ(Value(a),
              Value(Array{Value(1), Value("two"), Value(3), Value("end"), Value("emplaced"), Value(1)}));
    // Shrinking and popping leave just the 1, and growing again fills the new places with null
    // values.
    a.resize(2);
    a.pop_back();
    a.resize(3);
    EXPECT_EQ(Value(a), Value(Array{Value(1), Value(), Value()}));
    // With three elements, index 3 is the first one out of range.
    EXPECT_THROW(a.at(3), std::out_of_range);
    a.clear();
    EXPECT_TRUE(a.empty());

    // Inserting nothing, into an array that has never held anything and into one that has.
    Array fresh;
    const Array none;
    // Inserting an empty range must return the given position and leave the array empty.
    EXPECT_EQ(fresh.insert(fresh.end(), none.begin(), none.end()), fresh.end());
    EXPECT_TRUE(fresh.empty());
    Array some{Value(1)};
    some.insert(some.begin(), none.begin(), none.end());
    EXPECT_EQ(Value(some), Value(Array{Value(1)}));
}

}  // namespace
