// The window stays responsive while a job runs: saves a long text from the
// real window (offscreen), probes its event loop every 10 ms, and prints the
// longest gap between two probes against the 100 ms target.
#include "jobharness.h"
#include "mainwindow.h"
#include "speechdfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SpeechdFixture service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "the local speech service did not start\n");
        return 1;
    }
    WorkDir work;
    AppSettings settings;
    settings.services = service.settings();
    MyMainWindow window(settings);
    QString text;
    while (text.size() < 3000)
        text += "界面在保存的时候也要随时响应。\n";
    window.textEdit->setText(text);

    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    QObject::connect(window.pushButton_4, &QPushButton::clicked, [&] {
        clock.start();
        probe.start();
    });
    QTimer::singleShot(0, window.pushButton_4, &QPushButton::click);
    QTimer finished;
    QObject::connect(&finished, &QTimer::timeout, [&] {
        if (window.pushButton_4->isEnabled())
            app.quit();
    });
    finished.start(50);
    app.exec();

    std::printf("save               %.3f s, progress bar at %d\n", clock.elapsed() / 1000.0,
                window.progressBar->value());
    std::printf("longest loop gap   %lld ms (target < 100 ms: %s)\n",
                static_cast<long long>(longest), longest < 100 ? "met" : "missed");
    return 0;
}
