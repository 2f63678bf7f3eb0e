// The scalar forms of YAML 1.1 (null, booleans, integers in bases 2, 8, 10, 16 and 60, floats, time
// stamps) and the values of its integer and float texts, with integers of any size kept exact.
#pragma once

#include "json/value.h"

#include <optional>
#include <string_view>

namespace morvane::formats::yaml11 {

// Integers in bases other than 10 may have at most this many characters: their conversion takes
// time that grows with the square of their length.
constexpr std::size_t kMaxNonDecimalIntegerLength = 1000;

bool is_null_form(std::string_view s);
std::optional<bool> bool_form(std::string_view s);
bool is_int_form(std::string_view s);
bool is_float_form(std::string_view s);
bool is_timestamp_form(std::string_view s);

// An integer from its YAML 1.1 text (the constructor's rules; the form is checked strictly);
// nullopt when the text is no integer or too long.
std::optional<json::Value> integer_value(std::string_view raw);
// A float from its YAML 1.1 text, ".inf" and ".nan" included; nullopt when the text is no float.
std::optional<json::Value> float_value(std::string_view raw);

}  // namespace morvane::formats::yaml11
