#include "jobs/previewjob.h"

#include "core/progressplan.h"
#include "core/workfolders.h"
#include "jobs/cuttext.h"
#include "jobs/synthesis.h"
#include "media/productass.h"

#include <QDir>
#include <QFileInfo>

namespace talvorin::jobs {

namespace {
// The first chunk alone, cut short; the preview asks Baidu for more requests
// at once than a save does.
const ChunkRule kPreviewRule{kPreviewCutThreshold, cuttext2, true, 8, 10};

// A preview that fails takes back what it put into 语音 (its MP3, SRT or
// ASS), so nothing there looks like a result it never finished.
void removePreviewFiles(const QString &outputPath) {
    const QFileInfo output(outputPath);
    const QString stem = output.completeBaseName();
    for (const QString &name : QDir(output.absolutePath()).entryList({stem + ".*"}, QDir::Files))
        QFile::remove(output.absolutePath() + "/" + name);
}
} // namespace

PreviewResult langdu(const JobContext &ctx, const PreviewRequest &typed) {
    PreviewRequest request = typed;
    request.text = withoutControlCharacters(typed.text);
    const core::WorkLayout &work = ctx.media.work;
    core::ProgressChannel &progress = *ctx.media.progress;
    progress.resetProc(core::progressplan::kSynthesisFrom);
    progress.send(core::progressplan::kStarted);
    requireSpeakableText(request.text);
    ctx.media.runner->killffmpeg();
    core::resetFolder(work.chunkCache());
    // A cache1 file still held open by the player may survive; the preview
    // goes on beside it.
    core::removeImg(work.playCache());
    core::ensureFolder(work.playCache());
    progress.send(core::progressplan::kFoldersReady);
    const QString outputPath = productmain1(ctx, request, work.chunkCache());
    PreviewResult result;
    result.playback = work.playCache() + "/" + QFileInfo(outputPath).completeBaseName() + ".mp3";
    core::moveFile(outputPath, result.playback);
    if (ctx.diagnostic)
        ctx.diagnostic(result.playback);
    ctx.play(result.playback);
    progress.send(core::progressplan::kDone);
    return result;
}

QString productmain1(const JobContext &ctx, const PreviewRequest &request,
                     const QString &chunkDir) {
    const QStringList chunks = chunksOf(request.text, kPreviewRule);
    printList(ctx, chunks);
    const SpokenText spoken =
        speakText(ctx, request.voice, request.making, chunks, kPreviewRule, chunkDir, false);
    try {
        media::productassText(ctx.media, spoken.speech.mp3, spoken.speech.checked.seconds(),
                              request.text, spoken.timeline);
    } catch (...) {
        removePreviewFiles(spoken.speech.mp3);
        throw;
    }
    return spoken.speech.mp3;
}

} // namespace talvorin::jobs
