#include "jobs/synthesis.h"

#include "core/progressplan.h"
#include "core/spokenspan.h"
#include "core/workfolders.h"
#include "jobs/cuttext.h"
#include "jobs/runworkers.h"
#include "jobs/settingscheck.h"
#include "tts/servicepace.h"
#include "tts/servicetext.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace talvorin::jobs {

namespace {
// Over this many chunks, a chunk's step of the bar is under a point.
const int kChunksTellingShares = 40;
// A narrator's pace, and how much faster than it plays the services make
// speech with a job's requests in flight; a save estimated over an hour is
// said before it starts.
const double kSpokenCharactersPerSecond = 4;
const double kSynthesisSpeedUp = 10;
const double kLongSynthesisSeconds = 3600;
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

double knownRate(const tts::ServiceSettings &settings, tts::Provider provider) {
    return provider == tts::Provider::Jd ? settings.jdRequestsPerSecond
                                         : settings.baiduRequestsPerSecond;
}

SynthRecords::SynthRecords(const QStringList &chunks, int divisor, double requestsPerSecond)
    : requestsAtOnce(requestsInFlight(workerRuns(chunks.size(), divisor).size())),
      groupChars(requestGroupChars(core::codePointCount(chunks.join(QString())), requestsAtOnce,
                                   requestsPerSecond)),
      gate(requestsAtOnce) {}

tts::SynthContext
synthContext(const JobContext &ctx, const core::Pronunciations &pronunciations,
             const QStringList &chunks, SynthRecords *records,
             const std::function<void(int, const tts::SpokenChunk &)> &chunkSpoken) {
    requireServiceSettings(ctx.settings, ctx.services);
    const media::MediaContext media = ctx.media;
    // Only chunks with something to speak go out, and only they are counted.
    const auto spoken = std::count_if(chunks.begin(), chunks.end(), core::hasSpeakableText);
    // A text of many chunks also tells the share of it answered, which
    // moves with every request.
    const qint64 characters = std::max<qint64>(1, chunks.join(QString()).size());
    auto answered = std::make_shared<std::atomic<qint64>>(0);
    const bool shares = chunks.size() > kChunksTellingShares;
    const auto stageReport = [spoken, shares, answered, characters](int done) {
        core::StageReport report{core::JobStage::Synthesising, done, static_cast<int>(spoken)};
        if (shares)
            report.answeredPercent = static_cast<int>(*answered * 100 / characters);
        return report;
    };
    const auto stage = [media, stageReport](int done) { media.stage(stageReport(done)); };
    stage(0);
    auto done = std::make_shared<std::atomic<int>>(0);
    tts::SynthContext synth;
    synth.settings = ctx.settings;
    synth.progress = ctx.media.progress;
    synth.sleep = ctx.media.sleep;
    synth.cancel = ctx.cancel;
    synth.failures = &records->failures;
    synth.gate = ctx.gate;
    synth.paces = ctx.paces;
    synth.chunkDone = [done, stage] { stage(++*done); };
    if (shares)
        synth.requestDone = [done, stage, answered, characters](int spanCharacters) {
            const qint64 before = *answered * 100 / characters;
            if ((*answered += spanCharacters) * 100 / characters > before)
                stage(*done);
        };
    synth.jobGate = &records->gate;
    synth.requestsAtOnce = records->requestsAtOnce;
    synth.groupChars = records->groupChars;
    synth.log = ctx.log;
    synth.retrying = [media, stageReport, done](int attempt, core::FailureKind cause) {
        core::StageReport report = stageReport(*done);
        if (attempt > 0) {
            // Busy and unreachable are different things to a user checking the network.
            const bool unreachable = cause == core::FailureKind::ServiceUnreachable ||
                                     cause == core::FailureKind::ServiceDropped ||
                                     cause == core::FailureKind::ServiceTimeout;
            report.retryCause =
                unreachable ? core::RetryCause::ServiceUnreachable : core::RetryCause::ServiceBusy;
            report.retryAttempt = attempt;
        }
        media.stage(report);
    };
    synth.failedForGood = &records->failedForGood;
    synth.cache = ctx.speechCache;
    synth.pronunciations = pronunciations;
    tts::ChunkNotes<bool> *spokenChunks = &records->spoken;
    synth.chunkSpoken = [spokenChunks, chunkSpoken](int index, const tts::SpokenChunk &chunk) {
        spokenChunks->record(index, true);
        chunkSpoken(index, chunk);
    };
    return synth;
}

void synthesiseChunks(const JobContext &ctx, const core::Pronunciations &pronunciations,
                      const QStringList &chunks, const tts::SynthVoice &voice, int divisor,
                      const QString &dir, SynthRecords *records,
                      const std::function<void(int, const tts::SpokenChunk &)> &chunkSpoken) {
    const tts::SynthContext synth = synthContext(ctx, pronunciations, chunks, records, chunkSpoken);
    const bool jd = voice.provider == tts::Provider::Jd;
    runWorkers(
        chunks.size(), divisor,
        [&](int start, int end) {
            if (jd)
                tts::productwav_thds(synth, start, end, chunks, voice, dir);
            else
                tts::getbdmp3_thds(synth, start, end, chunks, voice, dir);
        },
        ctx.log);
}

QStringList chunksOf(const QString &text, const ChunkRule &rule) {
    if (core::codePointCount(text) < rule.cutThreshold)
        return {text};
    const QStringList chunks = rule.cut(text);
    return rule.firstChunkOnly ? QStringList{chunks.first()} : chunks;
}

SpokenText speakText(const JobContext &ctx, const tts::SynthVoice &voice,
                     const SpeechMaking &making, const QStringList &chunks, const ChunkRule &rule,
                     const QString &chunkDir, bool keepPcm) {
    ctx.media.progress->send(core::progressplan::kTextCut);
    const int divisor = voice.provider == tts::Provider::Jd ? rule.jdDivisor : rule.baiduDivisor;
    SynthRecords records(chunks, divisor, knownRate(ctx.settings, voice.provider));
    // A chunk with nothing to speak makes no piece; the last that has ends the speech.
    const auto speaking = std::find_if(chunks.rbegin(), chunks.rend(), core::hasSpeakableText);
    const int last = static_cast<int>(chunks.rend() - speaking) - 1;
    SpeechAssembly assembly(ctx, making.loudness, chunkDir, keepPcm);
    synthesiseChunks(ctx, making.pronunciations, chunks, voice, divisor, chunkDir, &records,
                     [&](int index, const tts::SpokenChunk &chunk) {
                         assembly.add(index, {chunk, chunks[index], 0}, index == last);
                     });
    requireSpokenChunks(chunks, records, ctx.cancel);

    core::ensureFolder(ctx.media.work.speech());
    SpokenText spoken;
    spoken.speech = publishSpeech(ctx, assembly, newOutputPath(ctx));
    const QList<int> starts = chunkStarts(chunks);
    QList<int> pieceStarts;
    for (int i = 0; i < chunks.size(); ++i) {
        if (records.spoken.of(i))
            pieceStarts << starts[i];
    }
    spoken.timeline = publishedTimeline(spoken.speech, pieceStarts);
    return spoken;
}

void requireSpokenChunks(const QStringList &chunks, const SynthRecords &records,
                         const core::CancelFlag *cancel) {
    // A stopped job's chunks are missing because of the stop.
    if (cancel)
        cancel->throwIfCancelled();
    // A failure noted for a chunk wins over the chunks left unsent after it.
    for (int i = 0; i < chunks.size(); ++i) {
        if (const std::optional<core::JobFailure> failure = records.failures.of(i))
            throw *failure;
    }
    for (int i = 0; i < chunks.size(); ++i) {
        // A chunk with nothing to speak is never sent.
        if (records.spoken.of(i) || !core::hasSpeakableText(chunks[i]))
            continue;
        throw core::JobFailure(core::FailureKind::NoAudio,
                               "chunk " + std::to_string(i + 1) + " of " +
                                   std::to_string(chunks.size()) + " was not synthesised");
    }
}

double estimatedSynthesisSeconds(const QStringList &texts) {
    qint64 spoken = 0;
    for (const QString &text : texts)
        spoken += core::SpokenCount(text).between(0, static_cast<int>(text.size()));
    return spoken / kSpokenCharactersPerSecond / kSynthesisSpeedUp;
}

std::optional<LongSynthesis> longSynthesis(const SaveRequest &request) {
    QStringList texts{request.text};
    if (request.segments) {
        texts.clear();
        for (const SpeechRow &row : request.rows)
            texts << row.text;
    }
    const double seconds = estimatedSynthesisSeconds(texts);
    if (seconds <= kLongSynthesisSeconds)
        return std::nullopt;
    return LongSynthesis{seconds * kSynthesisSpeedUp / 3600, seconds / 3600};
}

void requireSpeakableText(const QString &text) {
    if (!core::hasSpeakableText(text))
        throw core::JobFailure(core::FailureKind::NothingToSay, "the text has nothing to speak");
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

} // namespace talvorin::jobs
