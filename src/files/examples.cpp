/*
 * Keeps the example documents as JSON texts and parses them into values when builtin_examples is
 * first called. Each text goes through read, which throws if the parser rejects it. ExamplesDialog
 * makes one tab per entry in list order, so the order of the list is the order the user sees.
 */
#include "files/examples.h"

#include "json/reader.h"

#include <stdexcept>
#include <string_view>

namespace morvane {

namespace files {

namespace {

// In these raw strings quotes need no escapes, but a closing parenthesis followed directly by a
// quote would end the text early.
constexpr std::string_view kBlank = R"({"name": "Blank", "description": "Blank JSON file", "data": {}})";

constexpr std::string_view kApplicationConfig = R"({
    "name": "Application",
    "version": "1.0",
    "settings": {"theme": "dark", "language": "en", "notifications": true, "update_check": true},
    "recent_files": ["document.txt", "image.png", "notes.md"],
    "debug_mode": false,
    "cache_size": 512
})";

// The entries refer to each other: assigned_to repeats an email from team, and task 2 names task 1
// by its id in dependencies. A change to one has to be made in the other as well.
constexpr std::string_view kProjectStructure = R"({
    "name": "Awesome Project",
    "description": "Description of the Awesome Project",
    "status": "planned",
    "private": false,
    "team": [
        {"name": "John Doe", "role": "Developer", "email": "john.doe@example.com"},
        {"name": "Jane Smith", "role": "Designer", "email": "jane.smith@example.com"}
    ],
    "tasks": [
        {"id": 1, "title": "Design the user interface",
         "description": "Create wireframes and mockups for the UI.",
         "assigned_to": "jane.smith@example.com", "status": "completed", "dependencies": []},
        {"id": 2, "title": "Develop the backend",
         "description": "Implement the server-side logic and database.",
         "assigned_to": "john.doe@example.com", "status": "in progress", "dependencies": [1]}
    ]
})";

constexpr std::string_view kUserProfile = R"({
    "user": {
        "id": 1000,
        "username": "john_doe",
        "email": "john.doe@example.com",
        "profile": {"full_name": "John Doe", "age": 28, "location": "World",
                    "bio": "Passionate about technology and innovation"},
        "settings": {"theme": "dark", "language": "en",
                     "notifications": {"email": true, "push": false},
                     "privacy": {"account_type": "public", "accept_cookies": true}},
        "account_status": {"verified": true, "premium": true, "developer": false}
    }
})";

constexpr std::string_view kColorPalette = R"({
    "palette": {
        "name": "Ocean Theme",
        "colors": {
            "light": {"primary": "#2196F3", "secondary": "#03A9F4", "accent": "#00BCD4",
                      "background": "#FFFFFF", "text": "#1C1C1C"},
            "dark": {"primary": "#2196F3", "secondary": "#03A9F4", "accent": "#00BCD4",
                     "background": "#1C1C1C", "text": "#FFFFFF"}
        }
    }
})";

// A text that fails here is a mistake in the source and not bad input, hence logic_error with the
// parser's message. The check must come before the value is taken out of the result.
morvane::json::Value read(std::string_view text) {
    auto result = morvane::json::parse(text);
    if (!result.ok()) {
        throw std::logic_error("built-in example does not read: " + result.error.message());
    }
    return std::move(*result.value);
}

}  // namespace

const std::vector<Example>& builtin_examples() {
    // Built on the first call, once even if several threads arrive together, and kept until the
    // program ends, so callers may hold the reference. If read throws, the list stays unbuilt and
    // the next call tries again.
    static const std::vector<Example> examples = {
        {QStringLiteral("Blank"), read(kBlank)},
        {QStringLiteral("Application Config"), read(kApplicationConfig)},
        {QStringLiteral("Project Structure"), read(kProjectStructure)},
        {QStringLiteral("User Profile"), read(kUserProfile)},
        {QStringLiteral("Color Palette"), read(kColorPalette)},
    };
    return examples;
}

}  // namespace files

}  // namespace morvane
