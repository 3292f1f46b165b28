#pragma once

#include "jobfailure.h"
#include "progresschannel.h"
#include "servicesettings.h"
#include "sleeper.h"

#include <QByteArray>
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
// settings, the running job's speed and pitch labels, the progress channel,
// the sleep between chunks, the job's cancel flag, where to note failures and
// how to join the pieces of a chunk that was sent as several requests.
struct SynthContext {
    ServiceSettings settings;
    QString speedLabel;
    QString pitchLabel;
    ProgressChannel *progress = nullptr;
    Sleeper sleep;
    const CancelFlag *cancel = nullptr;
    ChunkFailures *failures = nullptr;
    PieceJoiner joinPieces;
};

// Pause after every chunk that does not end its worker.
constexpr double kChunkPauseSeconds = 0.2;

// mp3dirpath/(index + 1).mp3
QString chunkPath(const QString &mp3dirpath, int index);
// savewav writes MP3: creates or empties the file and writes the bytes; throws
// when it cannot.
void savewav(const QByteArray &audio, const QString &path);

// One Baidu chunk with the running job's speed and pitch; the last attempt's
// failure when all three failed.
[[nodiscard]] std::optional<JobFailure> getbdmp3_api(const SynthContext &ctx, const QString &path,
                                                     const QString &text, const QString &colory);

// The workers walk chunk indexes [start_num, min(end_num, kx_list.size())),
// colory being the speaker. A text over its service's limit goes out as
// several requests whose audio is joined into the chunk's one file. A JD,
// token or file failure ends a worker by throwing; its thread reports it.
void productwav_thds(const SynthContext &ctx, int start_num, int end_num,
                     const QStringList &kx_list, const QString &colory, const QString &mp3dirpath);
void getbdmp3_thds(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
                   const QString &colory, const QString &mp3dirpath);
// The segment worker: every row brings its own voice, speed and pitch labels.
void productwav_sp_thds(const SynthContext &ctx, int start_num, int end_num,
                        const QStringList &kx_list, const QStringList &colory_list,
                        const QStringList &spd_list, const QStringList &pit_list,
                        const QString &mp3dirpath);
