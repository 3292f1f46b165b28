// Against a service that refuses as the real ones do, and with the speech
// cache:
//  - a 2,000-character save through the local service limited to 5 requests
//    a second (0.3 s latency each): its synthesis may take at most 1.25 times
//    (its requests / 5) seconds; the joins and subtitles after it are shown
//    beside it;
//  - re-saving a 5,000-character text after editing one sentence, on the
//    local service, with the cache of the first save: at most 2 s. The
//    service sends its MP3s at JD's own 24 kHz here, not the tests' 8 kHz:
//    after synthesis the time goes to encoding the whole speech, which takes
//    three times as long at the real rate.
#include "core/progressplan.h"
#include "jobs/savejob.h"
#include "support/jobharness.h"
#include "support/speechdfixture.h"
#include "tts/servicepace.h"
#include "tts/speechcache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

const double kRate = 5;
const double kMostOverRate = 1.25;
const double kMostResaveSeconds = 2;

// Sentences of about twelve characters, a line break after every twelfth.
QString textOf(int characters) {
    QString text;
    for (int i = 0; text.size() < characters; ++i)
        text += QString("第%1句话要说得清楚一些。").arg(i) + (i % 12 == 11 ? "\n" : "");
    return text;
}

JobInputs inputsFor(const QString &text) {
    return {text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}};
}

// When synthesis ended: the last progress value within the synthesis span.
double synthesisSeconds(const JobHarness &harness) {
    const QList<int> values = harness.progressValues();
    const QList<qint64> times = harness.progressTimes();
    qint64 last = 0;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i] > progressplan::kTextCut && values[i] <= 60)
            last = times[i];
    }
    return last / 1000.0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    WorkDir work;
    {
        SpeechdFixture limited({"--rate-limit", QString::number(kRate), "--latency-ms", "300"});
        if (!limited.isRunning()) {
            std::fprintf(stderr, "the local speech service did not start\n");
            return 1;
        }
        JobHarness harness(limited.settings(), 1.0, true);
        QElapsedTimer wall;
        wall.start();
        harness.save(inputsFor(textOf(2000)));
        const double total = wall.elapsed() / 1000.0;
        const int requests = limited.audioSeconds().size();
        const double synthesis = synthesisSeconds(harness);
        const double bound = kMostOverRate * requests / kRate;
        std::printf("rate-limited save: 2,000 characters, %d requests at %.0f a second, 0.3 s "
                    "latency\n",
                    requests, kRate);
        std::printf("  refused and sent again  %d\n", int(limited.requests().size()) - requests);
        std::printf("  synthesis               %.2f s (target <= 1.25 x %d / %.0f = %.2f s: %s)\n",
                    synthesis, requests, kRate, bound, synthesis <= bound ? "met" : "missed");
        std::printf("  joins and subtitles     %.2f s\n", total - synthesis);
        std::printf("  whole save              %.2f s\n", total);
    }
    SpeechdFixture service({"--sample-rate", "0"});
    SpeechCache cache(work.path("speech_cache"), 500LL * 1024 * 1024);
    const QString text = textOf(5000);
    {
        JobHarness first(service.settings(), 1.0, true);
        first.speechCache = &cache;
        first.save(inputsFor(text));
    }
    service.clearLog();
    QString edited = text;
    edited.replace("第100句话要说得清楚一些。", "第100句话改过了，再说一遍。");
    JobHarness again(service.settings(), 1.0, true);
    again.speechCache = &cache;
    QElapsedTimer wall;
    wall.start();
    again.save(inputsFor(edited));
    const double resave = wall.elapsed() / 1000.0;
    std::printf("re-save after one edit: 5,000 characters, speech cache of the first save, "
                "24 kHz as JD sends\n");
    std::printf("  requests sent           %d\n", int(service.audioSeconds().size()));
    std::printf("  click to saved          %.2f s (target <= %.0f s: %s)\n", resave,
                kMostResaveSeconds, resave <= kMostResaveSeconds ? "met" : "missed");
    return 0;
}
