#include <QApplication>

#include "app/morvane.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Morvane window;
    window.show();
    return app.exec();
}
