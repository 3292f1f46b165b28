#include "media/productass.h"

#include "core/progressplan.h"
#include "media/srtwriter.h"
#include "media/waitstable.h"

#include <QFileInfo>

namespace talvorin::media {

namespace {
// The conversion of even a very long SRT takes ffmpeg well under a second;
// half a minute without progress means it is stuck.
const double kAssIdleSeconds = 30;

// The SRT path beside the MP3's stem in 语音.
QString srtPathFor(const MediaContext &ctx, const QString &mp3Path) {
    return ctx.work.speech() + "/" + QFileInfo(mp3Path).completeBaseName() + ".srt";
}

// Shows the suggested length and converts the written SRT into the ASS beside
// it. The SRT then stays, written anew for video editors (most import SRT,
// not ASS, and refuse what the conversion takes).
Subtitles finishSubtitles(const MediaContext &ctx, const QString &srtPath, const QString &length,
                          const QList<SrtCue> &cues) {
    ctx.showLength(length);
    const QString assPath = srtPath.left(srtPath.size() - 4) + ".ass";
    waitStable(assPath, ctx.runffmpeg({"-i", srtPath, assPath}), nullptr,
               {ctx.sleep, kAssIdleSeconds});
    writeKeptSrt(cues, srtPath);
    ctx.progress->send(core::progressplan::kSubtitlesDone);
    return {assPath, srtPath};
}
} // namespace

Subtitles productassText(const MediaContext &ctx, const QString &mp3Path, double playingTime,
                         const QString &text, const core::SpeechTimeline &timeline) {
    ctx.stage(core::JobStage::MakingSubtitles);
    const QString srtPath = srtPathFor(ctx, mp3Path);
    QList<SrtCue> cues;
    const QString length = productsrt1(playingTime, text, srtPath, timeline, &cues);
    return finishSubtitles(ctx, srtPath, length, cues);
}

Subtitles productassClips(const MediaContext &ctx, const QString &mp3Path,
                          const QStringList &clipTexts, const QList<double> &clipDurations) {
    const QString srtPath = srtPathFor(ctx, mp3Path);
    QList<SrtCue> cues;
    const QString length = productsrt2(clipTexts, clipDurations, srtPath, &cues);
    return finishSubtitles(ctx, srtPath, length, cues);
}

} // namespace talvorin::media
