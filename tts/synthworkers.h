#pragma once

#include "core/jobfailure.h"
#include "core/progresschannel.h"
#include "core/pronunciations.h"
#include "core/requestgate.h"
#include "core/sleeper.h"
#include "tts/servicepace.h"
#include "tts/servicesettings.h"
#include "tts/servicetext.h"
#include "tts/speechcache.h"
#include "tts/voicecatalog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace talvorin::core {
class CancelFlag;
}

namespace talvorin::tts {

// What a job's workers note about each chunk as they meet it (why it got no
// audio), for the job to read afterwards.
template <typename Note> class ChunkNotes {
public:
    void record(int index, const Note &note) {
        std::lock_guard<std::mutex> lock(mutex_);
        byIndex_.insert_or_assign(index, note);
    }
    std::optional<Note> of(int index) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = byIndex_.find(index);
        if (found == byIndex_.end())
            return std::nullopt;
        return found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<int, Note> byIndex_;
};
// Why each chunk got no audio, so the job can tell more than "a chunk is missing".
using ChunkFailures = ChunkNotes<core::JobFailure>;

// One request's audio as the service sent it (or the speech cache kept it).
struct SpokenRequest {
    // Its MP3.
    QString path;
    // Where it lies in its chunk as written, and the spoken characters sent for
    // each written position when the dictionary changed them.
    TextSpan span;
    QList<double> spokenWeights;
    // The SHA-256 of its bytes.
    QString audioHash;
    // Its key in the speech cache; empty without one.
    QString cacheKey;
};
// A chunk's requests, in the order of its text.
using SpokenChunk = QList<SpokenRequest>;

// What a synthesis worker reads besides its own arguments: the service
// settings, the progress channel, the sleep between chunks, the job's cancel
// flag, where to note failures, how many requests to send at once and how to
// group sentences, and whom to hand each chunk's audio.
struct SynthContext {
    ServiceSettings settings;
    core::ProgressChannel *progress = nullptr;
    core::Sleeper sleep;
    const core::CancelFlag *cancel = nullptr;
    ChunkFailures *failures = nullptr;
    // Shared by the saves of a batch so that their requests in flight stay
    // capped; none for a lone save.
    core::RequestGate *gate = nullptr;
    // The services' paces, the front end's; none paces each request alone.
    ServicePaces *paces = nullptr;
    // Called after each chunk, from its worker's thread; may be empty.
    std::function<void()> chunkDone;
    // Called from a worker's thread as each request of the job is answered
    // (or served from the cache), with the characters of the text it covers;
    // may be empty.
    std::function<void(int characters)> requestDone;
    // Caps this job's own requests in flight; the requests of one chunk go
    // out together, up to this many.
    core::RequestGate *jobGate = nullptr;
    int requestsAtOnce = 1;
    // Sentences are grouped into requests of up to this many characters.
    int groupChars = 1;
    // Where a worker's diagnostic lines (an attempt that failed) go; may be empty.
    std::function<void(const std::string &line)> log;
    // Told when a request waits to be sent again (attempt 2, 3, …) and, with
    // 0, when such a request has been answered; may be empty.
    std::function<void(int attempt, core::FailureKind cause)> retrying;
    // Set once a request of the job has failed for good: no further request
    // is sent (none would be of use, and each is paid for).
    std::atomic<bool> *failedForGood = nullptr;
    // Where each request's MP3 is kept and looked for first; none for no cache.
    SpeechCache *cache = nullptr;
    // How the user wants words read: applied to every request's text.
    core::Pronunciations pronunciations;
    // Handed, from the worker's thread, every chunk whose requests are all in
    // (a chunk with nothing to speak sends none and is handed nothing).
    std::function<void(int index, const SpokenChunk &chunk)> chunkSpoken;
};

// Pause after every chunk that does not end its worker: it spaces one
// worker's requests to the services (none after a chunk that sent none, all
// of it served from the speech cache).
constexpr double kChunkPauseSeconds = 0.2;

// mp3dirpath/(index + 1).(request + 1).mp3: the audio of a chunk's request.
QString requestPath(const QString &mp3dirpath, int index, int request);

// The workers walk chunk indexes [start_num, min(end_num, kx_list.size())).
// A chunk goes out as requests of whole sentences, at once, each request's
// audio written to its own file (requestPath) or served from the speech cache;
// the chunk is then handed to chunkSpoken. Each request goes at its service's
// pace and is sent again after a transient failure (ServicePace,
// sendWithRetries); a request that fails for good ends its worker by throwing
// (its thread reports it), and no request of the job is sent after it. Each
// worker speaks through its own service: kx_list holds the chunk texts,
// mp3dirpath the folder of the request files.
// productwav_thds speaks every chunk with one JD voice.
void productwav_thds(const SynthContext &ctx, int start_num, int end_num,
                     const QStringList &kx_list, const SynthVoice &voice,
                     const QString &mp3dirpath);
// getbdmp3_thds speaks every chunk with one Baidu voice.
void getbdmp3_thds(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
                   const SynthVoice &voice, const QString &mp3dirpath);
// The segment worker: every row brings its own voice, speed and pitch.
void productwav_sp_thds(const SynthContext &ctx, int start_num, int end_num,
                        const QStringList &kx_list, const QList<SynthVoice> &voices,
                        const QString &mp3dirpath);

} // namespace talvorin::tts
