#include "musicmix.h"

#include "jobfailure.h"
#include "workfolders.h"

#include <QFileInfo>

namespace {
const QString kMixFile = QStringLiteral("mix_amerge.mp3");
const double kLeastMixWait = 3;
const double kMixPoll = 0.5;
// Mixing runs many times faster than real time; ten minutes covers hours of speech.
const int kMixPolls = 1200;

// The speech was just made and reads well, so a mix that fails is the music's fault.
void waitForMix(const MediaContext &ctx, const FfmpegRun &run) {
    ctx.sleep(kLeastMixWait);
    for (int poll = 0; run->state() == RunState::Running; ++poll) {
        if (poll == kMixPolls)
            throw JobFailure(FailureKind::MediaFailed, "the music mix did not finish in time");
        ctx.sleep(kMixPoll);
    }
    if (run->state() == RunState::Failed || !QFileInfo::exists(kMixFile))
        throw JobFailure(FailureKind::MusicUnreadable, "ffmpeg could not mix the music");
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
    if (!QFileInfo(musicPath).isFile())
        throw JobFailure(FailureKind::MusicUnreadable, "the music file does not exist");
    const QString staging =
        workFolder("cache1") + "/" + QFileInfo(mp3Path).completeBaseName() + ".mp3";
    // The speech stays in 语音 until the mix is there to take its place; the
    // staging copy is what ffmpeg reads.
    copyFile(mp3Path, staging);
    try {
        waitForMix(ctx, ctx.runner->runffmpeg(mixArguments(staging, musicPath)));
        replaceFile(kMixFile, mp3Path);
    } catch (...) {
        removevd(staging);
        removevd(kMixFile);
        throw;
    }
    ctx.runner->killffmpeg();
    ctx.sleep(0.5);
    ctx.progress->send(95);
}
