// The seven item types and their stored names: every name reads back as its type, nothing else
// does, and the type icons come in the order of the types.
#include <gtest/gtest.h>

#include <QSet>

#include "tree/tree_mapping.h"
#include "tree/value_type.h"

namespace morvane {

namespace {

using morvane::tree::ValueType;

// Checks how item types are tied to their stored names, to the container test and to their icons.
// Names go out through type_name and come back through two lookups: a strict one that returns
// nothing for a strange name, and a lenient one that returns String. The icons are matched to
// kValueTypes by position, then looked up again by type and by name.
TEST(ValueType, NamesReadBackAsTheirTypes) {
    const std::pair<ValueType, const char*> cases[] = {
        {ValueType::String, "string"}, {ValueType::Number, "number"}, {ValueType::Bool, "bool"},
        {ValueType::Null, "null"},     {ValueType::Array, "array"},   {ValueType::Object, "object"},
        {ValueType::Color, "color"},
    };
    // A set drops duplicates, so seven insertions leave seven entries only if no two types share a
    // name.
    QSet<QString> names;
    for (const auto& [type, name] : cases) {
        EXPECT_EQ(morvane::tree::type_name(type), QString::fromLatin1(name));
        EXPECT_EQ(morvane::tree::value_type_from_name(QString::fromLatin1(name)), type) << name;
        EXPECT_EQ(morvane::tree::value_type_or_string(QString::fromLatin1(name)), type) << name;
        names.insert(morvane::tree::type_name(type));
    }
    EXPECT_EQ(names.size(), 7);
    // Near misses: other case, a trailing blank, another spelling. Names must match exactly.
    for (const char* other : {"", "String", "NUMBER", "boolean", "bool ", "colour", "integer"}) {
        EXPECT_FALSE(morvane::tree::value_type_from_name(QString::fromLatin1(other)).has_value()) << other;
        EXPECT_EQ(morvane::tree::value_type_or_string(QString::fromLatin1(other)), ValueType::String)
            << other;
    }
}

TEST(ValueType, ContainersAreArrayAndObjectOnly) {
    for (const ValueType type : morvane::tree::kValueTypes) {
        EXPECT_EQ(morvane::tree::is_container_type(type),
                  type == ValueType::Array || type == ValueType::Object)
            << morvane::tree::type_name(type).toStdString();
    }
}

TEST(ValueType, IconsFollowTheTypesAndAreFoundByEither) {
    const TypeIcons icons = load_type_icons();
    // The loop indexes kValueTypes with positions of the icon list, so a longer list would read
    // past its end.
    ASSERT_EQ(icons.size(), morvane::tree::kValueTypes.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const ValueType type = morvane::tree::kValueTypes[i];
        EXPECT_EQ(icons[i].first, morvane::tree::type_name(type));
        EXPECT_FALSE(icons[i].second.isNull()) << icons[i].first.toStdString();
        // QIcon has no equality operator; copies of one icon share its cache key.
        EXPECT_EQ(icon_of_type(icons, type).cacheKey(), icons[i].second.cacheKey());
        EXPECT_EQ(icon_of_type(icons, icons[i].first).cacheKey(), icons[i].second.cacheKey());
    }
    EXPECT_TRUE(icon_of_type(icons, QStringLiteral("integer")).isNull());
}

}  // namespace

}  // namespace morvane
