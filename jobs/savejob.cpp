#include "savejob.h"

#include "concatchunks.h"
#include "cuttext.h"
#include "keptfolder.h"
#include "lentime.h"
#include "musicmix.h"
#include "productass.h"
#include "segmentsave.h"
#include "srtwriter.h"
#include "synthesis.h"
#include "workfolders.h"

#include <QFileInfo>

namespace {
int saveDivisor(const VoiceEntry &voice) {
    return voice.provider == "jd" ? 8 : 4;
}

QString savedMessage(const QString &mp3Path) {
    // Whole seconds, cut as the suggested video length is.
    const int seconds = static_cast<int>(getLenTime(mp3Path));
    return QString("已保存 %1，时长 %2:%3:%4")
        .arg(QFileInfo(mp3Path).fileName())
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}
} // namespace

void mainx(const JobContext &ctx, const JobInputs &typed) {
    const JobInputs inputs = readableInputs(typed);
    ProgressChannel &progress = *ctx.media.progress;
    progress.resetProc(20);
    progress.resetProc2(50);
    progress.send(0);
    if (inputs.mode != "2")
        requireSpeakableText(inputs.text);
    ctx.media.runner->killffmpeg();
    // The earlier save may have cost money at the service: it is kept until
    // this one has succeeded, and put back if this one fails.
    KeptFolder earlierSave(workFolder("语音"));
    resetFolder(workFolder("cache"));
    resetFolder(workFolder("cache2"));
    progress.send(5);
    const QString outputPath =
        productmain(ctx, inputs, workFolder("cache"), workFolder("cache2")).second;
    ctx.media.sleep(2);
    if (!inputs.musicPath.isEmpty()) {
        try {
            addmusic(ctx.media, outputPath, inputs.musicPath);
        } catch (const JobFailure &) {
            // The speech and its subtitles are complete and may have cost
            // money: a mix that failed leaves them in 语音, without music.
            earlierSave.commit();
            throw;
        }
    }
    earlierSave.commit();
    progress.send(100);
    if (ctx.showStatus)
        ctx.showStatus(savedMessage(outputPath));
}

QPair<int, QString> productmain(const JobContext &ctx, const JobInputs &inputs,
                                const QString &chunkDir, const QString &clipDir) {
    if (inputs.mode == "2")
        return productmainSegments(ctx, inputs, chunkDir, clipDir);
    const VoiceEntry voice = lookupVoice(inputs.voiceLabel);
    const QStringList chunks = codePointCount(inputs.text) < kLongTextThreshold
                                   ? QStringList{inputs.text}
                                   : cuttext(inputs.text);
    ctx.media.progress->send(10);
    ChunkFailures failures;
    synthesiseChunks(ctx, inputs, chunks, voice, saveDivisor(voice), chunkDir, &failures);
    requireChunkFiles(chunks, chunkDir, failures);

    ensureFolder(workFolder("语音"));
    const QString outputPath = newOutputPath();
    if (chunks.size() <= 1)
        moveFile(chunkPath(chunkDir, 0), outputPath);
    else
        concatChunks(ctx.media, chunkDir, outputPath);
    productass(ctx.media, outputPath, "1", inputs.text);
    return {chunks.size(), outputPath};
}
