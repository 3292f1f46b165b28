#include "synthesis.h"

#include "concatchunks.h"
#include "progressplan.h"
#include "runworkers.h"
#include "servicetext.h"
#include "srtwriter.h"
#include "workfolders.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <atomic>
#include <iostream>
#include <memory>

SynthContext synthContext(const JobContext &ctx, int chunkCount, ChunkFailures *failures) {
    const MediaContext media = ctx.media;
    const auto stage = [media, chunkCount](int done) {
        media.stage(QString("正在合成语音 %1/%2 段").arg(done).arg(chunkCount));
    };
    stage(0);
    auto done = std::make_shared<std::atomic<int>>(0);
    return SynthContext{ctx.settings,
                        ctx.media.progress,
                        ctx.media.sleep,
                        ctx.cancel,
                        failures,
                        [media](const QStringList &pieces, const QString &output) {
                            joinMp3Files(media, pieces, output);
                        },
                        ctx.gate,
                        [done, stage] { stage(++*done); }};
}

void synthesiseChunks(const JobContext &ctx, const QStringList &chunks, const SynthVoice &voice,
                      int divisor, const QString &dir, ChunkFailures *failures) {
    const SynthContext synth = synthContext(ctx, chunks.size(), failures);
    const bool jd = voice.provider == Provider::Jd;
    runWorkers(chunks.size(), divisor, [&](int start, int end) {
        if (jd)
            productwav_thds(synth, start, end, chunks, voice, dir);
        else
            getbdmp3_thds(synth, start, end, chunks, voice, dir);
    });
}

QStringList chunksOf(const QString &text, const ChunkRule &rule) {
    if (codePointCount(text) < rule.cutThreshold)
        return {text};
    const QStringList chunks = rule.cut(text);
    return rule.firstChunkOnly ? QStringList{chunks.first()} : chunks;
}

QString speakText(const JobContext &ctx, const JobInputs &inputs, const QStringList &chunks,
                  const ChunkRule &rule, const QString &chunkDir) {
    const SynthVoice voice = resolveVoice(inputs.voiceLabel, inputs.speedLabel, inputs.pitchLabel);
    ctx.media.progress->send(progressplan::kTextCut);
    ChunkFailures failures;
    synthesiseChunks(ctx, chunks, voice,
                     voice.provider == Provider::Jd ? rule.jdDivisor : rule.baiduDivisor, chunkDir,
                     &failures);
    requireChunkFiles(chunks, chunkDir, failures);

    ensureFolder(ctx.media.folder("语音"));
    const QString outputPath = newOutputPath(ctx);
    if (chunks.size() <= 1) {
        moveFile(chunkPath(chunkDir, 0), outputPath);
    } else {
        ctx.media.stage("正在拼接音频");
        concatChunks(ctx.media, chunkDir, outputPath);
    }
    return outputPath;
}

void requireChunkFiles(const QStringList &chunks, const QString &dir,
                       const ChunkFailures &failures) {
    for (int i = 0; i < chunks.size(); ++i) {
        // White space alone has nothing to say and may come back without
        // audio; an empty text asked for speech like any other.
        const bool blank = !chunks[i].isEmpty() && chunks[i].trimmed().isEmpty();
        if (QFileInfo::exists(chunkPath(dir, i)) || blank)
            continue;
        if (const std::optional<JobFailure> failure = failures.of(i))
            throw *failure;
        throw JobFailure(FailureKind::NoAudio, "chunk " + std::to_string(i + 1) + " of " +
                                                   std::to_string(chunks.size()) +
                                                   " was not synthesised");
    }
}

void requireSpeakableText(const QString &text) {
    if (!hasSpeakableText(text))
        throw JobFailure(FailureKind::NothingToSay, "the text has nothing to speak");
}

void printList(const QStringList &list) {
    std::cout << QJsonDocument(QJsonArray::fromStringList(list))
                     .toJson(QJsonDocument::Compact)
                     .toStdString()
              << std::endl;
}

QString newOutputPath(const JobContext &ctx) {
    return ctx.media.folder("语音") + "/" + QString::number(QDateTime::currentMSecsSinceEpoch()) +
           ".mp3";
}
