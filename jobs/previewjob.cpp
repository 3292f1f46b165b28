#include "previewjob.h"

#include "cuttext.h"
#include "productass.h"
#include "srtwriter.h"
#include "synthesis.h"
#include "synthworkers.h"
#include "workfolders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <iostream>

namespace {
int previewDivisor(const VoiceEntry &voice) {
    return voice.provider == "jd" ? 8 : 10;
}
} // namespace

void langdu(const JobContext &ctx, const JobInputs &inputs) {
    ProgressChannel &progress = *ctx.media.progress;
    progress.resetProc(20);
    progress.send(0);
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
    std::cout << QJsonDocument(QJsonArray::fromStringList(chunks))
                     .toJson(QJsonDocument::Compact)
                     .toStdString()
              << std::endl;
    ctx.media.progress->send(10);
    synthesiseChunks(ctx, inputs, chunks, voice, previewDivisor(voice), chunkDir);

    ensureFolder(workFolder("语音"));
    const QString outputPath = newOutputPath();
    moveFile(chunkPath(chunkDir, 0), outputPath);
    productass(ctx.media, outputPath, "1", inputs.text);
    return outputPath;
}
