// Saves a 20,000-character text through the local speech service, which
// answers every synthesis 0.5 s late, and compares the wall time with the
// floor that the job's own structure allows: the worker whose requests the
// service took longest to answer, each followed by the 0.2 s pause between a
// worker's chunks, then the job's own ffmpeg runs (the concatenation, the SRT
// to ASS, the loudness's measurements and encoding). Whatever the
// save takes beyond that is the program's own: starting, sending, writing,
// measuring, the subtitles. Every sentence is numbered, so that each request
// is found in its chunk and the service never answers from its cache.
//
// The concatenation is timed as it runs inside the job: on a shared machine
// two runs of the same ffmpeg command a second apart differ by up to a fifth,
// more than the whole margin. The same command run alone after the job is
// printed beside it. Three rounds; the median ratio counts. Then times the
// synthesis of a 400-character text of 20 sentences, each its own request.
#include "concatchunks.h"
#include "cuttext.h"
#include "figures.h"
#include "jobharness.h"
#include "progressplan.h"
#include "runworkers.h"
#include "savejob.h"
#include "speechdfixture.h"
#include "srtwriter.h"
#include "synthesis.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

const int kLatencyMs = 500;

const int kRounds = 3;

// Numbered from `first`: each round speaks sentences of its own.
QString twentyThousandCharacters(int first) {
    const QStringList sentences{
        "春天来了，河边的柳树发出了新芽。", "孩子们在草地上放风筝，笑声传得很远。",
        "老师说：读书要专心，思考要深入！", "这座城市的夜晚很安静，灯光温柔。"};
    QString text;
    for (int i = 0; codePointCount(text) < 20000; ++i)
        text += QString::number(first + i) + "，" + sentences[i % sentences.size()] +
                (i % 3 == 2 ? "\n" : "");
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
// service took to answer it, then the pause.
double longestWorkerPath(const QVector<double> &served, int divisor) {
    double longest = 0;
    for (const auto &[start, end] : workerRuns(served.size(), divisor)) {
        double path = 0;
        for (int i = start; i < end; ++i)
            path += served[i] + kChunkPauseSeconds;
        longest = std::max(longest, path);
    }
    return longest;
}

// Watches this process's children from a thread of its own and notes how
// long each run of a program whose command line holds `marker` lasted: from
// the first poll that sees it to the last that sees it alive, every 5 ms.
class ChildTimer {
public:
    explicit ChildTimer(QByteArray marker)
        : marker_(std::move(marker)), thread_([this] { watch(); }) {}
    ~ChildTimer() {
        stop_ = true;
        thread_.join();
    }
    // The seconds each such child ran, in the order they started; empty when
    // none was seen.
    QList<double> seconds() const {
        std::lock_guard<std::mutex> lock(mutex_);
        QList<QPair<qint64, qint64>> runs = seen_.values();
        std::sort(runs.begin(), runs.end());
        QList<double> lengths;
        for (const auto &[first, last] : runs)
            lengths << (last - first) / 1e9;
        return lengths;
    }

private:
    static QByteArray read(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void watch() {
        QElapsedTimer clock;
        clock.start();
        while (!stop_) {
            for (const QString &task :
                 QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                for (QByteArray pid : read("/proc/self/task/" + task + "/children").split(' ')) {
                    pid = pid.trimmed();
                    if (pid.isEmpty())
                        continue;
                    const QString proc = "/proc/" + QString::fromLatin1(pid);
                    // Read at every poll: until it execs, a child shows this program's.
                    if (!read(proc + "/cmdline").contains(marker_))
                        continue;
                    // A zombie has ended; it only waits to be reaped.
                    const QByteArray stat = read(proc + "/stat");
                    if (stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z")
                        continue;
                    std::lock_guard<std::mutex> lock(mutex_);
                    const qint64 now = clock.nsecsElapsed();
                    if (!seen_.contains(pid))
                        seen_[pid] = {now, now};
                    seen_[pid].second = now;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const QByteArray marker_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QMap<QByteArray, QPair<qint64, qint64>> seen_; // first and last poll that saw it alive
    std::thread thread_;
};

struct Round {
    double wall = 0;
    double workers = 0;   // the longest worker path
    double concat = 0;    // the job's own concatenation
    double subtitles = 0; // the job's own ffmpeg run that turns the SRT into the ASS
    double levelling = 0; // its runs that measure the speech and bring it to the loudness
    double concatAlone = 0;
    double synthesis = 0; // start to the last synthesis step
    double joining = 0;   // from there to the subtitles done
    double floor() const { return workers + concat + subtitles + levelling; }
};

Round saveOnce(const SpeechdFixture &service, const QString &text) {
    const int divisor = 8; // a JD voice
    const QStringList chunks = cuttext(text);
    WorkDir work;
    service.clearLog();
    JobHarness harness(service.settings(), 1.0, true);
    Round round;
    {
        // One request per chunk here: the job's ffmpeg runs are the
        // concatenation, the SRT to ASS, then the loudness's, one after another.
        const ChildTimer ffmpeg("ffmpeg");
        QElapsedTimer wall;
        wall.start();
        mainx(harness.context(),
              {text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
        round.wall = wall.elapsed() / 1000.0;
        const QList<double> runs = ffmpeg.seconds();
        if (runs.size() >= 3) {
            round.concat = runs[0];
            round.subtitles = runs[1];
            for (int k = 2; k < runs.size(); ++k)
                round.levelling += runs[k];
        }
    }
    round.workers = longestWorkerPath(servedPerChunk(service, chunks), divisor);
    round.concatAlone = secondsToConcatenate(work.path("cache"), work.path("scratch.mp3"));
    const QList<int> values = harness.progressValues();
    const QList<qint64> times = harness.progressTimes();
    round.synthesis = secondsToSynthesise(harness);
    round.joining = times.at(values.indexOf(progressplan::kSubtitlesDone)) / 1000.0 -
                    times.at(0) / 1000.0 - round.synthesis;
    return round;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    SpeechdFixture service({"--latency-ms", QString::number(kLatencyMs)});
    if (!service.isRunning()) {
        std::fprintf(stderr, "the local speech service did not start\n");
        return 1;
    }
    const QString text = twentyThousandCharacters(1);
    const QStringList chunks = cuttext(text);
    const int divisor = 8; // a JD voice
    std::printf("characters        %d\n", codePointCount(text));
    std::printf("chunks            %d\n", int(chunks.size()));
    std::printf("worker threads    %d (longest run %d chunks), %d requests in flight\n",
                int(workerRuns(chunks.size(), divisor).size()), runLength(chunks.size(), divisor),
                requestsInFlight(workerRuns(chunks.size(), divisor).size()));
    std::printf("latency           %.3f s per request\n", kLatencyMs / 1000.0);
    QList<double> ratios;
    for (int r = 1; r <= kRounds; ++r) {
        const Round round = saveOnce(service, twentyThousandCharacters(r * 10000));
        ratios << round.wall / round.floor();
        if (round.concat <= 0) {
            std::fprintf(stderr, "the job's ffmpeg runs were not seen\n");
            return 1;
        }
        std::printf("round %d           wall %.3f s; floor %.3f s = longest worker %.3f s "
                    "+ ffmpeg's concatenation %.3f s (alone %.3f s) + its SRT to ASS %.3f s "
                    "+ its loudness runs %.3f s; synthesis %.3f s, joining and subtitles %.3f s; "
                    "wall / floor %.3f\n",
                    r, round.wall, round.floor(), round.workers, round.concat, round.concatAlone,
                    round.subtitles, round.levelling, round.synthesis, round.joining,
                    round.wall / round.floor());
    }
    std::printf("wall / floor      median %.3f (target <= 1.05: %s)\n", median(ratios),
                median(ratios) <= 1.05 ? "met" : "missed");

    // A short text of many sentences: every sentence is its own request.
    WorkDir shortWork;
    service.clearLog();
    JobHarness shortHarness(service.settings(), 1.0, true);
    const QString shortText = twentySentences();
    mainx(shortHarness.context(),
          {shortText, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    const double shortSynthesis = secondsToSynthesise(shortHarness);
    std::printf("\nshort text        %d characters in 20 sentences, %d requests\n",
                codePointCount(shortText), int(service.speeches().size()));
    std::printf("its synthesis     %.3f s from the start (target <= 4 s: %s)\n", shortSynthesis,
                shortSynthesis <= 4 ? "met" : "missed");
    return 0;
}
