// The built-in examples, checked leaf by leaf (key paths in document order) against their tables.
#include "files/examples.h"
#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {

namespace {

using morvane::json::Value;

// "path = compact value" for every leaf and every empty container, in document order.
void flatten(const Value& v, const std::string& path, std::vector<std::string>& out) {
    // Only containers with content are entered. An empty one would add no line if it were, so it
    // falls to the last branch and shows up as, for example, "data = {}".
    if (v.is_object() && !v.as_object().empty()) {
        for (const auto& m : v.as_object()) {
            // The first level takes the bare key, so paths don't begin with a dot: "settings" and
            // then "theme" give "settings.theme".
            flatten(m.value, path.empty() ? m.key.str() : path + "." + m.key, out);
        }
    } else if (v.is_array() && !v.as_array().empty()) {
        for (std::size_t i = 0; i < v.as_array().size(); ++i) {
            // An index follows its array's path without a dot, and a key after it adds one again,
            // as in "tasks[1].dependencies[0]" or "team[0].name".
            flatten(v.as_array()[i], path + "[" + std::to_string(i) + "]", out);
        }
    } else {
        // The compact writer keeps the quotes of a string, so the text "1.0" and the number 1.0
        // give different lines. It also keeps an empty container on one line.
        out.push_back(path + " = " + morvane::json::write(v, {morvane::json::Layout::Compact}));
    }
}

// Starts from an empty path, which flatten takes as the top level. Comparing the returned vectors
// checks member order as well as names and values, so a moved key fails a test just as a changed
// value does.
std::vector<std::string> leaves(const Value& v) {
    std::vector<std::string> out;
    flatten(v, "", out);
    return out;
}

using Lines = std::vector<std::string>;

// The order matters beyond this test: the tests below fetch their example by its index in this
// list.
TEST(Examples, NamesAndOrder) {
    const auto& list = morvane::files::builtin_examples();
    std::vector<std::string> names;
    for (const auto& e : list) {
        names.push_back(e.name.toStdString());
    }
    EXPECT_EQ(names,
              (Lines{"Blank", "Application Config", "Project Structure", "User Profile", "Color Palette"}));
    // "Create" writes an example beautified and opens that file: each reads back as itself.
    for (const auto& e : list) {
        const morvane::json::ParseResult back = morvane::json::parse(morvane::json::write(e.document));
        // Stops here when parsing fails, since the next line dereferences the parsed value.
        ASSERT_TRUE(back.ok()) << e.name.toStdString();
        EXPECT_EQ(*back.value, e.document) << e.name.toStdString();
    }
}

TEST(Examples, BlankIsAThreeKeyObject) {
    EXPECT_EQ(leaves(morvane::files::builtin_examples()[0].document),
              (Lines{R"(name = "Blank")", R"(description = "Blank JSON file")", "data = {}"}));
    // Guards the difference from an empty object, whose leaves would be the single line " = {}".
    EXPECT_NE(morvane::json::write(morvane::files::builtin_examples()[0].document), "{}");
}

TEST(Examples, ApplicationConfig) {
    EXPECT_EQ(
        leaves(morvane::files::builtin_examples()[1].document),
        (Lines{R"(name = "Application")", R"(version = "1.0")", R"(settings.theme = "dark")",
               R"(settings.language = "en")", "settings.notifications = true", "settings.update_check = true",
               R"(recent_files[0] = "document.txt")", R"(recent_files[1] = "image.png")",
               R"(recent_files[2] = "notes.md")", "debug_mode = false", "cache_size = 512"}));
}

// The members' names and addresses are read from the project instead of being written out here.
// They may change freely, as long as the team, the tasks and the profile still agree on them.
TEST(Examples, ProjectStructureAndUserProfileShareMemberA) {
    const Value project = morvane::files::builtin_examples()[2].document;
    const Lines lines = leaves(project);
    // 4 top-level leaves, 2 team members with 3 each and 2 tasks with 6 each: 4 + 6 + 12 = 22. The
    // test has to stop on fewer, because the ranges below split the lines at begin() + 4.
    ASSERT_EQ(lines.size(), 22u);
    const Lines fixed = {
        R"(name = "Awesome Project")",
        R"(description = "Description of the Awesome Project")",
        R"(status = "planned")",
        "private = false",
    };
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4), fixed);
    // Both references point into the local copy named project, which therefore has to live until
    // the end of the test.
    const auto& team = project.as_object().find("team")->as_array();
    const auto& tasks = project.as_object().find("tasks")->as_array();
    ASSERT_EQ(team.size(), 2u);
    ASSERT_EQ(tasks.size(), 2u);
    const std::string a_name = team[0].as_object().find("name")->as_string();
    const std::string a_email = team[0].as_object().find("email")->as_string();
    const std::string b_name = team[1].as_object().find("name")->as_string();
    const std::string b_email = team[1].as_object().find("email")->as_string();
    // The two must differ, or the assigned_to lines below could not tell which member a task
    // belongs to.
    EXPECT_NE(a_name, b_name);
    EXPECT_NE(a_email, b_email);
    EXPECT_NE(a_email.find('@'), std::string::npos);
    // Adds the quotes the compact writer puts around a string. It escapes nothing, so it matches
    // only values without characters that JSON escapes, such as quotes or backslashes.
    const auto q = [](const std::string& s) { return "\"" + s + "\""; };
    // The assignments cross over: the first task goes to member B, the designer, and the second to
    // member A, the developer. The second task's dependency is 1, the id of the first task and not
    // its index, which is 0.
    EXPECT_EQ(
        Lines(lines.begin() + 4, lines.end()),
        (Lines{"team[0].name = " + q(a_name), R"(team[0].role = "Developer")",
               "team[0].email = " + q(a_email), "team[1].name = " + q(b_name), R"(team[1].role = "Designer")",
               "team[1].email = " + q(b_email), "tasks[0].id = 1",
               R"(tasks[0].title = "Design the user interface")",
               R"(tasks[0].description = "Create wireframes and mockups for the UI.")",
               "tasks[0].assigned_to = " + q(b_email), R"(tasks[0].status = "completed")",
               "tasks[0].dependencies = []", "tasks[1].id = 2", R"(tasks[1].title = "Develop the backend")",
               R"(tasks[1].description = "Implement the server-side logic and database.")",
               "tasks[1].assigned_to = " + q(a_email), R"(tasks[1].status = "in progress")",
               "tasks[1].dependencies[0] = 1"}));

    // The profile is member A: the same name and address, a user name from the lower-case name.
    std::string username;
    // Each space becomes an underscore and other characters are lowered, so "Ab Cd" gives "ab_cd".
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char c : a_name) {
        username += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Ties the profile to the project: changing member A's name or address in one example but not
    // the other fails here.
    EXPECT_EQ(leaves(morvane::files::builtin_examples()[3].document),
              (Lines{"user.id = 1000", "user.username = " + q(username), "user.email = " + q(a_email),
                     "user.profile.full_name = " + q(a_name), "user.profile.age = 28",
                     R"(user.profile.location = "World")",
                     R"(user.profile.bio = "Passionate about technology and innovation")",
                     R"(user.settings.theme = "dark")", R"(user.settings.language = "en")",
                     "user.settings.notifications.email = true", "user.settings.notifications.push = false",
                     R"(user.settings.privacy.account_type = "public")",
                     "user.settings.privacy.accept_cookies = true", "user.account_status.verified = true",
                     "user.account_status.premium = true", "user.account_status.developer = false"}));
}

TEST(Examples, ColorPalette) {
    // Light and dark share primary, secondary and accent; background and text trade places,
    // #FFFFFF and #1C1C1C in light becoming #1C1C1C and #FFFFFF in dark.
    EXPECT_EQ(
        leaves(morvane::files::builtin_examples()[4].document),
        (Lines{R"(palette.name = "Ocean Theme")", R"(palette.colors.light.primary = "#2196F3")",
               R"(palette.colors.light.secondary = "#03A9F4")", R"(palette.colors.light.accent = "#00BCD4")",
               R"(palette.colors.light.background = "#FFFFFF")", R"(palette.colors.light.text = "#1C1C1C")",
               R"(palette.colors.dark.primary = "#2196F3")", R"(palette.colors.dark.secondary = "#03A9F4")",
               R"(palette.colors.dark.accent = "#00BCD4")", R"(palette.colors.dark.background = "#1C1C1C")",
               R"(palette.colors.dark.text = "#FFFFFF")"}));
}

}  // namespace

}  // namespace morvane
