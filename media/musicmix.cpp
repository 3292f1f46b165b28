#include "musicmix.h"

#include "jobfailure.h"
#include "progressplan.h"
#include "waitstable.h"
#include "workfolders.h"

#include <QFileInfo>

namespace {
// ffmpeg names it relative to its working directory, the work root.
const QString kMixFile = QStringLiteral("mix_amerge.mp3");
// Mixing writes as it goes, many times faster than real time: two minutes
// without the mix growing means ffmpeg is stuck.
const double kMixIdleSeconds = 120;

// The speech was just made and reads well, so a mix run that fails is the
// music's fault.
void waitForMix(const MediaContext &ctx, const QString &mixPath, const FfmpegRun &run) {
    try {
        waitStable(mixPath, run, nullptr, {ctx.sleep, kMixIdleSeconds});
    } catch (const JobFailure &e) {
        if (e.kind() != FailureKind::MediaFailed || run->state() == RunState::Running)
            throw;
        throw JobFailure(FailureKind::MusicUnreadable,
                         std::string("ffmpeg could not mix the music: ") + e.what());
    }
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
    const QString mixPath = ctx.folder(kMixFile);
    removevd(mixPath);
    resetFolder(ctx.folder("cache1"));
    if (!QFileInfo(musicPath).isFile())
        throw JobFailure(FailureKind::MusicUnreadable, "the music file does not exist");
    const QString staging =
        ctx.folder("cache1") + "/" + QFileInfo(mp3Path).completeBaseName() + ".mp3";
    // The speech stays in 语音 until the mix is there to take its place; the
    // staging copy is what ffmpeg reads.
    copyFile(mp3Path, staging);
    try {
        waitForMix(ctx, mixPath, ctx.runffmpeg(mixArguments(staging, musicPath)));
        replaceFile(mixPath, mp3Path);
    } catch (...) {
        removevd(staging);
        removevd(mixPath);
        throw;
    }
    ctx.runner->killffmpeg();
    ctx.progress->send(progressplan::kMusicDone);
}
