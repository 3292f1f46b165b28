#include "jobs/savejob.h"

#include "core/keptfolder.h"
#include "core/progressplan.h"
#include "core/workfolders.h"
#include "jobs/addmusic.h"
#include "jobs/cuttext.h"
#include "jobs/segmentsave.h"
#include "jobs/synthesis.h"
#include "media/productass.h"

namespace talvorin::jobs {

namespace {
// Long texts go out in chunks cut at line breaks; JD takes more requests at
// once than Baidu.
const ChunkRule kSaveRule{kLongTextThreshold, cuttext, false, 8, 4};
} // namespace

SaveResult mainx(const JobContext &ctx, const SaveRequest &typed) {
    const SaveRequest request = readableRequest(typed);
    const core::WorkLayout &work = ctx.media.work;
    core::ProgressChannel &progress = *ctx.media.progress;
    progress.resetProc(core::progressplan::kSynthesisFrom);
    progress.resetProc2(core::progressplan::kMergeFrom);
    progress.send(core::progressplan::kStarted);
    if (!request.segments)
        requireSpeakableText(request.text);
    ctx.media.runner->killffmpeg();
    // The earlier save may have cost money at the service: it is kept until
    // this one has succeeded, and put back if this one fails or is stopped.
    core::KeptFolder earlierSave(work.speech());
    core::resetFolder(work.chunkCache());
    core::resetFolder(work.clipCache());
    progress.send(core::progressplan::kFoldersReady);
    const bool music = !request.musicPath.isEmpty();
    const MadeSpeech made = productmain(ctx, request, work.chunkCache(), work.clipCache(), music);
    SaveResult result;
    result.speech = made.speech.mp3;
    result.subtitles = made.subtitles.ass;
    result.srt = made.subtitles.srt;
    result.seconds = made.speech.checked.seconds();
    if (music) {
        try {
            addmusic(ctx, made.speech, request.musicPath, request.mix, request.making.loudness);
        } catch (const core::JobFailure &failure) {
            // A stop is the user's word: the earlier save comes back.
            if (failure.kind() == core::FailureKind::Cancelled ||
                (ctx.cancel && ctx.cancel->cancelled()))
                throw;
            // The speech and its subtitles are complete and may have cost
            // money: a mix that failed leaves them in 语音, without music.
            earlierSave.commit();
            result.warning = failure;
            return result;
        }
    }
    earlierSave.commit();
    progress.send(core::progressplan::kDone);
    if (ctx.showStatus)
        ctx.showStatus({DoneNotice::Job::Saved, made.speech.mp3, made.speech.checked.seconds()});
    return result;
}

MadeSpeech productmain(const JobContext &ctx, const SaveRequest &request, const QString &chunkDir,
                       const QString &clipDir, bool keepPcm) {
    if (request.segments)
        return productmainSegments(ctx, request, chunkDir, clipDir, keepPcm);
    const QStringList chunks = chunksOf(request.text, kSaveRule);
    const SpokenText spoken =
        speakText(ctx, request.voice, request.making, chunks, kSaveRule, chunkDir, keepPcm);
    return {static_cast<int>(chunks.size()), spoken.speech,
            media::productassText(ctx.media, spoken.speech.mp3, spoken.speech.checked.seconds(),
                                  request.text, spoken.timeline)};
}

} // namespace talvorin::jobs
