#include "productass.h"

#include "lentime.h"
#include "progressplan.h"
#include "srtwriter.h"
#include "waitstable.h"

#include <QFileInfo>

namespace {
// The conversion of even a very long SRT takes ffmpeg well under a second;
// half a minute without progress means it is stuck.
const double kAssIdleSeconds = 30;

// The SRT path beside the MP3's stem in 语音.
QString srtPathFor(const MediaContext &ctx, const QString &mp3Path) {
    return ctx.folder("语音") + "/" + QFileInfo(mp3Path).completeBaseName() + ".srt";
}

// Shows the suggested length and converts the written SRT into the ASS beside
// it. The SRT stays: most video editors import SRT, not ASS.
void finishSubtitles(const MediaContext &ctx, const QString &srtPath, const QString &length) {
    ctx.showLength("建议视频时长大于等于" + length);
    const QString assPath = srtPath.left(srtPath.size() - 4) + ".ass";
    waitStable(assPath, ctx.runffmpeg({"-i", srtPath, assPath}), nullptr,
               {ctx.sleep, kAssIdleSeconds});
    ctx.progress->send(progressplan::kSubtitlesDone);
}
} // namespace

void productassText(const MediaContext &ctx, const QString &mp3Path, const QString &text,
                    const SpeechTimeline &timeline) {
    ctx.stage("正在生成字幕");
    const QString srtPath = srtPathFor(ctx, mp3Path);
    finishSubtitles(ctx, srtPath, productsrt1(getLenTime(mp3Path), text, srtPath, timeline));
}

void productassClips(const MediaContext &ctx, const QString &mp3Path, const QStringList &clipTexts,
                     const QList<double> &clipDurations) {
    const QString srtPath = srtPathFor(ctx, mp3Path);
    finishSubtitles(ctx, srtPath, productsrt2(clipTexts, clipDurations, srtPath));
}
