#include "tts/synthworkers.h"

#include "core/progressplan.h"
#include "core/workfolders.h"
#include "tts/baidurequest.h"
#include "tts/jdrequest.h"
#include "tts/servicetext.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace talvorin::tts {

namespace {

RequestHooks hooksOf(const SynthContext &ctx, Provider provider) {
    RequestHooks hooks;
    hooks.pace = ctx.paces ? &ctx.paces->of(provider) : nullptr;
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
    const core::RequestGate::Place ownPlace(ctx.jobGate, ctx.cancel);
    const core::RequestGate::Place place(ctx.gate, ctx.cancel);
    try {
        send();
    } catch (const core::JobFailure &failure) {
        if (failure.kind() != core::FailureKind::Cancelled && ctx.failedForGood)
            ctx.failedForGood->store(true);
        throw;
    }
}

// Sends one request (or serves it from the cache) and writes its audio to
// path; gives its cache key (empty without a cache).
using PieceRequest = std::function<QString(const QString &text, const QString &path)>;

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

// Sends the chunk's requests together, each request's audio into its own
// file, and hands the chunk on. A chunk with nothing to speak sends nothing.
void synthesiseChunk(const SynthContext &ctx, int index, const QList<ServiceRequest> &requests,
                     const QString &dir, const PieceRequest &request) {
    if (requests.isEmpty())
        return;
    SpokenChunk spoken;
    for (int k = 0; k < requests.size(); ++k)
        spoken << SpokenRequest{};
    runAtOnce(requests.size(), ctx.requestsAtOnce, [&](int k) {
        SpokenRequest &made = spoken[k];
        made.path = requestPath(dir, index, k);
        made.span = requests[k].span;
        made.spokenWeights = requests[k].spokenWeights;
        made.cacheKey = request(requests[k].text, made.path);
        made.audioHash = SpeechCache::hashOf(made.path);
        if (ctx.requestDone)
            ctx.requestDone(made.span.length);
    });
    if (ctx.chunkSpoken)
        ctx.chunkSpoken(index, spoken);
}

// How one service is spoken to: the requests a chunk takes there, what
// decides a request's audio (its cache key's parts), and one request sent and
// its audio written.
struct ServiceCalls {
    QList<ServiceRequest> (*requests)(const QString &text, int groupChars,
                                      const core::Pronunciations &pronunciations,
                                      const KnownRequest &known);
    std::function<QStringList(const QString &text)> keyParts;
    std::function<void(const QString &text, const QString &path)> send;
};

// Serves a request from the speech cache when it holds the same request,
// else sends it (and marks `sent`) and keeps what came back; gives its key.
QString fromCacheOrSent(const SynthContext &ctx, const ServiceCalls &service, const QString &text,
                        const QString &path, std::atomic<bool> *sent) {
    const QString key = ctx.cache ? SpeechCache::keyOf(service.keyParts(text)) : QString();
    if (ctx.cache && ctx.cache->fetch(key, path))
        return key;
    *sent = true;
    sendOrSkip(ctx, [&] { service.send(text, path); });
    if (ctx.cache)
        ctx.cache->store(key, path, CacheKind::Request);
    return key;
}

ServiceCalls jdCalls(const SynthContext &ctx, const SynthVoice &voice) {
    return {jdRequests,
            [&ctx, voice](const QString &text) {
                return QStringList{"jd", ctx.settings.jdTtsEndpoint, voice.speaker, voice.jdSpeed,
                                   text};
            },
            [&ctx, voice](const QString &text, const QString &path) {
                QByteArray audio;
                sendToService(hooksOf(ctx, Provider::Jd), "JD synthesis", [&](double secondsLeft) {
                    audio = requestJdAudio(ctx.settings, text, voice.jdSpeed, voice.speaker,
                                           ctx.cancel, static_cast<long>(secondsLeft));
                });
                core::savewav(audio, path);
            }};
}

ServiceCalls baiduCalls(const SynthContext &ctx, const SynthVoice &voice) {
    return {baiduRequests,
            [&ctx, voice](const QString &text) {
                return QStringList{"bd",
                                   ctx.settings.baiduTtsEndpoint,
                                   voice.speaker,
                                   QString::number(voice.baiduSpeed),
                                   QString::number(voice.baiduPitch),
                                   text};
            },
            [&ctx, voice](const QString &text, const QString &path) {
                if (auto failure =
                        getbdmp3_api_1(ctx.settings, path, text, voice.speaker, voice.baiduSpeed,
                                       voice.baiduPitch, hooksOf(ctx, Provider::Baidu)))
                    throw *failure;
            }};
}

ServiceCalls callsFor(const SynthContext &ctx, const SynthVoice &voice) {
    return voice.provider == Provider::Jd ? jdCalls(ctx, voice) : baiduCalls(ctx, voice);
}

// One chunk by the given service, grouped around what the cache knows; true
// when any of its requests went to the service. Its failure is noted for the
// job before it travels on (a request left unsent is not its own failure).
bool synthesiseOne(const SynthContext &ctx, int index, const QString &text,
                   const ServiceCalls &service, const QString &dir) {
    KnownRequest known;
    if (ctx.cache)
        known = [&ctx, &service](const QString &sent) {
            return ctx.cache->contains(SpeechCache::keyOf(service.keyParts(sent)));
        };
    std::atomic<bool> sentAny{false};
    try {
        synthesiseChunk(ctx, index,
                        service.requests(text, ctx.groupChars, ctx.pronunciations, known), dir,
                        [&ctx, &service, &sentAny](const QString &sent, const QString &path) {
                            return fromCacheOrSent(ctx, service, sent, path, &sentAny);
                        });
        return sentAny;
    } catch (const core::JobFailure &failure) {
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
    const double step = core::progressplan::kSynthesisSpan * (1.0 / kx_list.size());
    const int end = std::min(end_num, static_cast<int>(kx_list.size()));
    for (int i = start_num; i < end; ++i) {
        const bool sent = synthesiseOne(ctx, i, kx_list[i], serviceAt(i), mp3dirpath);
        if (sent && i + 1 < end)
            ctx.sleep(kChunkPauseSeconds);
        ctx.progress->stepProgress(step);
        if (ctx.chunkDone && core::hasSpeakableText(kx_list[i]))
            ctx.chunkDone();
    }
}

} // namespace

QString requestPath(const QString &mp3dirpath, int index, int request) {
    return mp3dirpath + "/" + QString::number(index + 1) + "." + QString::number(request + 1) +
           ".mp3";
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

} // namespace talvorin::tts
