// Merges a 60-second 1280x720 video with a saved speech and compares the wall
// time with the same two ffmpeg commands run bare, one after the other, on the
// same inputs. The merge may cost at most the bare time, plus its prescribed
// pauses (5 s after starting the burn-in, 1 s after starting the new sound),
// plus one poll interval for each of its four waits (3 + 2.5 + 3 + 3 s): the
// poll that sees an output's size unchanged.
#include "jobharness.h"
#include "mergejob.h"
#include "savejob.h"
#include "speechdfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>

namespace {

const double kPauses = 5 + 1;
const double kOnePollPerWait = 3 + 2.5 + 3 + 3;

bool run(const QStringList &args) {
    return QProcess::execute("ffmpeg",
                             QStringList{"-nostdin", "-loglevel", "error", "-y"} + args) == 0;
}

// The two commands of the merge on copies of its inputs, in a folder of their
// own; returns their wall time.
double bareSeconds(const QString &folder, const QString &video, const MergeSources &sources) {
    QDir().mkpath(folder);
    QFile::copy(video, folder + "/mid.mp4");
    QFile::copy(sources.subtitles, folder + "/final.ass");
    QFile::copy(sources.speech, folder + "/finalx.mp3");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    QElapsedTimer timer;
    timer.start();
    const bool ok = run(burnInArguments()) && run(newSoundArguments());
    const double seconds = timer.elapsed() / 1000.0;
    QDir::setCurrent(previous);
    return ok ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    SpeechdFixture service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "the local speech service did not start\n");
        return 1;
    }
    WorkDir work;
    const QString video = work.path("input.mp4");
    if (!run({"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25", "-f", "lavfi", "-i",
              "sine=frequency=300", "-t", "60", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
              "aac", video})) {
        std::fprintf(stderr, "cannot make the input video\n");
        return 1;
    }
    QString text;
    while (text.size() < 200)
        text += "字幕要烧进视频里，语音要成为它唯一的声音。";
    JobHarness saving(service.settings());
    mainx(saving.context(),
          {text, "冬冬-男声", "正常-2级", "正常", InputMode::SingleText, {}, "", ""});
    const MergeSources sources = pickMergeSources(work.path("语音"));

    JobHarness merging(service.settings(), 1.0);
    QElapsedTimer wall;
    wall.start();
    mergevsa(merging.context(), {"", "", "", "", InputMode::SingleText, {}, "", video});
    const double mergeSeconds = wall.elapsed() / 1000.0;
    const double bare = bareSeconds(work.path("bare"), video, sources);
    const double target = bare + kPauses + kOnePollPerWait;

    std::printf("video             60 s, 1280x720\n");
    std::printf("bare ffmpeg       %.3f s (burn-in, then new sound)\n", bare);
    std::printf("pauses            %.3f s\n", kPauses);
    std::printf("one poll per wait %.3f s\n", kOnePollPerWait);
    std::printf("merge wall time   %.3f s\n", mergeSeconds);
    std::printf("merge / bare      %.3f\n", mergeSeconds / bare);
    std::printf("target            <= %.3f s: %s\n", target,
                mergeSeconds <= target ? "met" : "missed");
    return 0;
}
