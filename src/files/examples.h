// The built-in example documents, in the order of the tabs that offer them.
#pragma once

#include "json/value.h"

#include <QString>
#include <vector>

namespace morvane {

namespace files {

struct Example {
    QString name;
    morvane::json::Value document;
};

const std::vector<Example>& builtin_examples();

}  // namespace files

}  // namespace morvane
