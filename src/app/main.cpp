#include <QApplication>

#include "app/morvane.h"
#include "app/process_end.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Never destroyed: the process ends without taking the window and its document apart.
    auto* window = new Morvane;
    window->show();
    morvane::app::end_process(*window, app.exec());
}
