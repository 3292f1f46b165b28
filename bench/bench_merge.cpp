// Merges a 60-second 1280x720 video with a saved speech and compares the wall
// time with the same two ffmpeg commands run bare, one after the other, on the
// same inputs. Each of the merge's ffmpeg stages ends when ffmpeg exits, so
// the merge may cost at most 1.15 times the bare commands: the copies of its
// inputs and its result, and the polls that find each run ended.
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

const double kMostOverBare = 1.15;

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
    const bool ok = run(burnInArguments()) && run(newSoundArguments(QString()));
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
    JobHarness saving(service.settings(), kTestPauseScale, true);
    mainx(saving.context(),
          {text, "冬冬-男声", "正常-2级", "正常", InputMode::SingleText, {}, "", ""});
    const MergeSources sources = pickMergeSources(work.path("语音"));

    JobHarness merging(service.settings(), 1.0, true);
    QElapsedTimer wall;
    wall.start();
    mergevsa(merging.context(), {"", "", "", "", InputMode::SingleText, {}, "", video});
    const double mergeSeconds = wall.elapsed() / 1000.0;
    const double bare = bareSeconds(work.path("bare"), video, sources);

    std::printf("video             60 s, 1280x720\n");
    std::printf("bare ffmpeg       %.3f s (burn-in, then new sound)\n", bare);
    std::printf("merge wall time   %.3f s\n", mergeSeconds);
    std::printf("merge / bare      %.3f (target <= %.2f: %s)\n", mergeSeconds / bare, kMostOverBare,
                mergeSeconds <= kMostOverBare * bare ? "met" : "missed");
    return 0;
}
