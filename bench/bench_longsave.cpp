// Saves a 20,000-character text through the local speech service, which
// answers every synthesis 0.5 s late, and compares the wall time with the
// floor that the job's own structure allows:
//   the larger of (rounds of requests in flight x (latency + synthesis)) and
//   (longest run x (latency + synthesis + 0.2 s pause))
//   + the concatenation's own ffmpeg time.
// The job has no fixed pauses beyond the 0.2 s between one worker's chunks:
// each ffmpeg stage ends when ffmpeg exits. Then times the synthesis of a
// 400-character text of 20 sentences, each its own request.
#include "concatchunks.h"
#include "cuttext.h"
#include "jobharness.h"
#include "progressplan.h"
#include "runworkers.h"
#include "savejob.h"
#include "speechdfixture.h"
#include "srtwriter.h"
#include "synthesis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

namespace {

const int kLatencyMs = 500;

QString twentyThousandCharacters() {
    const QStringList sentences{
        "春天来了，河边的柳树发出了新芽。", "孩子们在草地上放风筝，笑声传得很远。",
        "老师说：读书要专心，思考要深入！", "这座城市的夜晚很安静，灯光温柔。"};
    QString text;
    for (int i = 0; codePointCount(text) < 20000; ++i)
        text += sentences[i % sentences.size()] + (i % 3 == 2 ? "\n" : "");
    return text.left(20000);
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
// requests of every chunk are done, measured, joined and paused after.
double secondsToSynthesise(const JobHarness &harness) {
    const QList<int> values = harness.progressValues();
    const QList<qint64> times = harness.progressTimes();
    // The last synthesis step is the last value of the synthesis span; the
    // join's own steps follow it.
    int lastStep = 0;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i] > progressplan::kTextCut &&
            values[i] <= progressplan::kSynthesisFrom + progressplan::kSynthesisSpan)
            lastStep = i;
    }
    return (times.at(lastStep) - times.at(0)) / 1000.0;
}

double secondsToConcatenate(const QString &cacheDir, const QString &scratch) {
    QStringList inputs;
    for (int i = 1; i <= countMp3(cacheDir); ++i)
        inputs << cacheDir + "/" + QString::number(i) + ".mp3";
    QElapsedTimer timer;
    timer.start();
    QProcess::execute("ffmpeg", QStringList{"-nostdin", "-loglevel", "error"} +
                                    concatArguments(inputs, scratch));
    return timer.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    SpeechdFixture service({"--latency-ms", QString::number(kLatencyMs)});
    if (!service.isRunning()) {
        std::fprintf(stderr, "the local speech service did not start\n");
        return 1;
    }
    WorkDir work;
    const QString text = twentyThousandCharacters();
    const int chunks = cuttext(text).size();
    const int divisor = 8; // a JD voice
    const int longestRun = runLength(chunks, divisor);

    JobHarness harness(service.settings(), 1.0);
    QElapsedTimer wall;
    wall.start();
    mainx(harness.context(),
          {text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", ""});
    const double wallSeconds = wall.elapsed() / 1000.0;

    double synthesisTotal = 0;
    int synthesisCount = 0;
    for (const auto &served : service.servingTimes()) {
        if (served.first == "/jdai/tts") {
            synthesisTotal += (served.second - kLatencyMs) / 1000.0;
            ++synthesisCount;
        }
    }
    const double synthesis = synthesisTotal / std::max(1, synthesisCount);
    const double latency = kLatencyMs / 1000.0;
    const double concat = secondsToConcatenate(work.path("cache"), work.path("scratch.mp3"));
    // Every worker speaks its chunks one after another, with a pause after
    // each; the requests of all chunks share the job's places in flight.
    const int inFlight = requestsInFlight(workerRuns(chunks, divisor).size());
    const double perRequest = latency + synthesis;
    const int rounds = (synthesisCount + inFlight - 1) / inFlight;
    const double floor = std::max(rounds * perRequest, longestRun * (perRequest + 0.2)) + concat;

    std::printf("characters        %d\n", codePointCount(text));
    std::printf("chunks            %d\n", chunks);
    std::printf("worker threads    %d (longest run %d chunks)\n",
                static_cast<int>(workerRuns(chunks, divisor).size()), longestRun);
    std::printf("latency           %.3f s per request\n", latency);
    std::printf("synthesis         %.3f s per request (mean served time less latency)\n",
                synthesis);
    std::printf("concatenation     %.3f s of ffmpeg\n", concat);
    std::printf("requests          %d, %d in flight (%d rounds)\n", synthesisCount, inFlight,
                rounds);
    std::printf("floor             %.3f s\n", floor);
    const QList<int> values = harness.progressValues();
    const QList<qint64> times = harness.progressTimes();
    const auto at = [&](int value) { return times.at(values.indexOf(value)) / 1000.0; };
    const double synthesisEnd = secondsToSynthesise(harness) + times.at(0) / 1000.0;
    std::printf(
        "stages            synthesis %.3f s, joining and subtitles %.3f s, to the end %.3f s\n",
        synthesisEnd - at(10), at(90) - synthesisEnd, at(100) - at(90));
    std::printf("wall time         %.3f s\n", wallSeconds);
    std::printf("wall / floor      %.3f (target <= 1.05: %s)\n", wallSeconds / floor,
                wallSeconds <= 1.05 * floor ? "met" : "missed");

    // A short text of many sentences: every sentence is its own request.
    WorkDir shortWork;
    service.clearLog();
    JobHarness shortHarness(service.settings(), 1.0);
    const QString shortText = twentySentences();
    mainx(shortHarness.context(),
          {shortText, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", ""});
    const double shortSynthesis = secondsToSynthesise(shortHarness);
    std::printf("\nshort text        %d characters in 20 sentences, %d requests\n",
                codePointCount(shortText), int(service.speeches().size()));
    std::printf("its synthesis     %.3f s from the start (target <= 4 s: %s)\n", shortSynthesis,
                shortSynthesis <= 4 ? "met" : "missed");
    return 0;
}
