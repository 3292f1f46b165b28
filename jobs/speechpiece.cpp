#include "jobs/speechpiece.h"

#include "core/jobfailure.h"
#include "core/textrules.h"
#include "media/breaktimes.h"
#include "media/lentime.h"
#include "media/levelspeech.h"
#include "media/loudnessmeter.h"
#include "media/mp3encoder.h"
#include "media/resample.h"
#include "media/speechactivity.h"
#include "media/voicetrack.h"
#include "tts/speechcache.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace talvorin::jobs {

namespace {

// Under this (-60 dB full scale) a sample is quiet.
const float kQuiet = 0.001f;
// Samples in an MPEG-2 layer III frame, the speech rate's.
const size_t kFrameSamples = 576;
// What encoding names a piece in the cache: change it when pieces are made
// otherwise.
const QString kPieceFormat = QStringLiteral("piece/22050/lame-v2/2");
// A piece whose encoding still peaks over the ceiling is limited again at
// most this many times, each time under the last by what it went over and
// this much more.
const int kMostPieceCorrections = 2;
const double kPieceMarginDb = 0.2;

// In the joined file a piece takes whole frames: the encoder's delay (a
// frame), its samples and its padding (a frame at least), up to the next
// piece. A piece of speech before another is given the frames that come
// nearest to what it lasted, so that the speech after it starts about where
// the requests' audio put it (within half a frame either way, which does not
// add up from piece to piece); a pause, the frames that last at least as long
// as asked. The last piece's delay and padding the decoder removes.
qint64 samplesToEncode(qint64 lasting, bool last, bool pause) {
    if (last)
        return lasting;
    const double frames = static_cast<double>(lasting) / kFrameSamples;
    const qint64 whole = pause ? static_cast<qint64>(std::ceil(frames)) : std::llround(frames);
    return (std::max<qint64>(2, whole) - 2) * static_cast<qint64>(kFrameSamples);
}

// The requests decoded, at the speech rate, one after another, and their
// spans cut at their breaks where they fall in their own audio.
std::vector<float> decodedRequests(const PieceSource &source, const PieceRule &rule,
                                   core::SpeechTimeline *timeline) {
    std::vector<float> pcm;
    for (const tts::SpokenRequest &request : source.requests) {
        media::MonoSound sound;
        try {
            sound = media::decodeMp3Mono(request.path, rule.pause);
        } catch (const core::JobFailure &failure) {
            if (failure.kind() == core::FailureKind::MediaFailed && rule.cache &&
                !request.cacheKey.isEmpty())
                rule.cache->remove(request.cacheKey);
            throw;
        }
        const std::vector<float> audio =
            media::resampled(std::move(sound.samples), sound.rate, media::kSpeechRate);
        const core::SpokenSpan span{request.span.from, request.span.length,
                                    static_cast<double>(audio.size()) / media::kSpeechRate,
                                    request.spokenWeights};
        const QList<int> breaks =
            core::speechBreaks(source.text, span.from, span.from + span.length);
        if (breaks.isEmpty()) {
            *timeline << span;
        } else {
            const double window = 0.01;
            *timeline << core::cutSpan(
                span, breaks,
                media::breakTimes(
                    media::windowLevelsOf(audio.data(), audio.size(), media::kSpeechRate, window),
                    window, core::spokenShares(span, source.text, breaks)));
        }
        pcm.insert(pcm.end(), audio.begin(), audio.end());
        rule.pause(0);
    }
    return pcm;
}

// Makes the piece as long as it should be encoded (samplesToEncode): by
// what is quiet at its end, which becomes digital silence (with the
// encoder's frame of padding after it, a decoder's state holds next to
// nothing at the seam, and the next piece, encoded from silence, decodes
// after it as it does alone); silence is added where it must grow, or where
// it has too little quiet to give.
void shapeEnd(std::vector<float> *pcm, bool last) {
    size_t quiet = 0;
    while (quiet < pcm->size() && std::abs((*pcm)[pcm->size() - 1 - quiet]) < kQuiet)
        ++quiet;
    std::fill(pcm->end() - static_cast<long>(quiet), pcm->end(), 0.0f);
    const qint64 size = static_cast<qint64>(pcm->size());
    const qint64 wanted =
        std::max(samplesToEncode(size, last, false), size - static_cast<qint64>(quiet));
    pcm->resize(static_cast<size_t>(wanted), 0.0f);
}

QString pieceKey(const PieceSource &source, const PieceRule &rule) {
    QStringList parts{kPieceFormat,
                      rule.target.enabled
                          ? QString("%1/%2").arg(rule.target.lufs).arg(rule.target.truePeakDb)
                          : QString("off"),
                      rule.last ? "last" : "before another", source.text};
    for (const tts::SpokenRequest &request : source.requests) {
        QStringList weights;
        for (const double w : request.spokenWeights)
            weights << QString::number(w);
        parts << QString::number(request.span.from) << QString::number(request.span.length)
              << weights.join(',') << request.audioHash;
    }
    return tts::SpeechCache::keyOf(parts);
}

QJsonObject noteOf(const MadePiece &piece) {
    const media::EncodedMp3 &e = piece.mp3.encoded;
    QJsonArray spans;
    for (const core::SpokenSpan &span : piece.timeline) {
        QJsonArray weights;
        for (const double w : span.spokenWeights)
            weights << w;
        spans << QJsonArray{span.from, span.length, span.seconds, weights};
    }
    return {{"frames", e.frames},     {"samplesPerFrame", e.samplesPerFrame},
            {"delay", e.delay},       {"padding", e.padding},
            {"samples", e.samples},   {"bytes", e.bytes},
            {"channels", e.channels}, {"rate", static_cast<double>(e.rate)},
            {"timeline", spans}};
}

MadePiece pieceOf(const QJsonObject &note, const QString &framesPath) {
    MadePiece piece;
    media::EncodedMp3 &e = piece.mp3.encoded;
    piece.mp3.path = framesPath;
    e.frames = note.value("frames").toVariant().toLongLong();
    e.samplesPerFrame = note.value("samplesPerFrame").toInt();
    e.delay = note.value("delay").toInt();
    e.padding = note.value("padding").toInt();
    e.samples = note.value("samples").toVariant().toLongLong();
    e.bytes = note.value("bytes").toVariant().toLongLong();
    e.channels = note.value("channels").toInt();
    e.rate = static_cast<long>(note.value("rate").toDouble());
    for (const QJsonValue &value : note.value("timeline").toArray()) {
        const QJsonArray span = value.toArray();
        core::SpokenSpan made{span[0].toInt(), span[1].toInt(), span[2].toDouble(), {}};
        for (const QJsonValue &w : span[3].toArray())
            made.spokenWeights << w.toDouble();
        piece.timeline << made;
    }
    return piece;
}

// The piece's timeline made to take its samples exactly (the tail's silence
// and rounding go to its last span).
void fitTimeline(core::SpeechTimeline *timeline, qint64 samples) {
    if (timeline->isEmpty())
        return;
    double seconds = 0;
    for (const core::SpokenSpan &span : *timeline)
        seconds += span.seconds;
    timeline->last().seconds += static_cast<double>(samples) / media::kSpeechRate - seconds;
}

// Encoded a second at a time, so that a stopped job's pause ends it between
// two of them.
media::EncodedMp3 encode(const std::vector<float> &pcm, const QString &framesPath,
                         const core::Sleeper &pause) {
    media::Mp3Encoder encoder(1, media::kSpeechRate, framesPath);
    const size_t second = static_cast<size_t>(media::kSpeechRate);
    for (size_t at = 0; at < pcm.size(); at += second) {
        encoder.encode(pcm.data() + at, std::min(second, pcm.size() - at));
        pause(0);
    }
    return encoder.finish();
}

// Encodes the levelled piece so that its decoding peaks under the target's
// ceiling: encoding lifts some peaks by more than the headroom levelling
// leaves (by what it cuts above its lowpass), and a piece corrected here
// spares the whole speech a correction of every piece, on this save and on
// every save that reuses it.
media::EncodedMp3 encodeUnderCeiling(std::vector<float> *pcm, const PieceRule &rule,
                                     const QString &framesPath) {
    media::EncodedMp3 encoded = encode(*pcm, framesPath, rule.pause);
    media::LoudnessTarget lowered = rule.target;
    for (int round = 0; rule.target.enabled && round < kMostPieceCorrections; ++round) {
        const double over =
            media::mp3TruePeakDb(framesPath, rule.pause) - rule.target.truePeakDb + kPieceMarginDb;
        if (over <= 0)
            break;
        lowered.truePeakDb -= over;
        media::levelSpeech(pcm, media::kSpeechRate, lowered, rule.pause);
        encoded = encode(*pcm, framesPath, rule.pause);
    }
    return encoded;
}

MadePiece makePause(const PieceSource &source, const PieceRule &rule, const QString &framesPath) {
    MadePiece piece;
    const std::vector<float> silence(
        static_cast<size_t>(samplesToEncode(std::llround(source.pauseSeconds * media::kSpeechRate),
                                            rule.last, true)),
        0.0f);
    piece.mp3 = {framesPath, encode(silence, framesPath, rule.pause)};
    return piece;
}

} // namespace

MadePiece makePiece(const PieceSource &source, const PieceRule &rule, const QString &framesPath) {
    if (source.requests.isEmpty())
        return makePause(source, rule, framesPath);
    const QString key = rule.cache ? pieceKey(source, rule) : QString();
    if (!rule.keepPcm && rule.cache) {
        if (const auto note = rule.cache->fetch(key, framesPath)) {
            MadePiece kept = pieceOf(*note, framesPath);
            if (kept.mp3.encoded.frames > 0 && !kept.timeline.isEmpty())
                return kept;
            rule.cache->remove(key);
        }
    }
    MadePiece piece;
    std::vector<float> pcm = decodedRequests(source, rule, &piece.timeline);
    shapeEnd(&pcm, rule.last);
    fitTimeline(&piece.timeline, static_cast<qint64>(pcm.size()));
    media::levelSpeech(&pcm, media::kSpeechRate, rule.target, rule.pause);
    bool kept = false;
    if (rule.keepPcm && rule.cache) {
        if (const auto note = rule.cache->fetch(key, framesPath)) {
            const MadePiece cached = pieceOf(*note, framesPath);
            kept = cached.mp3.encoded.frames > 0;
            if (kept)
                piece.mp3 = cached.mp3;
        }
    }
    if (!kept) {
        piece.mp3 = {framesPath, encodeUnderCeiling(&pcm, rule, framesPath)};
        if (rule.cache)
            rule.cache->store(key, framesPath, tts::CacheKind::Derived, noteOf(piece));
    }
    if (rule.keepPcm) {
        piece.pcmPath = framesPath + ".f32";
        media::writePcm(piece.pcmPath, pcm);
        piece.levels = media::windowLevelsOf(pcm.data(), pcm.size(), media::kSpeechRate,
                                             media::kVoiceLevelSeconds);
    }
    return piece;
}

} // namespace talvorin::jobs
