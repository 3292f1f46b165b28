// What grouping sentences into requests costs or saves a save's synthesis,
// against the local service answering up to 10 requests at once, each 0.5 s
// late (a real service's round trip): a 2,000-character article and a
// 10,000-character narration, spoken a sentence a request, by the program's
// rule, and in requests of twice the rule's size; then the same under a rate
// limit of 5 requests a second that the settings know. Prints the requests
// sent and the seconds from the start to the last chunk's file. How closely
// each grouping's subtitles follow the speech is bench_subtitlesync's.
#include "core/textrules.h"
#include "core/workfolders.h"
#include "jobs/cuttext.h"
#include "jobs/synthesis.h"
#include "support/jobharness.h"
#include "support/speechdfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

QString sampleText(const QString &name) {
    return readText(QString(TALVORIN_SOURCE_DIR) + "/tests/data/" + name);
}

// Synthesises the text's chunks as a save does, with requests of up to
// groupChars characters of whole sentences (0: the program's rule).
void synthesise(const SpeechdFixture &service, ServiceSettings settings, const QString &text,
                const QString &grouping, int groupChars) {
    WorkDir work;
    service.clearLog();
    JobHarness harness(settings, 1.0, true);
    const JobContext ctx = harness.context();
    const QStringList chunks = codePointCount(text) >= 500 ? cuttext(text) : QStringList{text};
    const int divisor = 8; // a JD voice
    SynthRecords records(chunks, divisor, settings.jdRequestsPerSecond);
    const int rule = records.groupChars;
    if (groupChars > 0)
        records.groupChars = groupChars;
    ensureFolder(work.path("cache"));
    QElapsedTimer timer;
    timer.start();
    synthesiseChunks(ctx, {}, chunks, resolveVoice("静静-女声", "正常-2级", "正常"), divisor,
                     work.path("cache"), &records, [](int, const SpokenChunk &) {});
    std::printf("  %-28s %4d characters a request (rule %d): %4d requests, %6.2f s\n",
                qPrintable(grouping), records.groupChars, rule, int(service.speeches().size()),
                timer.elapsed() / 1000.0);
}

void compare(const SpeechdFixture &service, const ServiceSettings &settings, const QString &title,
             const QString &text) {
    std::printf("%s, %d characters\n", qPrintable(title), codePointCount(text));
    const int rule = SynthRecords(cuttext(text), 8, settings.jdRequestsPerSecond).groupChars;
    synthesise(service, settings, text, "a sentence a request", 1);
    synthesise(service, settings, text, "the rule", 0);
    synthesise(service, settings, text, "twice the rule", 2 * rule);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QString article = sampleText("article.txt");
    const QString narration = sampleText("narration.txt");
    {
        SpeechdFixture service({"--latency-ms", "500"});
        if (!service.isRunning())
            return 1;
        std::printf("no rate limit, 0.5 s a round trip\n");
        compare(service, service.settings(), "article", article);
        compare(service, service.settings(), "narration", narration);
    }
    SpeechdFixture limited({"--latency-ms", "500", "--rate-limit", "5"});
    if (!limited.isRunning())
        return 1;
    ServiceSettings paced = limited.settings();
    paced.jdRequestsPerSecond = 5;
    std::printf("\n5 requests a second (the settings know it), 0.5 s a round trip\n");
    compare(limited, paced, "article", article);
    compare(limited, paced, "narration", narration);
    return 0;
}
