// The seven types an item of a key/value tree can be given, as the program uses them. Their names
// ("string", "number", "bool", "null", "array", "object", "color") are what the dialogs offer and
// what an item stores (kStoredTypeRole); they are converted here and compared nowhere else.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace morvane {

namespace tree {

enum class ValueType { String, Number, Bool, Null, Array, Object, Color };

// Every type in the fixed order of the type icons and of the dialogs' type list.
inline constexpr std::array<ValueType, 7> kValueTypes = {
    ValueType::String, ValueType::Number, ValueType::Bool, ValueType::Null,
    ValueType::Array,  ValueType::Object, ValueType::Color};

// The stored name of a type: "string", "number", ...
QString type_name(ValueType type);
// The type a name stands for (exact, lower case); nullopt for any other text.
std::optional<ValueType> value_type_from_name(QStringView name);
// The type a stored name stands for, a name that is none of the seven read as a string (its value
// is then the text as it is).
ValueType value_type_or_string(QStringView name);

inline bool is_container_type(ValueType type) {
    return type == ValueType::Array || type == ValueType::Object;
}

}  // namespace tree

}  // namespace morvane
