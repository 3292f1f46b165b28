#include "synthesis.h"

#include "breaktimes.h"
#include "concatchunks.h"
#include "cuttext.h"
#include "lentime.h"
#include "progressplan.h"
#include "runworkers.h"
#include "servicepace.h"
#include "servicetext.h"
#include "settingscheck.h"
#include "srtwriter.h"
#include "workfolders.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {
// Rounds of requests in flight that a text may take before its sentences are
// grouped into fewer, longer requests.
const int kRequestRounds = 6;
// What a round of requests costs: a service's round trip for a sentence.
const double kRoundSeconds = 0.5;
} // namespace

int requestsInFlight(int workerThreads) {
    return std::clamp(workerThreads, 4, 10);
}

int requestGroupChars(int textChars, int requestsAtOnce, double requestsPerSecond) {
    int requests = requestsAtOnce * kRequestRounds;
    if (requestsPerSecond > 0)
        requests = std::clamp(static_cast<int>(requestsPerSecond * kRequestRounds * kRoundSeconds),
                              1, requests);
    // The power of two nearest the even share: an edit that changes the
    // text's length by a sentence seldom changes it, and the requests keep
    // their sentences.
    const double share = std::max(1.0, static_cast<double>(textChars) / requests);
    return 1 << static_cast<int>(std::lround(std::log2(share)));
}

double knownRate(const ServiceSettings &settings, Provider provider) {
    return provider == Provider::Jd ? settings.jdRequestsPerSecond
                                    : settings.baiduRequestsPerSecond;
}

int joinsAtOnce() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

SynthRecords::SynthRecords(const QStringList &chunks, int divisor, double requestsPerSecond)
    : requestsAtOnce(requestsInFlight(workerRuns(chunks.size(), divisor).size())),
      groupChars(requestGroupChars(codePointCount(chunks.join(QString())), requestsAtOnce,
                                   requestsPerSecond)),
      gate(requestsAtOnce), joinGate(joinsAtOnce()) {}

SynthContext synthContext(const JobContext &ctx, const QStringList &chunks, SynthRecords *records) {
    requireServiceSettings(ctx.settings, ctx.services);
    const MediaContext media = ctx.media;
    // Only chunks with something to speak go out, and only they are counted.
    const auto spoken = std::count_if(chunks.begin(), chunks.end(), hasSpeakableText);
    const auto stageText = [spoken](int done) {
        return QString("正在合成语音 %1/%2 段").arg(done).arg(spoken);
    };
    const auto stage = [media, stageText](int done) { media.stage(stageText(done)); };
    stage(0);
    auto done = std::make_shared<std::atomic<int>>(0);
    // The accounts' known limits pace every job of the process from its start.
    ServicePace::of(Provider::Jd).setRequestsPerSecond(ctx.settings.jdRequestsPerSecond);
    ServicePace::of(Provider::Baidu).setRequestsPerSecond(ctx.settings.baiduRequestsPerSecond);
    SynthContext synth;
    synth.settings = ctx.settings;
    synth.progress = ctx.media.progress;
    synth.sleep = ctx.media.sleep;
    synth.cancel = ctx.cancel;
    synth.failures = &records->failures;
    synth.joinPieces = [media](const QStringList &pieces, const QString &output) {
        joinMp3Files(media, pieces, output);
    };
    synth.gate = ctx.gate;
    synth.chunkDone = [done, stage] { stage(++*done); };
    synth.jobGate = &records->gate;
    synth.requestsAtOnce = records->requestsAtOnce;
    synth.groupChars = records->groupChars;
    synth.measure = getLenTime;
    const Sleeper pause = ctx.media.sleep;
    synth.placeBreaks = [pause](const QString &path, const QList<double> &breakShares) {
        return breakTimes(path, breakShares, pause);
    };
    synth.timings = &records->timings;
    synth.joinGate = &records->joinGate;
    synth.log = ctx.log;
    synth.retrying = [media, stageText, done](int attempt, FailureKind cause) {
        if (attempt == 0) {
            media.stage(stageText(*done));
            return;
        }
        // Busy and unreachable are different things to a user checking the network.
        const bool unreachable = cause == FailureKind::ServiceUnreachable ||
                                 cause == FailureKind::ServiceDropped ||
                                 cause == FailureKind::ServiceTimeout;
        media.stage(stageText(*done) + QString(unreachable ? "，连接服务失败，正在重试（第 %1 次）…"
                                                           : "，服务繁忙，正在重试（第 %1 次）…")
                                           .arg(attempt));
    };
    synth.failedForGood = &records->failedForGood;
    synth.cache = ctx.speechCache;
    synth.pronunciations = ctx.pronunciations;
    return synth;
}

void synthesiseChunks(const JobContext &ctx, const QStringList &chunks, const SynthVoice &voice,
                      int divisor, const QString &dir, SynthRecords *records) {
    const SynthContext synth = synthContext(ctx, chunks, records);
    const bool jd = voice.provider == Provider::Jd;
    runWorkers(
        chunks.size(), divisor,
        [&](int start, int end) {
            if (jd)
                productwav_thds(synth, start, end, chunks, voice, dir);
            else
                getbdmp3_thds(synth, start, end, chunks, voice, dir);
        },
        ctx.log);
}

QStringList chunksOf(const QString &text, const ChunkRule &rule) {
    if (codePointCount(text) < rule.cutThreshold)
        return {text};
    const QStringList chunks = rule.cut(text);
    return rule.firstChunkOnly ? QStringList{chunks.first()} : chunks;
}

SpokenText speakText(const JobContext &ctx, const JobInputs &inputs, const QStringList &chunks,
                     const ChunkRule &rule, const QString &chunkDir) {
    const SynthVoice voice = resolveVoice(inputs.voiceLabel, inputs.speedLabel, inputs.pitchLabel);
    ctx.media.progress->send(progressplan::kTextCut);
    const int divisor = voice.provider == Provider::Jd ? rule.jdDivisor : rule.baiduDivisor;
    SynthRecords records(chunks, divisor, knownRate(ctx.settings, voice.provider));
    synthesiseChunks(ctx, chunks, voice, divisor, chunkDir, &records);
    requireChunkFiles(chunks, chunkDir, records.failures, ctx.cancel);

    ensureFolder(ctx.media.work.speech());
    const QString outputPath = newOutputPath(ctx);
    if (chunks.size() <= 1)
        moveFile(chunkPath(chunkDir, 0), outputPath);
    else
        concatChunks(ctx.media, chunkDir, outputPath);
    return {outputPath, textTimeline(chunks, records.timings)};
}

SpeechTimeline textTimeline(const QStringList &chunks, const ChunkTimings &timings) {
    SpeechTimeline timeline;
    const QList<int> starts = chunkStarts(chunks);
    for (int i = 0; i < chunks.size(); ++i) {
        for (SpokenSpan span : timings.of(i).value_or(SpeechTimeline{})) {
            span.from += starts[i];
            timeline << span;
        }
    }
    return timeline;
}

void requireChunkFiles(const QStringList &chunks, const QString &dir, const ChunkFailures &failures,
                       const CancelFlag *cancel) {
    // A stopped job's chunks are missing because of the stop.
    if (cancel)
        cancel->throwIfCancelled();
    // A failure noted for a chunk wins over a file it may have left (a join
    // that failed or was given up on is no whole chunk), and over the chunks
    // left unsent after it.
    for (int i = 0; i < chunks.size(); ++i) {
        if (const std::optional<JobFailure> failure = failures.of(i))
            throw *failure;
    }
    for (int i = 0; i < chunks.size(); ++i) {
        // A chunk with nothing to speak is never sent and has no file.
        if (QFileInfo::exists(chunkPath(dir, i)) || !hasSpeakableText(chunks[i]))
            continue;
        throw JobFailure(FailureKind::NoAudio, "chunk " + std::to_string(i + 1) + " of " +
                                                   std::to_string(chunks.size()) +
                                                   " was not synthesised");
    }
}

void requireSpeakableText(const QString &text) {
    if (!hasSpeakableText(text))
        throw JobFailure(FailureKind::NothingToSay, "the text has nothing to speak");
}

void printList(const JobContext &ctx, const QStringList &list) {
    if (ctx.diagnostic)
        ctx.diagnostic(QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact)));
}

QString newOutputPath(const JobContext &ctx) {
    return ctx.media.work.speech() + "/" + QString::number(QDateTime::currentMSecsSinceEpoch()) +
           ".mp3";
}
