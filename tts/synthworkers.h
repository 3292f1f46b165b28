#pragma once

#include "jobfailure.h"
#include "progresschannel.h"
#include "requestgate.h"
#include "servicesettings.h"
#include "sleeper.h"
#include "voicecatalog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

class CancelFlag;

// Why each chunk of a job got no file, as its worker met it, so the job can
// tell the user more than "a chunk is missing".
class ChunkFailures {
public:
    void record(int index, const JobFailure &failure);
    std::optional<JobFailure> of(int index) const;

private:
    mutable std::mutex mutex_;
    std::map<int, JobFailure> byIndex_;
};

// Joins MP3 pieces, in order, into one MP3 file; throws JobFailure.
using PieceJoiner = std::function<void(const QStringList &pieces, const QString &output)>;

// What a synthesis worker reads besides its own arguments: the service
// settings, the progress channel, the sleep between chunks, the job's cancel
// flag, where to note failures and how to join the pieces of a chunk that was
// sent as several requests.
struct SynthContext {
    ServiceSettings settings;
    ProgressChannel *progress = nullptr;
    Sleeper sleep;
    const CancelFlag *cancel = nullptr;
    ChunkFailures *failures = nullptr;
    PieceJoiner joinPieces;
    // Shared by the saves of a batch so that their requests in flight stay
    // capped; none for a lone save.
    RequestGate *gate = nullptr;
    // Called after each chunk, from its worker's thread; may be empty.
    std::function<void()> chunkDone;
};

// Pause after every chunk that does not end its worker: it spaces one
// worker's requests to the services.
constexpr double kChunkPauseSeconds = 0.2;

// mp3dirpath/(index + 1).mp3
QString chunkPath(const QString &mp3dirpath, int index);

// The workers walk chunk indexes [start_num, min(end_num, kx_list.size())).
// A text over its service's limit goes out as several requests whose audio is
// joined into the chunk's one file. A JD, token or file failure ends a worker
// by throwing (its thread reports it); a Baidu chunk whose three attempts all
// failed is left without a file and the worker goes on.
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
