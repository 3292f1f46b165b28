#include "synthworkers.h"

#include "baidurequest.h"
#include "jdrequest.h"
#include "progressplan.h"
#include "servicetext.h"
#include "workfolders.h"

#include <algorithm>

namespace {

// A Baidu chunk whose three attempts all failed: the worker goes on without it.
class AttemptsFailed : public JobFailure {
public:
    explicit AttemptsFailed(const JobFailure &last) : JobFailure(last) {}
};

using PieceRequest = std::function<void(const QString &text, const QString &path)>;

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

PieceRequest jdPiece(const SynthContext &ctx, const SynthVoice &voice) {
    return [&ctx, voice](const QString &text, const QString &path) {
        const RequestGate::Place place(ctx.gate, ctx.cancel);
        savewav(requestJdAudio(ctx.settings, text, voice.jdSpeed, voice.speaker, ctx.cancel), path);
    };
}

PieceRequest baiduPiece(const SynthContext &ctx, const SynthVoice &voice) {
    return [&ctx, voice](const QString &text, const QString &path) {
        const RequestGate::Place place(ctx.gate, ctx.cancel);
        if (auto failure = getbdmp3_api_1(ctx.settings, path, text, voice.speaker, voice.baiduSpeed,
                                          voice.baiduPitch, ctx.cancel))
            throw AttemptsFailed(*failure);
    };
}

// One chunk by its voice's service. Its failure is noted for the job before
// it travels on; a Baidu chunk whose attempts all failed ends here.
void synthesiseOne(const SynthContext &ctx, int index, const QString &text, const SynthVoice &voice,
                   const QString &path) {
    const bool jd = voice.provider == Provider::Jd;
    try {
        synthesiseChunk(ctx, jd ? jdRequestTexts(text) : baiduRequestTexts(text), path,
                        jd ? jdPiece(ctx, voice) : baiduPiece(ctx, voice));
    } catch (const JobFailure &failure) {
        if (ctx.failures)
            ctx.failures->record(index, failure);
        // Absorbed on purpose: a Baidu chunk whose attempts all failed is left
        // without a file, and the worker goes on with its next chunk.
        if (dynamic_cast<const AttemptsFailed *>(&failure))
            return;
        throw;
    }
}

// The walk every worker makes over its run, each chunk spoken by voiceAt(i).
// Every worker of one job steps by the same amount, taken from the whole list.
void walkRun(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
             const std::function<const SynthVoice &(int)> &voiceAt, const QString &mp3dirpath) {
    const double step = progressplan::kSynthesisSpan * (1.0 / kx_list.size());
    const int end = std::min(end_num, static_cast<int>(kx_list.size()));
    for (int i = start_num; i < end; ++i) {
        synthesiseOne(ctx, i, kx_list[i], voiceAt(i), chunkPath(mp3dirpath, i));
        ctx.sleep(kChunkPauseSeconds);
        ctx.progress->stepProgress(step);
        if (ctx.chunkDone)
            ctx.chunkDone();
    }
}

// A run spoken by one voice throughout.
void walkOneVoice(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
                  const SynthVoice &voice, const QString &mp3dirpath) {
    walkRun(
        ctx, start_num, end_num, kx_list, [&voice](int) -> const SynthVoice & { return voice; },
        mp3dirpath);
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

void productwav_thds(const SynthContext &ctx, int start_num, int end_num,
                     const QStringList &kx_list, const SynthVoice &voice,
                     const QString &mp3dirpath) {
    walkOneVoice(ctx, start_num, end_num, kx_list, voice, mp3dirpath);
}

void getbdmp3_thds(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
                   const SynthVoice &voice, const QString &mp3dirpath) {
    walkOneVoice(ctx, start_num, end_num, kx_list, voice, mp3dirpath);
}

void productwav_sp_thds(const SynthContext &ctx, int start_num, int end_num,
                        const QStringList &kx_list, const QList<SynthVoice> &voices,
                        const QString &mp3dirpath) {
    walkRun(
        ctx, start_num, end_num, kx_list,
        [&voices](int i) -> const SynthVoice & { return voices[i]; }, mp3dirpath);
}
