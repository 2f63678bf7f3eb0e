// The window title, the modified flag and the tinting of the home page's icons.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "app/morvane.h"
#include "support/test_settings.h"

namespace morvane {

namespace {

class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override { morvane::test::clear_settings(); }
};

// The colour of the button's icon when every visible pixel has it (within the rounding that
// premultiplied alpha leaves on soft edges); an invalid colour otherwise or when nothing is visible.
QColor single_icon_colour(const QPushButton* button) {
    const QImage image = button->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 96) {
                continue;
            }
            if (!seen.isValid()) {
                seen = QColor(c.red(), c.green(), c.blue());
            } else if (std::abs(seen.red() - c.red()) > 3 || std::abs(seen.green() - c.green()) > 3 ||
                       std::abs(seen.blue() - c.blue()) > 3) {
                return {};
            }
        }
    }
    return seen;
}

// Whether two colours agree within premultiplication rounding.
bool near(const QColor& a, const QColor& b) {
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= 3 &&
           std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

TEST_F(ViewsTest, TitleFollowsFileAndModifiedFlag) {
    Morvane w;
    w.set_modified(true);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Morvane"));  // no file: the flag does not show
    w.current_filename = QStringLiteral("/tmp/some.dir/data.v2.json");
    w.set_modified(true);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Morvane - data.v2.json*"));
    w.set_modified(false);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Morvane - data.v2.json"));
    EXPECT_FALSE(w.has_unsaved_changes);
    w.set_modified();
    EXPECT_TRUE(w.has_unsaved_changes);
}

TEST_F(ViewsTest, HomeIconsAreTintedForTheTheme) {
    Morvane w;
    struct Case {
        bool light;
        const char* normal;
        const char* recent;
    } cases[] = {{true, "#000000", "#666666"}, {false, "#ffffff", "#bbbbbb"}};
    for (const Case& c : cases) {
        w.is_light_theme = c.light;
        w.has_update = true;
        w.update_home_icons();
        EXPECT_TRUE(near(single_icon_colour(w.new_file_button), QColor(c.normal))) << c.normal;
        EXPECT_TRUE(near(single_icon_colour(w.open_file_button), QColor(c.normal)));
        EXPECT_TRUE(near(single_icon_colour(w.update_button), QColor(c.normal)));
        EXPECT_TRUE(near(single_icon_colour(w.recent_files_button), QColor(c.recent)));
        EXPECT_FALSE(w.recent_files_button->isEnabled());
        EXPECT_TRUE(
            w.recent_files_button->styleSheet().contains(QLatin1String(c.recent), Qt::CaseInsensitive));
    }
    // With recent files the button is enabled and tinted like the others.
    w.recent_files = QStringList{QStringLiteral("/tmp/a.json")};
    w.update_home_icons();
    EXPECT_TRUE(w.recent_files_button->isEnabled());
    EXPECT_TRUE(near(single_icon_colour(w.recent_files_button), QColor("#ffffff")));
}

}  // namespace

}  // namespace morvane
