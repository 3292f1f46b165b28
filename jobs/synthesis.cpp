#include "synthesis.h"

#include "concatchunks.h"
#include "runworkers.h"
#include "servicetext.h"
#include "workfolders.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <iostream>

SynthContext synthContext(const JobContext &ctx, const JobInputs &inputs, ChunkFailures *failures) {
    const MediaContext media = ctx.media;
    return SynthContext{ctx.settings,
                        inputs.speedLabel,
                        inputs.pitchLabel,
                        ctx.media.progress,
                        ctx.media.sleep,
                        ctx.cancel,
                        failures,
                        [media](const QStringList &pieces, const QString &output) {
                            joinMp3Files(media, pieces, output);
                        }};
}

void synthesiseChunks(const JobContext &ctx, const JobInputs &inputs, const QStringList &chunks,
                      const VoiceEntry &voice, int divisor, const QString &dir,
                      ChunkFailures *failures) {
    const SynthContext synth = synthContext(ctx, inputs, failures);
    const bool jd = voice.provider == "jd";
    runWorkers(chunks.size(), divisor, [&](int start, int end) {
        if (jd)
            productwav_thds(synth, start, end, chunks, voice.speaker, dir);
        else
            getbdmp3_thds(synth, start, end, chunks, voice.speaker, dir);
    });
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

QString newOutputPath() {
    return workFolder("语音") + "/" + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".mp3";
}
