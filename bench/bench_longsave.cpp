// Saves a 20,000-character text through the local speech service, which
// answers every synthesis 0.5 s late at the services' own sample rates, and
// compares the wall time with the floor that synthesis itself allows: the
// worker whose requests the service took longest to answer, with the 0.2 s
// pause between two of a worker's chunks. Everything else the
// save does (decoding, levelling and encoding the speech piece by piece, the
// join, the check of the published file, the subtitles) is the program's own
// and counts against it. Every sentence is numbered, so that each request is
// found in its chunk and the service never answers from its cache. Three
// rounds; the median ratio counts. Prints the peak resident memory after a
// 5,000- and after the 20,000-character saves. Then times the synthesis of a
// 400-character text of 20 sentences, each its own request.
#include "bench/figures.h"
#include "core/progressplan.h"
#include "jobs/cuttext.h"
#include "jobs/runworkers.h"
#include "jobs/savejob.h"
#include "jobs/synthesis.h"
#include "support/jobharness.h"
#include "support/speechdfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

const int kLatencyMs = 500;

const int kRounds = 3;

// `count` characters numbered from `first`: each round speaks sentences of its own.
QString characters(int count, int first) {
    const QStringList sentences{
        "春天来了，河边的柳树发出了新芽。", "孩子们在草地上放风筝，笑声传得很远。",
        "老师说：读书要专心，思考要深入！", "这座城市的夜晚很安静，灯光温柔。"};
    QString text;
    for (int i = 0; codePointCount(text) < count; ++i)
        text += QString::number(first + i) + "，" + sentences[i % sentences.size()] +
                (i % 3 == 2 ? "\n" : "");
    return text.left(count);
}

// 400 characters in 20 sentences of 20, no two alike.
QString twentySentences() {
    const QStringList subjects{"小王", "小李", "老张", "阿美", "妈妈"};
    const QStringList deeds{"今天早上去了公园散步", "下午在图书馆看了书", "晚上做了一桌好菜",
                            "周末和朋友去爬了山"};
    QString text;
    for (int i = 0; i < 20; ++i) {
        QString sentence = subjects[i % 5] + deeds[i / 5] + "，真开心";
        sentence = sentence.left(19);
        while (codePointCount(sentence) < 19)
            sentence += "呀";
        text += sentence + "。";
    }
    return text;
}

// The seconds from a save's start to its last synthesis step, when the
// requests of every chunk are in and paused after.
double secondsToSynthesise(const JobHarness &harness) {
    const QList<int> values = harness.progressValues();
    const QList<qint64> times = harness.progressTimes();
    int lastStep = 0;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i] > progressplan::kTextCut &&
            values[i] <= progressplan::kSynthesisFrom + progressplan::kSynthesisSpan)
            lastStep = i;
    }
    return (times.at(lastStep) - times.at(0)) / 1000.0;
}

// This process's peak resident memory so far, in MB.
double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The seconds the service took to answer each chunk's requests (the longest,
// as they go out together), found by the text each reply spoke.
QVector<double> servedPerChunk(const SpeechdFixture &service, const QStringList &chunks) {
    QVector<double> seconds(chunks.size(), 0.0);
    for (const QJsonObject &speech : service.speeches()) {
        const QString spoken = speech["text"].toString();
        for (int i = 0; i < chunks.size(); ++i) {
            if (chunks[i].contains(spoken)) {
                seconds[i] = std::max(seconds[i], speech["ms"].toDouble() / 1000.0);
                break;
            }
        }
    }
    return seconds;
}

// The longest of the workers' paths: each of its chunks as long as the
// service took to answer it, with the pause between two chunks.
double longestWorkerPath(const QVector<double> &served, int divisor) {
    double longest = 0;
    for (const auto &[start, end] : workerRuns(served.size(), divisor)) {
        double path = 0;
        for (int i = start; i < end; ++i)
            path += served[i] + (i + 1 < end ? kChunkPauseSeconds : 0);
        longest = std::max(longest, path);
    }
    return longest;
}

// Processor seconds (user and system) of a process and of the children it
// has waited for, from /proc: the service's speakers are children of its
// speaker parent, which reaps them.
double processSeconds(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis, from the state on.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    double ticks = 0;
    for (int field = 11; field <= 14; ++field) // utime, stime, cutime, cstime
        ticks += fields.value(field).toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The service's processor seconds so far: the service and its speaker parent.
double serviceSeconds(const SpeechdFixture &service) {
    double seconds = processSeconds(service.pid());
    for (const qint64 child : childProcesses(service.pid()))
        seconds += processSeconds(child);
    return seconds;
}

double ownSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Round {
    double wall = 0;
    double ownCpu = 0;     // the program's processor seconds
    double serviceCpu = 0; // the local service's, on the same cores
    double workers = 0;    // the longest worker path: the floor
    double synthesis = 0;  // start to the last synthesis step
    double mp3Mb = 0;
    double floor() const { return workers; }
};

Round saveOnce(const SpeechdFixture &service, const QString &text) {
    const int divisor = 8; // a JD voice
    const QStringList chunks = cuttext(text);
    WorkDir work;
    service.clearLog();
    JobHarness harness(service.settings(), 1.0, true);
    Round round;
    QElapsedTimer wall;
    wall.start();
    const double ownBefore = ownSeconds(), serviceBefore = serviceSeconds(service);
    const SaveResult saved = harness.save(
        {text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    round.wall = wall.elapsed() / 1000.0;
    round.ownCpu = ownSeconds() - ownBefore;
    round.serviceCpu = serviceSeconds(service) - serviceBefore;
    round.workers = longestWorkerPath(servedPerChunk(service, chunks), divisor);
    round.synthesis = secondsToSynthesise(harness);
    round.mp3Mb = QFileInfo(saved.speech).size() / 1048576.0;
    return round;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // The services' own rates: JD's 24 kHz, which every save decodes, brings
    // to the published rate and encodes once.
    SpeechdFixture service({"--latency-ms", QString::number(kLatencyMs), "--sample-rate", "0"});
    if (!service.isRunning()) {
        std::fprintf(stderr, "the local speech service did not start\n");
        return 1;
    }
    // Memory first, on a shorter text, for the growth with the text.
    const Round quarter = saveOnce(service, characters(5000, 90000));
    const double quarterMb = peakResidentMb();
    const QString text = characters(20000, 1);
    const QStringList chunks = cuttext(text);
    const int divisor = 8; // a JD voice
    std::printf("characters        %d\n", codePointCount(text));
    std::printf("chunks            %d\n", int(chunks.size()));
    std::printf("worker threads    %d (longest run %d chunks), %d requests in flight\n",
                int(workerRuns(chunks.size(), divisor).size()), runLength(chunks.size(), divisor),
                requestsInFlight(workerRuns(chunks.size(), divisor).size()));
    std::printf("latency           %.3f s per request, the services' own sample rates\n",
                kLatencyMs / 1000.0);
    QList<double> ratios;
    double mp3Mb = 0;
    for (int r = 1; r <= kRounds; ++r) {
        const Round round = saveOnce(service, characters(20000, r * 10000));
        ratios << round.wall / round.floor();
        mp3Mb = round.mp3Mb;
        std::printf("round %d           wall %.3f s; floor (longest worker: its answers and "
                    "pauses) %.3f s; synthesis %.3f s, after it %.3f s; wall / floor %.3f\n",
                    r, round.wall, round.floor(), round.synthesis, round.wall - round.synthesis,
                    round.wall / round.floor());
        std::printf("                  processor: the program %.1f s, the local service %.1f s "
                    "(two cores give %.1f s in the wall time)\n",
                    round.ownCpu, round.serviceCpu, 2 * round.wall);
    }
    std::printf("wall / floor      median %.3f (target <= 1.15: %s)\n", median(ratios),
                median(ratios) <= 1.15 ? "met" : "missed");
    const double peakMb = peakResidentMb();
    std::printf("peak memory       %.1f MB after 5,000 characters (MP3 %.1f MB), %.1f MB after "
                "20,000 (MP3 %.1f MB): grew %.1f MB (target under 300 MB: %s)\n",
                quarterMb, quarter.mp3Mb, peakMb, mp3Mb, peakMb - quarterMb,
                peakMb < 300 ? "met" : "missed");

    // A short text of many sentences: every sentence is its own request.
    WorkDir shortWork;
    service.clearLog();
    JobHarness shortHarness(service.settings(), 1.0, true);
    const QString shortText = twentySentences();
    shortHarness.save(
        {shortText, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    const double shortSynthesis = secondsToSynthesise(shortHarness);
    std::printf("\nshort text        %d characters in 20 sentences, %d requests\n",
                codePointCount(shortText), int(service.speeches().size()));
    std::printf("its synthesis     %.3f s from the start (target <= 4 s: %s)\n", shortSynthesis,
                shortSynthesis <= 4 ? "met" : "missed");
    return 0;
}
