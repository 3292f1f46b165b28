#include "productass.h"

#include "lentime.h"
#include "srtwriter.h"
#include "waitstable.h"
#include "workfolders.h"

#include <QFileInfo>

namespace {
// The conversion of even a very long SRT takes ffmpeg well under a second;
// half a minute without progress means it is stuck.
const int kAssIdlePolls = 30;
} // namespace

void productass(const MediaContext &ctx, const QString &mp3Path, const QString &mode,
                const QString &text, const QStringList &clipTexts,
                const QList<double> &clipDurations) {
    ctx.sleep(1);
    const double playingTime = waitLenTime(mp3Path);
    const QString stem = workFolder("语音") + "/" + QFileInfo(mp3Path).completeBaseName();
    const QString srtPath = stem + ".srt";
    const QString assPath = stem + ".ass";
    const QString length = mode == "2" ? productsrt2(clipTexts, clipDurations, srtPath)
                                       : productsrt1(playingTime, text, srtPath);
    ctx.showLength("建议视频时长大于等于" + length);
    const FfmpegRun run = ctx.runner->runffmpeg({"-i", srtPath, assPath});
    waitStable(assPath, 1, nullptr, {ctx.sleep, run, kAssIdlePolls});
    ctx.sleep(0.3);
    removevd(srtPath);
    ctx.progress->send(90);
}
