/*
 * Places a window in the middle of the primary screen: 1100x480 on 1920x1080 lands at (410, 300).
 */
#include "ui/geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace morvane {

void centre_on_primary_screen(QWidget* window, QSize size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize area = screen != nullptr ? screen->geometry().size() : size;
    window->setGeometry(centred_rect(area, size));
}

}  // namespace morvane
