// The smallest Qt program with a window: a QMainWindow holding one label.
#include "bench/startupprobe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel("Talvorin", &window));
    reportWhenShown(window);
    window.show();
    return app.exec();
}
