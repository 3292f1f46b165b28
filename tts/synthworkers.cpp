#include "synthworkers.h"

#include "baidurequest.h"
#include "jdrequest.h"
#include "servicetext.h"
#include "voicecatalog.h"
#include "workfolders.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

// A Baidu chunk whose three attempts all failed: the worker goes on without it.
class AttemptsFailed : public JobFailure {
public:
    explicit AttemptsFailed(const JobFailure &last) : JobFailure(last) {}
};

using PieceRequest = std::function<void(const QString &text, const QString &path)>;

// Every worker of one job steps by the same amount, taken from the whole list.
double increment(const QStringList &kx_list) {
    return 40 * (1.0 / kx_list.size());
}

int runEnd(int end_num, const QStringList &kx_list) {
    return std::min(end_num, static_cast<int>(kx_list.size()));
}

void finishChunk(const SynthContext &ctx, double step) {
    ctx.sleep(kChunkPauseSeconds);
    ctx.progress->stepProgress(step);
}

// Sends the chunk as one request, or as several whose audio is joined into
// the chunk's file; the pieces never outlive the chunk.
void synthesiseChunk(const SynthContext &ctx, const QStringList &requestTexts, const QString &path,
                     const PieceRequest &request) {
    if (requestTexts.size() == 1)
        return request(requestTexts.first(), path);
    const QString pieceDir = path + ".pieces";
    ensureFolder(pieceDir);
    struct RemovePieces {
        QString dir;
        ~RemovePieces() { removeImg(dir); }
    } removePieces{pieceDir};
    QStringList pieces;
    for (int k = 0; k < requestTexts.size(); ++k) {
        pieces << chunkPath(pieceDir, k);
        request(requestTexts[k], pieces.last());
    }
    ctx.joinPieces(pieces, path);
}

// Notes the chunk's failure for the job before it travels on.
template <typename Body> void noteFailure(const SynthContext &ctx, int index, Body &&body) {
    try {
        body();
    } catch (const JobFailure &failure) {
        if (ctx.failures)
            ctx.failures->record(index, failure);
        throw;
    }
}

PieceRequest jdPiece(const SynthContext &ctx, const QString &sp, const QString &speaker) {
    return [&ctx, sp, speaker](const QString &text, const QString &path) {
        savewav(requestJdAudio(ctx.settings, text, sp, speaker, ctx.cancel), path);
    };
}

PieceRequest baiduPiece(const SynthContext &ctx, const QString &speaker, int spd, int pit) {
    return [&ctx, speaker, spd, pit](const QString &text, const QString &path) {
        if (auto failure = getbdmp3_api_1(ctx.settings, path, text, speaker, spd, pit, ctx.cancel))
            throw AttemptsFailed(*failure);
    };
}

void baiduChunk(const SynthContext &ctx, int index, const QString &text, const QString &path,
                const PieceRequest &request) {
    try {
        noteFailure(ctx, index,
                    [&] { synthesiseChunk(ctx, baiduRequestTexts(text), path, request); });
    } catch (const AttemptsFailed &) {
        // Absorbed on purpose: a chunk whose attempts all failed is left
        // without a file, and the worker goes on with its next chunk.
    }
}

} // namespace

void ChunkFailures::record(int index, const JobFailure &failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    byIndex_.insert_or_assign(index, failure);
}

std::optional<JobFailure> ChunkFailures::of(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = byIndex_.find(index);
    if (found == byIndex_.end())
        return std::nullopt;
    return found->second;
}

QString chunkPath(const QString &mp3dirpath, int index) {
    return mp3dirpath + "/" + QString::number(index + 1) + ".mp3";
}

void savewav(const QByteArray &audio, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(audio) != audio.size())
        throw JobFailure(FailureKind::FileError, "cannot write " + path.toStdString());
}

std::optional<JobFailure> getbdmp3_api(const SynthContext &ctx, const QString &path,
                                       const QString &text, const QString &colory) {
    return getbdmp3_api_1(ctx.settings, path, text, colory, baiduSpeedValue(ctx.speedLabel),
                          baiduPitchValue(ctx.pitchLabel), ctx.cancel);
}

void productwav_thds(const SynthContext &ctx, int start_num, int end_num,
                     const QStringList &kx_list, const QString &colory, const QString &mp3dirpath) {
    const PieceRequest request = jdPiece(ctx, jdSpeedValue(ctx.speedLabel), colory);
    const double step = increment(kx_list);
    for (int i = start_num; i < runEnd(end_num, kx_list); ++i) {
        noteFailure(ctx, i, [&] {
            synthesiseChunk(ctx, jdRequestTexts(kx_list[i]), chunkPath(mp3dirpath, i), request);
        });
        finishChunk(ctx, step);
    }
}

void getbdmp3_thds(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
                   const QString &colory, const QString &mp3dirpath) {
    const PieceRequest request = [&ctx, &colory](const QString &text, const QString &path) {
        if (auto failure = getbdmp3_api(ctx, path, text, colory))
            throw AttemptsFailed(*failure);
    };
    const double step = increment(kx_list);
    for (int i = start_num; i < runEnd(end_num, kx_list); ++i) {
        baiduChunk(ctx, i, kx_list[i], chunkPath(mp3dirpath, i), request);
        finishChunk(ctx, step);
    }
}

void productwav_sp_thds(const SynthContext &ctx, int start_num, int end_num,
                        const QStringList &kx_list, const QStringList &colory_list,
                        const QStringList &spd_list, const QStringList &pit_list,
                        const QString &mp3dirpath) {
    const double step = increment(kx_list);
    for (int i = start_num; i < runEnd(end_num, kx_list); ++i) {
        const VoiceEntry entry = lookupVoice(colory_list[i]);
        const QString path = chunkPath(mp3dirpath, i);
        if (entry.provider == "jd") {
            const PieceRequest request = jdPiece(ctx, jdSpeedValue(spd_list[i]), entry.speaker);
            noteFailure(ctx, i,
                        [&] { synthesiseChunk(ctx, jdRequestTexts(kx_list[i]), path, request); });
        } else {
            baiduChunk(ctx, i, kx_list[i], path,
                       baiduPiece(ctx, entry.speaker, baiduSpeedValue(spd_list[i]),
                                  baiduPitchValue(pit_list[i])));
        }
        finishChunk(ctx, step);
    }
}
