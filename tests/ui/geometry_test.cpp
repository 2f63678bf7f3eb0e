// Centring windows and labels: halves round down, also when the rectangle is larger than the area.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include "ui/geometry.h"

namespace morvane {

TEST(Geometry, CentredRectRoundsHalvesDown) {
    const struct {
        QSize area;
        QSize size;
        QRect expected;
    } cases[] = {
        {{1920, 1080}, {1100, 480}, {410, 300, 1100, 480}},
        {{1921, 1081}, {1100, 480}, {410, 300, 1100, 480}},  // odd leftover: the extra pixel goes right/down
        {{1100, 480}, {1100, 480}, {0, 0, 1100, 480}},       // exactly the area
        {{1001, 401}, {1100, 480}, {-50, -40, 1100, 480}},   // larger: -49.5 and -39.5 round down
        {{1000, 400}, {1100, 480}, {-50, -40, 1100, 480}},
        {{0, 0}, {3, 5}, {-2, -3, 3, 5}},
        {{399, 79}, {400, 80}, {-1, -1, 400, 80}},  // one pixel short
        {{640, 480}, {400, 80}, {120, 200, 400, 80}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(centred_rect(c.area, c.size), c.expected)
            << c.area.width() << "x" << c.area.height() << " / " << c.size.width() << "x" << c.size.height();
    }
}

TEST(Geometry, CentreOnPrimaryScreenPlacesAWindowAtTheGivenSize) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int w = screen->geometry().width();
    const int h = screen->geometry().height();
    ASSERT_GT(w, 301);
    ASSERT_GT(h, 201);
    const struct {
        QSize size;
        QPoint top_left;
    } cases[] = {
        {{300, 200}, {(w - 300) / 2, (h - 200) / 2}},
        {{301, 201}, {(w - 301) / 2, (h - 201) / 2}},
        {{w, h}, {0, 0}},
        {{w + 101, h + 51}, {-51, -26}},  // larger than the screen: the halves round down
    };
    for (const auto& c : cases) {
        QWidget window;
        window.setGeometry(7, 9, 50, 60);  // anywhere else first
        centre_on_primary_screen(&window, c.size);
        EXPECT_EQ(window.geometry(), QRect(c.top_left, c.size)) << c.size.width() << "x" << c.size.height();
    }
}

}  // namespace morvane
