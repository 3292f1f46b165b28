// Merges a 60-second 1280x720 video with a saved speech of about a minute,
// and makes a 1080x1920 video of the same speech from a picture, and compares
// each wall time with the same two ffmpeg commands run bare, one after the
// other, on the same inputs. Each of the merge's ffmpeg stages ends when ffmpeg exits, so
// the merge may cost at most 1.15 times the bare commands: the copies of its
// inputs and its result, and the polls that find each run ended.
#include "jobs/mergejob.h"
#include "jobs/savejob.h"
#include "jobs/speechfolder.h"
#include "media/burnin.h"
#include "media/lentime.h"
#include "support/jobharness.h"
#include "support/speechdfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

const double kMostOverBare = 1.15;
const double kMostOverBareBackground = 1.2;

bool run(const QStringList &args) {
    return QProcess::execute("ffmpeg",
                             QStringList{"-nostdin", "-loglevel", "error", "-y"} + args) == 0;
}

// The two commands of the merge on copies of its inputs (the picture's file,
// when it has one, under the source's name), in a folder of their own;
// returns their wall time.
double bareSeconds(const QString &folder, const QString &picture, const PictureSource &source,
                   const MergeSources &sources) {
    QDir().mkpath(folder);
    if (!source.file.isEmpty())
        QFile::copy(picture, folder + "/" + source.file);
    QFile::copy(sources.subtitles, folder + "/final.ass");
    QFile::copy(sources.speech, folder + "/finalx.mp3");
    const double speech = getLenTime(sources.speech);
    const LengthFit fit = source.kind == PictureSource::Kind::Video
                              ? lengthFit(source.seconds, speech, VideoFit::Loop)
                              : LengthFit::AsIs;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    QElapsedTimer timer;
    timer.start();
    const bool ok = run(burnInArguments(source, fit, speech, "final.ass", "final.mp4")) &&
                    run(newSoundArguments());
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
    const QString picture = work.path("cover.png");
    if (!run({"-f", "lavfi", "-i", "testsrc=size=1600x1200:rate=1", "-frames:v", "1", picture})) {
        std::fprintf(stderr, "cannot make the background picture\n");
        return 1;
    }
    QString text;
    while (text.size() < 280)
        text += "字幕要烧进视频里，语音要成为它唯一的声音。";
    JobHarness saving(service.settings(), kTestPauseScale, true);
    saving.save({text, "冬冬-男声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    const MergeSources sources = pickMergeSources(work.path("语音"));

    // The speech runs about a minute: the footage keeps nearly its length,
    // and the background makes a minute of picture.
    const double speech = getLenTime(sources.speech);
    const PictureSource footage{PictureSource::Kind::Video, "mid.mp4", 60, {1280, 720}, {}};
    const PictureSource background{
        PictureSource::Kind::Picture, "background.png", 0, {1080, 1920}, {}};
    BackgroundChoice cover;
    cover.picture = picture;
    const struct {
        const char *name;
        QString video;
        BackgroundChoice background;
        QString file;
        PictureSource source;
        double most;
    } cases[] = {{"60 s 1280x720 video", video, {}, video, footage, kMostOverBare},
                 {"1080x1920 from a picture", QString(), cover, picture, background,
                  kMostOverBareBackground}};
    std::printf("speech            %.1f s\n", speech);
    for (const auto &c : cases) {
        JobHarness merging(service.settings(), 1.0, true);
        QElapsedTimer wall;
        wall.start();
        mergevsa(merging.context(), merging.mergeRequest(c.video, c.background));
        const double mergeSeconds = wall.elapsed() / 1000.0;
        const double bare =
            bareSeconds(work.path(QString("bare-%1").arg(c.name)), c.file, c.source, sources);
        std::printf("%s\n", c.name);
        std::printf("  bare ffmpeg     %.3f s (burn-in, then new sound)\n", bare);
        std::printf("  merge wall time %.3f s\n", mergeSeconds);
        std::printf("  merge / bare    %.3f (target <= %.2f: %s)\n", mergeSeconds / bare, c.most,
                    mergeSeconds <= c.most * bare ? "met" : "missed");
    }
    return 0;
}
