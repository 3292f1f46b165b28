#include "mainwindow.h"
#include "settings.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    prependToPath(programFolder());
    const AppSettings settings = loadSettings();
    QApplication app(argc, argv);
    MyMainWindow window(settings);
    window.show();
    const int status = app.exec();
    // A save still running must finish writing its MP3 and ASS.
    window.waitForJobs();
    return status;
}
