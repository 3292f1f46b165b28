#include "synthworkers.h"

#include "baidurequest.h"
#include "jdrequest.h"
#include "progressplan.h"
#include "servicetext.h"
#include "workfolders.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

RequestHooks hooksOf(const SynthContext &ctx) {
    RequestHooks hooks;
    hooks.cancel = ctx.cancel;
    hooks.sleep = ctx.sleep;
    hooks.log = ctx.log;
    hooks.retrying = ctx.retrying;
    // A request waiting to be sent again is given up with the job.
    std::atomic<bool> *failedForGood = ctx.failedForGood;
    hooks.stillWanted = [failedForGood] { return !failedForGood || !failedForGood->load(); };
    return hooks;
}

// Sends one request unless the job has given up, and marks the job given up
// when the request fails for good.
void sendOrSkip(const SynthContext &ctx, const std::function<void()> &send) {
    if (ctx.failedForGood && ctx.failedForGood->load())
        throw RequestSkipped();
    const RequestGate::Place ownPlace(ctx.jobGate, ctx.cancel);
    const RequestGate::Place place(ctx.gate, ctx.cancel);
    try {
        send();
    } catch (const JobFailure &failure) {
        if (failure.kind() != FailureKind::Cancelled && ctx.failedForGood)
            ctx.failedForGood->store(true);
        throw;
    }
}

using PieceRequest = std::function<void(const QString &text, const QString &path)>;

// Runs task(0..count-1) on up to `threads` threads at once. After the first
// task that throws, no further task starts; that failure is rethrown once
// every thread has ended.
void runAtOnce(int count, int threads, const std::function<void(int)> &task) {
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto drain = [&] {
        for (int k = next++; k < count && !failed; k = next++) {
            try {
                task(k);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failed.exchange(true))
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min(count, threads); ++t)
        pool.emplace_back(drain);
    drain();
    for (std::thread &thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// What is left of a chunk once its requests are in: timing a lone request
// in its audio, or joining the requests' audio into the chunk's file.
using ChunkJoin = std::function<void()>;

// The request's measured stretch of the text, cut at its breaks (sentence
// ends, clause marks) where they fall in its own speech: the subtitles inside
// a request of several sentences then follow it as closely as those of a
// sentence sent alone.
SpeechTimeline timedRequest(const SynthContext &ctx, const QString &text,
                            const ServiceRequest &request, const QString &path, double seconds) {
    const SpokenSpan span{request.span.from, request.span.length, seconds, request.spokenWeights};
    const QList<int> breaks = speechBreaks(text, span.from, span.from + span.length);
    if (breaks.isEmpty() || !ctx.placeBreaks)
        return {span};
    return cutSpan(span, breaks, ctx.placeBreaks(path, spokenShares(span, text, breaks)));
}

// Joins the pieces into the chunk's file, or takes the join of the very same
// pieces from the speech cache: a save of an edited text joins again only the
// chunks whose audio changed, and a join takes a whole encoding of the chunk.
void joinOrReuse(const SynthContext &ctx, const QStringList &pieces, const QString &path) {
    const QString key = ctx.cache ? SpeechCache::joinKeyOf(pieces) : QString();
    if (!key.isEmpty() && ctx.cache->fetch(key, path, ctx.measure))
        return;
    ctx.joinPieces(pieces, path);
    if (!key.isEmpty())
        ctx.cache->store(key, path);
}

// Sends the chunk's requests together and measures each one's audio, noting
// the requests' spans and playing times for the chunk. A chunk with nothing
// to speak sends nothing and gets no file.
ChunkJoin synthesiseChunk(const SynthContext &ctx, int index, const QString &text,
                          const QList<ServiceRequest> &requests, const QString &path,
                          const PieceRequest &request) {
    if (requests.isEmpty())
        return {};
    if (requests.size() == 1) {
        request(requests.first().text, path);
        const double seconds = ctx.measure(path);
        // Finding its breaks decodes the request: beside the worker's next one.
        return [&ctx, index, text, sent = requests.first(), path, seconds] {
            if (ctx.timings)
                ctx.timings->record(index, timedRequest(ctx, text, sent, path, seconds));
        };
    }
    // The pieces never outlive the chunk, whether it is joined or fails.
    const QString pieceDir = path + ".pieces";
    ensureFolder(pieceDir);
    const auto removePieces =
        std::shared_ptr<void>(nullptr, [pieceDir](void *) { removeImg(pieceDir); });
    QStringList pieces;
    for (int k = 0; k < requests.size(); ++k)
        pieces << chunkPath(pieceDir, k);
    std::vector<SpeechTimeline> timed(requests.size());
    runAtOnce(requests.size(), ctx.requestsAtOnce, [&](int k) {
        request(requests[k].text, pieces[k]);
        timed[k] = timedRequest(ctx, text, requests[k], pieces[k], ctx.measure(pieces[k]));
    });
    SpeechTimeline timeline;
    for (const SpeechTimeline &spans : timed)
        timeline << spans;
    if (ctx.timings)
        ctx.timings->record(index, timeline);
    return [&ctx, pieces, path, removePieces] { joinOrReuse(ctx, pieces, path); };
}

// A worker's chunk joins run beside its next requests (the services' wait
// leaves the processor idle); the worker ends only when they have. Joins of
// all the job's workers share the job's join places, so no more ffmpeg runs
// at once than the machine has cores, and a stopped job starts no more.
class ChunkJoins {
public:
    void start(const SynthContext &ctx, int index, const ChunkJoin &join) {
        if (!join)
            return;
        running_.emplace_back(index, std::async(std::launch::async, [&ctx, join] {
                                  const RequestGate::Place place(ctx.joinGate, ctx.cancel);
                                  join();
                              }));
    }
    // Waits for every join; notes each failure for its chunk and throws the first.
    void finish(const SynthContext &ctx) {
        std::optional<JobFailure> first;
        for (auto &[index, join] : running_) {
            try {
                join.get();
            } catch (const JobFailure &failure) {
                if (ctx.failures)
                    ctx.failures->record(index, failure);
                if (!first)
                    first = failure;
            }
        }
        running_.clear();
        if (first)
            throw *first;
    }
    ~ChunkJoins() {
        for (auto &running : running_)
            running.second.wait();
    }

private:
    std::vector<std::pair<int, std::future<void>>> running_;
};

// How one service is spoken to: the requests a chunk takes there, and one
// request sent and its audio written.
struct ServiceCalls {
    QList<ServiceRequest> (*requests)(const QString &text, int groupChars,
                                      const Pronunciations &pronunciations);
    PieceRequest send;
};

// Serves a request from the speech cache when it holds the same request,
// else sends it and keeps what came back.
void fromCacheOrSent(const SynthContext &ctx, const QStringList &request, const QString &path,
                     const std::function<void()> &send) {
    const QString key = ctx.cache ? SpeechCache::keyOf(request) : QString();
    if (ctx.cache && ctx.cache->fetch(key, path, ctx.measure))
        return;
    sendOrSkip(ctx, send);
    if (ctx.cache)
        ctx.cache->store(key, path);
}

ServiceCalls jdCalls(const SynthContext &ctx, const SynthVoice &voice) {
    return {jdRequests, [&ctx, voice](const QString &text, const QString &path) {
                const QStringList request{"jd", ctx.settings.jdTtsEndpoint, voice.speaker,
                                          voice.jdSpeed, text};
                fromCacheOrSent(ctx, request, path, [&] {
                    QByteArray audio;
                    sendToService(
                        Provider::Jd, hooksOf(ctx), "JD synthesis", [&](double secondsLeft) {
                            audio = requestJdAudio(ctx.settings, text, voice.jdSpeed, voice.speaker,
                                                   ctx.cancel, static_cast<long>(secondsLeft));
                        });
                    savewav(audio, path);
                });
            }};
}

ServiceCalls baiduCalls(const SynthContext &ctx, const SynthVoice &voice) {
    return {baiduRequests, [&ctx, voice](const QString &text, const QString &path) {
                const QStringList request{"bd",
                                          ctx.settings.baiduTtsEndpoint,
                                          voice.speaker,
                                          QString::number(voice.baiduSpeed),
                                          QString::number(voice.baiduPitch),
                                          text};
                fromCacheOrSent(ctx, request, path, [&] {
                    if (auto failure =
                            getbdmp3_api_1(ctx.settings, path, text, voice.speaker,
                                           voice.baiduSpeed, voice.baiduPitch, hooksOf(ctx)))
                        throw *failure;
                });
            }};
}

ServiceCalls callsFor(const SynthContext &ctx, const SynthVoice &voice) {
    return voice.provider == Provider::Jd ? jdCalls(ctx, voice) : baiduCalls(ctx, voice);
}

// One chunk by the given service. Its failure is noted for the job before it
// travels on (a request left unsent is not its own failure).
ChunkJoin synthesiseOne(const SynthContext &ctx, int index, const QString &text,
                        const ServiceCalls &service, const QString &path) {
    try {
        return synthesiseChunk(ctx, index, text,
                               service.requests(text, ctx.groupChars, ctx.pronunciations), path,
                               service.send);
    } catch (const JobFailure &failure) {
        if (ctx.failures && !dynamic_cast<const RequestSkipped *>(&failure))
            ctx.failures->record(index, failure);
        throw;
    }
}

// The walk every worker makes over its run, each chunk spoken through
// serviceAt(i). Every worker of one job steps by the same amount, taken from
// the whole list.
void walkRun(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
             const std::function<ServiceCalls(int)> &serviceAt, const QString &mp3dirpath) {
    const double step = progressplan::kSynthesisSpan * (1.0 / kx_list.size());
    const int end = std::min(end_num, static_cast<int>(kx_list.size()));
    ChunkJoins joins;
    for (int i = start_num; i < end; ++i) {
        joins.start(ctx, i,
                    synthesiseOne(ctx, i, kx_list[i], serviceAt(i), chunkPath(mp3dirpath, i)));
        ctx.sleep(kChunkPauseSeconds);
        ctx.progress->stepProgress(step);
        if (ctx.chunkDone && hasSpeakableText(kx_list[i]))
            ctx.chunkDone();
    }
    joins.finish(ctx);
}

} // namespace

QString chunkPath(const QString &mp3dirpath, int index) {
    return mp3dirpath + "/" + QString::number(index + 1) + ".mp3";
}

void productwav_thds(const SynthContext &ctx, int start_num, int end_num,
                     const QStringList &kx_list, const SynthVoice &voice,
                     const QString &mp3dirpath) {
    const ServiceCalls jd = jdCalls(ctx, voice);
    walkRun(
        ctx, start_num, end_num, kx_list, [&jd](int) { return jd; }, mp3dirpath);
}

void getbdmp3_thds(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
                   const SynthVoice &voice, const QString &mp3dirpath) {
    const ServiceCalls baidu = baiduCalls(ctx, voice);
    walkRun(
        ctx, start_num, end_num, kx_list, [&baidu](int) { return baidu; }, mp3dirpath);
}

void productwav_sp_thds(const SynthContext &ctx, int start_num, int end_num,
                        const QStringList &kx_list, const QList<SynthVoice> &voices,
                        const QString &mp3dirpath) {
    walkRun(
        ctx, start_num, end_num, kx_list,
        [&ctx, &voices](int i) { return callsFor(ctx, voices[i]); }, mp3dirpath);
}
