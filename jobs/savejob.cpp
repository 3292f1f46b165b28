#include "savejob.h"

#include "concatchunks.h"
#include "cuttext.h"
#include "musicmix.h"
#include "productass.h"
#include "srtwriter.h"
#include "synthesis.h"
#include "synthworkers.h"
#include "workfolders.h"

#include <stdexcept>

namespace {
int saveDivisor(const VoiceEntry &voice) {
    return voice.provider == "jd" ? 8 : 4;
}
} // namespace

void mainx(const JobContext &ctx, const JobInputs &inputs) {
    ProgressChannel &progress = *ctx.media.progress;
    progress.resetProc(20);
    progress.resetProc2(50);
    progress.send(0);
    ctx.media.runner->killffmpeg();
    for (const char *folder : {"语音", "cache", "cache2"})
        resetFolder(workFolder(QString::fromUtf8(folder)));
    progress.send(5);
    const QString outputPath =
        productmain(ctx, inputs, workFolder("cache"), workFolder("cache2")).second;
    ctx.media.sleep(2);
    if (!inputs.musicPath.isEmpty())
        addmusic(ctx.media, outputPath, inputs.musicPath);
    progress.send(100);
}

QPair<int, QString> productmain(const JobContext &ctx, const JobInputs &inputs,
                                const QString &chunkDir, const QString &clipDir) {
    Q_UNUSED(clipDir)
    if (inputs.mode == "2")
        throw std::runtime_error("saving from the segment table is not available yet");
    const VoiceEntry voice = lookupVoice(inputs.voiceLabel);
    const QStringList chunks = codePointCount(inputs.text) < kLongTextThreshold
                                   ? QStringList{inputs.text}
                                   : cuttext(inputs.text);
    ctx.media.progress->send(10);
    synthesiseChunks(ctx, inputs, chunks, voice, saveDivisor(voice), chunkDir);
    requireChunkFiles(chunks, chunkDir);

    ensureFolder(workFolder("语音"));
    const QString outputPath = newOutputPath();
    if (chunks.size() <= 1)
        moveFile(chunkPath(chunkDir, 0), outputPath);
    else
        concatChunks(ctx.media, chunkDir, outputPath);
    productass(ctx.media, outputPath, "1", inputs.text);
    return {chunks.size(), outputPath};
}
