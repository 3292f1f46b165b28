#include "musicmix.h"

#include "workfolders.h"

#include <QFileInfo>
#include <stdexcept>

namespace {
const QString kMixFile = QStringLiteral("mix_amerge.mp3");
const double kLeastMixWait = 3;
const double kMixPoll = 0.5;
// Mixing runs many times faster than real time; ten minutes covers hours of speech.
const int kMixPolls = 1200;

void waitForMix(const MediaContext &ctx, const FfmpegRun &run) {
    ctx.sleep(kLeastMixWait);
    for (int poll = 0; run->state() == RunState::Running; ++poll) {
        if (poll == kMixPolls)
            throw std::runtime_error("the music mix did not finish in time");
        ctx.sleep(kMixPoll);
    }
    if (run->state() == RunState::Failed || !QFileInfo::exists(kMixFile))
        throw std::runtime_error("ffmpeg could not mix the music");
}
} // namespace

QStringList mixArguments(const QString &speechPath, const QString &musicPath) {
    return {"-i",
            speechPath,
            "-stream_loop",
            "-1",
            "-i",
            musicPath,
            "-filter_complex",
            "[0:a] [1:a]amerge=inputs=2[aout]",
            "-map",
            "[aout]",
            "-ac",
            "2",
            kMixFile};
}

void addmusic(const MediaContext &ctx, const QString &mp3Path, const QString &musicPath) {
    removevd(kMixFile);
    resetFolder(workFolder("cache1"));
    const QString staging =
        workFolder("cache1") + "/" + QFileInfo(mp3Path).completeBaseName() + ".mp3";
    moveFile(mp3Path, staging);
    waitForMix(ctx, ctx.runner->runffmpeg(mixArguments(staging, musicPath)));
    moveFile(kMixFile, mp3Path);
    ctx.runner->killffmpeg();
    ctx.sleep(0.5);
    ctx.progress->send(95);
}
