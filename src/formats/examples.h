// The built-in example documents offered by "Open from Example": constant data, built on demand.
#pragma once

#include "json/value.h"

#include <string>
#include <vector>

namespace morvane::formats {

struct Example {
    std::string name;  // the tab title
    json::Value document;
};

// The five examples in their order: "Blank", "Application Config", "Project Structure",
// "User Profile", "Color Palette".
std::vector<Example> examples();

json::Value blank_example();
json::Value application_config_example();
json::Value project_structure_example();
json::Value user_profile_example();
json::Value color_palette_example();

}  // namespace morvane::formats
