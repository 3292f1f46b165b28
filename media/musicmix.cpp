#include "musicmix.h"

#include "jobfailure.h"
#include "lentime.h"
#include "progressplan.h"
#include "waitstable.h"
#include "workfolders.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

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

// The music's own filters: level, then fades; empty when it is taken as it is.
QString musicFilters(const MixLevels &levels, double speechSeconds) {
    QStringList filters;
    if (levels.volumePercent != 100)
        filters << "volume=" + QString::number(levels.volumePercent / 100.0, 'f', 2);
    if (levels.fadeInSeconds > 0)
        filters << "afade=t=in:st=0:d=" + QString::number(levels.fadeInSeconds, 'f', 3);
    if (levels.fadeOutSeconds > 0) {
        // Looped input keeps counting time, so the fade ends with the speech.
        const double length = std::min(levels.fadeOutSeconds, speechSeconds);
        filters << "afade=t=out:st=" + QString::number(speechSeconds - length, 'f', 3) +
                       ":d=" + QString::number(length, 'f', 3);
    }
    return filters.join(',');
}

QStringList mixArguments(const QString &speechPath, const QString &musicPath,
                         const MixLevels &levels, double speechSeconds) {
    const QString filters = musicFilters(levels, speechSeconds);
    const QString graph = filters.isEmpty()
                              ? QStringLiteral("[0:a] [1:a]amerge=inputs=2[aout]")
                              : "[1:a]" + filters + "[music];[0:a] [music]amerge=inputs=2[aout]";
    return {"-i",  speechPath, "-stream_loop", "-1",  "-i", musicPath, "-filter_complex",
            graph, "-map",     "[aout]",       "-ac", "2",  kMixFile};
}

void addmusic(const MediaContext &ctx, const QString &mp3Path, const QString &musicPath,
              const MixLevels &levels) {
    ctx.stage("正在混入背景音乐");
    const QString mixPath = ctx.work.file(kMixFile);
    // Only a mix that ended early leaves one; its absence is the usual case.
    QFile::remove(mixPath);
    resetFolder(ctx.work.playCache());
    if (!QFileInfo(musicPath).isFile())
        throw JobFailure(FailureKind::MusicUnreadable, "the music file does not exist");
    const QString staging =
        ctx.work.playCache() + "/" + QFileInfo(mp3Path).completeBaseName() + ".mp3";
    // The speech stays in 语音 until the mix is there to take its place; the
    // staging copy is what ffmpeg reads.
    copyFile(mp3Path, staging);
    try {
        waitForMix(ctx, mixPath,
                   ctx.runffmpeg(mixArguments(staging, musicPath, levels, getLenTime(staging))));
        replaceFile(mixPath, mp3Path);
    } catch (...) {
        removevd(staging);
        QFile::remove(mixPath);
        throw;
    }
    ctx.runner->killffmpeg();
    ctx.progress->send(progressplan::kMusicDone);
}
