#pragma once

#include "jobs/jobcontext.h"
#include "jobs/speechassembly.h"
#include "jobs/speechrequest.h"
#include "tts/synthworkers.h"
#include "tts/voicecatalog.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace talvorin::jobs {

// Requests one job keeps in flight: as many as its worker threads, at least
// 4, never more than 10 (the services' rate limits).
int requestsInFlight(int workerThreads);
// How many characters of whole sentences one request carries on average: a
// sentence each, unless the text would need more than six rounds of requests
// in flight, or, at an account's known rate (requests a second; 0 for none),
// more requests than that rate lets out in six round trips; rounded to the
// nearest power of two. Each round costs a round trip, and a refused request
// more: fewer, longer requests save time, and their subtitles follow their
// own pauses.
int requestGroupChars(int textChars, int requestsAtOnce, double requestsPerSecond = 0);
// The rate the settings know for the service (0 for none).
double knownRate(const tts::ServiceSettings &settings, tts::Provider provider);

// What one job's synthesis holds while its workers run, and what they noted.
struct SynthRecords {
    // For the chunks spread over runs of `divisor`, at the account's known rate.
    SynthRecords(const QStringList &chunks, int divisor, double requestsPerSecond = 0);
    int requestsAtOnce;
    int groupChars;
    core::RequestGate gate;
    std::atomic<bool> failedForGood{false};
    tts::ChunkFailures failures;
    // The chunks whose requests all came in.
    tts::ChunkNotes<bool> spoken;
};

// What the workers of one job share: the settings, its progress, sleep and
// cancel flag, the records, and whom to hand each chunk's audio. Tells the
// stage 正在合成语音 k/n 段 as the n chunks with something to speak get done
// (over 40 chunks, with （已完成 p%）, the share of the text answered, moving
// with every request), with 服务繁忙，正在重试（第 m 次）… while a request
// waits to be sent again.
// Every request sends the dictionary's spoken forms in place of the written.
tts::SynthContext
synthContext(const JobContext &ctx, const core::Pronunciations &pronunciations,
             const QStringList &chunks, SynthRecords *records,
             const std::function<void(int, const tts::SpokenChunk &)> &chunkSpoken);

// Synthesises the chunks with the voice's own worker over runs of `divisor`,
// their requests' audio into dir, each chunk handed to chunkSpoken as it comes
// in; returns when every worker has ended.
void synthesiseChunks(const JobContext &ctx, const core::Pronunciations &pronunciations,
                      const QStringList &chunks, const tts::SynthVoice &voice, int divisor,
                      const QString &dir, SynthRecords *records,
                      const std::function<void(int, const tts::SpokenChunk &)> &chunkSpoken);

// How a save or a preview turns its text into chunks and spreads them over
// worker threads.
struct ChunkRule {
    // Texts of this many characters or more are cut.
    int cutThreshold;
    QStringList (*cut)(const QString &);
    // The preview speaks the first chunk alone.
    bool firstChunkOnly;
    int jdDivisor;
    int baiduDivisor;
};

// The chunks of the text under the rule.
QStringList chunksOf(const QString &text, const ChunkRule &rule);
// One MP3 in 语音 and where the text's requests lie in its speech.
struct SpokenText {
    PublishedSpeech speech;
    core::SpeechTimeline timeline;
};
// The single-text stages from the text to one MP3 in 语音: the text cut
// (kTextCut sent), the chunks synthesised in the voice into chunkDir and made
// into pieces as they come in (keepPcm keeps their levelled samples, for
// music), then joined into a new stamped MP3, checked and put in place.
SpokenText speakText(const JobContext &ctx, const tts::SynthVoice &voice,
                     const SpeechMaking &making, const QStringList &chunks, const ChunkRule &rule,
                     const QString &chunkDir, bool keepPcm);

// After synthesis: throws JobFailure Cancelled for a stopped job; else the
// failure noted for a chunk, if any; else when a chunk with something to say
// did not come in (a save without it would silently drop part of the text).
void requireSpokenChunks(const QStringList &chunks, const SynthRecords &records,
                         const core::CancelFlag *cancel);

// About how long the services take to synthesise a save of these texts: the
// speech they make (at a narrator's four characters a second) at ten times
// faster than it plays, what real services manage with a job's requests in
// flight.
double estimatedSynthesisSeconds(const QStringList &texts);
// What a front end says before a save estimated over an hour, to ask or to
// tell: the hours of speech it makes and of its synthesis.
struct LongSynthesis {
    double speechHours = 0;
    double synthesisHours = 0;
};
// The save when it is estimated over an hour; none otherwise.
std::optional<LongSynthesis> longSynthesis(const SaveRequest &request);

// Fails at once, before any folder is touched, when the text has nothing to speak.
void requireSpeakableText(const QString &text);

// One diagnostic line to the job's diagnostic sink: the list as a compact
// JSON array.
void printList(const JobContext &ctx, const QStringList &list);

// 语音/<13-digit millisecond stamp>.mp3 under the job's work root.
QString newOutputPath(const JobContext &ctx);

} // namespace talvorin::jobs
