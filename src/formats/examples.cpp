/*
 * Builds small sample documents in memory, one function for each, and examples() gathers them
 * under their titles. The helpers object and array let nested braces in the source mirror the
 * nesting of the JSON. Nothing is cached: a call builds its document anew.
 */
#include "formats/examples.h"

#include <initializer_list>
#include <utility>

namespace morvane::formats {

namespace {

using json::Array;
using json::Object;
using json::Value;

// The two sample people of the project and profile examples.
constexpr const char* kMemberAName = "Alice Johnson";
// Serves as the member's email and as assigned_to in the project's tasks, so one constant keeps
// the tasks pointing at a listed member.
constexpr const char* kMemberAEmail = "alice.johnson@example.com";
constexpr const char* kMemberAUsername = "alice_johnson";
constexpr const char* kMemberBName = "Bob Smith";
constexpr const char* kMemberBEmail = "bob.smith@example.com";

// Sets the members in the order written. Elements of an initializer_list are const, so the values
// are copied into the object, not moved; only the finished object is moved.
Value object(std::initializer_list<std::pair<const char*, Value>> members) {
    Object o;
    o.reserve(members.size());
    for (const auto& [key, value] : members) {
        o.set(key, value);
    }
    return Value(std::move(o));
}

// The items are copied here as well. array({1}) makes an array with the number 1 as its single
// element.
Value array(std::initializer_list<Value> items) {
    return Value(Array(items));
}

// The light and dark sets share the first three colours. color_palette_example passes the same two
// values in swapped order, so the light background "#FFFFFF" is also the dark text.
Value colors(const char* background, const char* text) {
    return object({{"primary", "#2196F3"},
                   {"secondary", "#03A9F4"},
                   {"accent", "#00BCD4"},
                   {"background", background},
                   {"text", text}});
}

}  // namespace

Value blank_example() {
    // Value(Object()) is needed for an empty object, since a default Value() is null.
    return object({{"name", "Blank"}, {"description", "Blank JSON file"}, {"data", Value(Object())}});
}

Value application_config_example() {
    return object(
        {{"name", "Application"},
         {"version", "1.0"},
         {"settings",
          object({{"theme", "dark"}, {"language", "en"}, {"notifications", true}, {"update_check", true}})},
         {"recent_files", array({"document.txt", "image.png", "notes.md"})},
         {"debug_mode", false},
         {"cache_size", 512}});
}

Value project_structure_example() {
    // The tasks refer to each other by id: task 2 lists 1 in dependencies, while task 1 has an
    // explicit empty array. Renumbering a task means changing the lists that name it too.
    return object({
        {"name", "Awesome Project"},
        {"description", "Description of the Awesome Project"},
        {"status", "planned"},
        {"private", false},
        {"team", array({object({{"name", kMemberAName}, {"role", "Developer"}, {"email", kMemberAEmail}}),
                        object({{"name", kMemberBName}, {"role", "Designer"}, {"email", kMemberBEmail}})})},
        {"tasks", array({object({{"id", 1},
                                 {"title", "Design the user interface"},
                                 {"description", "Create wireframes and mockups for the UI."},
                                 {"assigned_to", kMemberBEmail},
                                 {"status", "completed"},
                                 {"dependencies", Value(Array())}}),
                         object({{"id", 2},
                                 {"title", "Develop the backend"},
                                 {"description", "Implement the server-side logic and database."},
                                 {"assigned_to", kMemberAEmail},
                                 {"status", "in progress"},
                                 {"dependencies", array({1})}})})},
    });
}

Value user_profile_example() {
    // The outermost object has the single member "user", which holds everything else. Its
    // notifications setting is an object of two switches, whereas application_config_example has a
    // plain boolean under that key, so code reading one shape does not fit the other.
    return object(
        {{"user",
          object(
              {{"id", 1000},
               {"username", kMemberAUsername},
               {"email", kMemberAEmail},
               {"profile", object({{"full_name", kMemberAName},
                                   {"age", 28},
                                   {"location", "World"},
                                   {"bio", "Passionate about technology and innovation"}})},
               {"settings",
                object({{"theme", "dark"},
                        {"language", "en"},
                        {"notifications", object({{"email", true}, {"push", false}})},
                        {"privacy", object({{"account_type", "public"}, {"accept_cookies", true}})}})},
               {"account_status", object({{"verified", true}, {"premium", true}, {"developer", false}})}})}});
}

Value color_palette_example() {
    return object({{"palette", object({{"name", "Ocean Theme"},
                                       {"colors", object({{"light", colors("#FFFFFF", "#1C1C1C")},
                                                          {"dark", colors("#1C1C1C", "#FFFFFF")}})}})}});
}

// Callers get the samples in the order of these calls. A new sample needs a line here besides its
// own function, or it will not appear in the list.
std::vector<Example> examples() {
    std::vector<Example> list;
    list.push_back({"Blank", blank_example()});
    list.push_back({"Application Config", application_config_example()});
    list.push_back({"Project Structure", project_structure_example()});
    list.push_back({"User Profile", user_profile_example()});
    list.push_back({"Color Palette", color_palette_example()});
    return list;
}

}  // namespace morvane::formats
