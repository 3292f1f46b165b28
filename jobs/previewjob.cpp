#include "previewjob.h"

#include "cuttext.h"
#include "productass.h"
#include "srtwriter.h"
#include "synthesis.h"
#include "workfolders.h"

#include <QDir>
#include <QFileInfo>
#include <iostream>

namespace {
int previewDivisor(const VoiceEntry &voice) {
    return voice.provider == "jd" ? 8 : 10;
}

// A preview that fails takes back what it put into 语音 (its MP3, SRT or
// ASS), so nothing there looks like a result it never finished.
void removePreviewFiles(const QString &outputPath) {
    const QFileInfo output(outputPath);
    const QString stem = output.completeBaseName();
    for (const QString &name : QDir(output.absolutePath()).entryList({stem + ".*"}, QDir::Files))
        QFile::remove(output.absolutePath() + "/" + name);
}
} // namespace

void langdu(const JobContext &ctx, const JobInputs &typed) {
    const JobInputs inputs = readableInputs(typed);
    ProgressChannel &progress = *ctx.media.progress;
    progress.resetProc(20);
    progress.send(0);
    requireSpeakableText(inputs.text);
    ctx.media.runner->killffmpeg();
    resetFolder(workFolder("cache"));
    // A cache1 file still held open by the player may survive; the preview
    // goes on beside it.
    removeImg(workFolder("cache1"));
    ensureFolder(workFolder("cache1"));
    progress.send(5);
    const QString outputPath = productmain1(ctx, inputs, workFolder("cache"));
    const QString playbackPath =
        workFolder("cache1") + "/" + QFileInfo(outputPath).completeBaseName() + ".mp3";
    moveFile(outputPath, playbackPath);
    std::cout << playbackPath.toStdString() << std::endl;
    ctx.media.sleep(1);
    ctx.play(playbackPath);
    progress.send(100);
}

QString productmain1(const JobContext &ctx, const JobInputs &inputs, const QString &chunkDir) {
    const VoiceEntry voice = lookupVoice(inputs.voiceLabel);
    const QStringList chunks = codePointCount(inputs.text) < kPreviewCutThreshold
                                   ? QStringList{inputs.text}
                                   : QStringList{cuttext2(inputs.text).first()};
    printList(chunks);
    ctx.media.progress->send(10);
    ChunkFailures failures;
    synthesiseChunks(ctx, inputs, chunks, voice, previewDivisor(voice), chunkDir, &failures);
    requireChunkFiles(chunks, chunkDir, failures);

    ensureFolder(workFolder("语音"));
    const QString outputPath = newOutputPath();
    moveFile(chunkPath(chunkDir, 0), outputPath);
    try {
        productass(ctx.media, outputPath, "1", inputs.text);
    } catch (...) {
        removePreviewFiles(outputPath);
        throw;
    }
    return outputPath;
}
