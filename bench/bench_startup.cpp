// Starts the program's window and a minimal Qt window in turn, each as a
// fresh process, and prints how long each takes from the start of the process
// to its window being exposed, with the ratio: the program may take at most
// 1.3 times the minimal program. Needs an X display (bench/run provides one).
#include "bench/figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
const int kRounds = 9;
const double kMostOverMinimal = 1.3;

// Milliseconds from starting the program to its "shown" line; -1 on failure.
double startupMs(const QString &program, const QString &workDir) {
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, QStringList{});
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return -1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!process.waitForFinished(10000))
        process.kill();
    return process.readLine().trimmed() == "shown" ? ms : -1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    QTemporaryDir settingsDir;
    // The program reads its settings at start-up like any run: an empty file.
    qputenv("TALVORIN_CONFIG", settingsDir.filePath("talvorin.ini").toLocal8Bit());
    QList<double> window, minimal, ratios;
    for (int round = 0; round <= kRounds; ++round) {
        const double w = startupMs(folder + "/startup_window", TALVORIN_SOURCE_DIR);
        const double m = startupMs(folder + "/startup_minimal", TALVORIN_SOURCE_DIR);
        if (w < 0 || m < 0) {
            std::fprintf(stderr, "a window did not show (is there an X display?)\n");
            return 1;
        }
        if (round == 0)
            continue; // the first round fills the file cache
        window << w;
        minimal << m;
        ratios << w / m;
    }
    std::printf("rounds            %d (after one warm-up), alternating\n", kRounds);
    std::printf("program window    %s\n", qPrintable(spread(window, "ms", 1)));
    std::printf("minimal window    %s\n", qPrintable(spread(minimal, "ms", 1)));
    std::printf("program / minimal median %.3f (target <= %.1f: %s)\n", median(ratios),
                kMostOverMinimal, median(ratios) <= kMostOverMinimal ? "met" : "missed");
    return 0;
}
