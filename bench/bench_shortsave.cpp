// Saves one sentence through the local speech service, answering at once, and
// compares each save's time from the job's start to its end with the
// service's own time for the request: the rest (folders, the move, the
// subtitles and their ffmpeg conversion) may cost at most 0.5 s.
#include "jobs/savejob.h"
#include "support/jobharness.h"
#include "support/speechdfixture.h"

#include "bench/figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {
const int kRuns = 7;
const double kMostOverService = 0.5;

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    SpeechdFixture service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "the local speech service did not start\n");
        return 1;
    }
    WorkDir work;
    QList<double> saves, served, over;
    for (int run = 0; run <= kRuns; ++run) {
        service.clearLog();
        JobHarness harness(service.settings(), 1.0, true);
        QElapsedTimer wall;
        wall.start();
        harness.save({"今天天气很好，我们一起去公园散步吧。",
                      "静静-女声",
                      "正常-2级",
                      "正常",
                      InputMode::SingleText,
                      {},
                      "",
                      "",
                      {}});
        const double save = wall.elapsed() / 1000.0;
        double service_ms = 0;
        for (const auto &time : service.servingTimes())
            service_ms += time.second;
        if (run == 0)
            continue; // the first run warms the caches and the service
        saves << save;
        served << service_ms / 1000.0;
        over << save - service_ms / 1000.0;
    }
    std::printf("runs              %d (after one warm-up)\n", kRuns);
    std::printf("save, start to end  %s\n", qPrintable(spread(saves, "s")));
    std::printf("service's own time  median %.3f s\n", median(served));
    std::printf("save less service   median %.3f s (target <= %.1f s: %s)\n", median(over),
                kMostOverService, median(over) <= kMostOverService ? "met" : "missed");
    return 0;
}
