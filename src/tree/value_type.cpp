/*
 * Converts value types to their stored names and back. The reverse lookup compares a text with the
 * names that type_name() gives, so both directions share one spelling.
 */
#include "tree/value_type.h"

namespace morvane {

namespace tree {

QString type_name(ValueType type) {
    switch (type) {
        case ValueType::String:
            return QStringLiteral("string");
        case ValueType::Number:
            return QStringLiteral("number");
        case ValueType::Bool:
            return QStringLiteral("bool");
        case ValueType::Null:
            return QStringLiteral("null");
        case ValueType::Array:
            return QStringLiteral("array");
        case ValueType::Object:
            return QStringLiteral("object");
        case ValueType::Color:
            return QStringLiteral("color");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it is
    // named as a string.
    return QStringLiteral("string");
}

std::optional<ValueType> value_type_from_name(QStringView name) {
    for (const ValueType type : kValueTypes) {
        if (name == type_name(type)) {
            return type;
        }
    }
    return std::nullopt;
}

ValueType value_type_or_string(QStringView name) {
    return value_type_from_name(name).value_or(ValueType::String);
}

}  // namespace tree

}  // namespace morvane
