// The program's own start-up, as its main() runs it, up to the window shown.
#include "app/mainwindow.h"
#include "bench/startupprobe.h"
#include "config/settings.h"
#include "core/startup.h"

#include <QApplication>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::config;
using namespace talvorin::jobs;
using namespace talvorin::app;

int main(int argc, char *argv[]) {
    prependToPath(programFolder());
    const AppSettings settings = loadSettings();
    QApplication app(argc, argv);
    MyMainWindow window(settings);
    reportWhenShown(window);
    window.show();
    return app.exec();
}
