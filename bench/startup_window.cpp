// The program's own start-up, as its main() runs it, up to the window shown.
#include "mainwindow.h"
#include "settings.h"
#include "startup.h"
#include "startupprobe.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    prependToPath(programFolder());
    const AppSettings settings = loadSettings();
    QApplication app(argc, argv);
    MyMainWindow window(settings);
    reportWhenShown(window);
    window.show();
    return app.exec();
}
