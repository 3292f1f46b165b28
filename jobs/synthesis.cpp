#include "synthesis.h"

#include "runworkers.h"
#include "synthworkers.h"
#include "workfolders.h"

#include <QDateTime>
#include <QFileInfo>
#include <stdexcept>

void synthesiseChunks(const JobContext &ctx, const JobInputs &inputs, const QStringList &chunks,
                      const VoiceEntry &voice, int divisor, const QString &dir) {
    const SynthContext synth{ctx.settings, inputs.speedLabel, inputs.pitchLabel, ctx.media.progress,
                             ctx.media.sleep};
    const bool jd = voice.provider == "jd";
    runWorkers(chunks.size(), divisor, [&](int start, int end) {
        if (jd)
            productwav_thds(synth, start, end, chunks, voice.speaker, dir);
        else
            getbdmp3_thds(synth, start, end, chunks, voice.speaker, dir);
    });
}

void requireChunkFiles(const QStringList &chunks, const QString &dir) {
    for (int i = 0; i < chunks.size(); ++i) {
        if (!QFileInfo::exists(chunkPath(dir, i)) && !chunks[i].trimmed().isEmpty())
            throw std::runtime_error("chunk " + std::to_string(i + 1) + " of " +
                                     std::to_string(chunks.size()) + " was not synthesised");
    }
}

QString newOutputPath() {
    return workFolder("语音") + "/" + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".mp3";
}
