#include "jobs/speechassembly.h"

#include "core/jobfailure.h"
#include "core/progressplan.h"
#include "core/workfolders.h"
#include "media/mp3encoder.h"
#include "media/mp3join.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>

namespace talvorin::jobs {

namespace {

// Where a file is made before it is checked: beside its place, hidden, so
// that nothing looking for results takes it for one.
QString madeBeside(const QString &output) {
    const QFileInfo info(output);
    return info.path() + "/." + info.fileName() + ".part";
}

// Checking a minute of speech takes well under a second; only a longer one
// moves the bar.
const double kJoinStepsFromSeconds = 60;
// A whole that missed the target is made again at most this many times.
const int kMostCorrections = 2;
// How far under the ceiling a corrected ceiling aims.
const double kPeakMarginDb = 0.3;

} // namespace

SpeechAssembly::SpeechAssembly(const JobContext &ctx, const media::LoudnessTarget &target,
                               const QString &dir, bool keepPcm)
    : ctx_(ctx), dir_(dir), keepPcm_(keepPcm), wanted_(target), target_(target),
      queue_(core::coreCount()) {}

SpeechAssembly::~SpeechAssembly() = default;

void SpeechAssembly::add(int index, PieceSource source, bool last) {
    const Queued queued{std::move(source), last};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.insert(index, queued);
    }
    post(index, queued);
}

void SpeechAssembly::post(int index, const Queued &queued) {
    PieceRule rule;
    rule.target = target_;
    rule.last = queued.last;
    rule.keepPcm = keepPcm_;
    rule.cache = ctx_.speechCache;
    rule.pause = ctx_.media.sleep;
    queue_.post([this, index, source = queued.source, rule] {
        MadePiece piece =
            makePiece(source, rule, dir_ + "/piece-" + QString::number(index + 1) + ".frames");
        std::lock_guard<std::mutex> lock(mutex_);
        made_.insert(index, std::move(piece));
    });
}

QList<MadePiece> SpeechAssembly::pieces() {
    queue_.wait();
    std::lock_guard<std::mutex> lock(mutex_);
    return made_.values();
}

void SpeechAssembly::retarget(const media::LoudnessTarget &target) {
    queue_.wait();
    target_ = target;
    QMap<int, Queued> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        made_.clear();
        all = queued_;
    }
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        post(it.key(), it.value());
}

namespace {

// Where each piece lies in the joined speech, and the voice laid out so.
void layOut(const QList<MadePiece> &pieces, PublishedSpeech *published) {
    published->voice = media::VoiceTrack{};
    published->voice.rate = media::kSpeechRate;
    published->offsets.clear();
    published->lengths.clear();
    qint64 at = 0;
    for (int k = 0; k < pieces.size(); ++k) {
        const media::EncodedMp3 &encoded = pieces[k].mp3.encoded;
        // A piece's samples start where the frames before it end; the first
        // piece's delay, and the last one's padding, the decoder removes.
        const qint64 length = k + 1 < pieces.size() ? encoded.decodedSamples() : encoded.samples;
        published->offsets << at;
        published->lengths << length;
        if (!pieces[k].pcmPath.isEmpty())
            published->voice.pieces
                << media::VoiceTrack::Piece{pieces[k].pcmPath, at, encoded.samples};
        // The levels lie where the piece does; silence between pieces.
        QVector<float> &levels = published->voice.levels;
        const int window =
            static_cast<int>(std::llround(at / (media::kVoiceLevelSeconds * media::kSpeechRate)));
        levels.resize(std::min(levels.size(), window));
        while (levels.size() < window)
            levels << -200.0f;
        levels << pieces[k].levels;
        at += length;
    }
    published->voice.samples = at;
    published->pieces = pieces;
}

// The target that makes up for how far a whole missed it: its loudness moved
// by what was missing, its ceiling lowered by what encoding raised the peaks
// over it.
media::LoudnessTarget correctedTarget(const media::LoudnessTarget &aimed,
                                      const media::LoudnessTarget &wanted,
                                      const media::Loudness &measured) {
    media::LoudnessTarget corrected = aimed;
    corrected.lufs += wanted.lufs - measured.integrated;
    if (measured.truePeak > wanted.truePeakDb)
        corrected.truePeakDb -= measured.truePeak - wanted.truePeakDb + kPeakMarginDb;
    return corrected;
}

} // namespace

PublishedSpeech publishSpeech(const JobContext &ctx, SpeechAssembly &assembly,
                              const QString &output) {
    ctx.media.stage(core::JobStage::JoiningAudio);
    const QString made = madeBeside(output);
    const auto removeMade = std::shared_ptr<void>(nullptr, [made](void *) { QFile::remove(made); });
    // The bar moves on from where synthesis left it; only a check of a
    // minute or more keeps it still long enough to need steps.
    core::ProgressChannel &progress = *ctx.media.progress;
    const int from = static_cast<int>(std::ceil(progress.procValue())) + 1;
    int shown = from - 1;
    PublishedSpeech published;
    media::LoudnessTarget aimed = assembly.wanted();
    for (int round = 0;; ++round) {
        layOut(assembly.pieces(), &published);
        QList<media::Mp3Piece> mp3s;
        for (const MadePiece &piece : published.pieces)
            mp3s << piece.mp3;
        media::joinMp3Pieces(mp3s, media::lameTagTemplate(1, media::kSpeechRate), made);
        const double total = static_cast<double>(media::joinedSamples(mp3s));
        published.checked = media::checkMp3(ctx.media, made, [&](qint64 checked) {
            if (round > 0 || mp3s.size() < 2 || total < kJoinStepsFromSeconds * media::kSpeechRate)
                return;
            const int value = from + static_cast<int>((core::progressplan::kJoinEnd - from) *
                                                      std::min(1.0, checked / total));
            if (value > shown)
                progress.send(shown = value);
        });
        if (published.checked.samples != media::joinedSamples(mp3s))
            throw core::JobFailure(core::FailureKind::MediaFailed,
                                   "the joined speech does not play as long as its pieces");
        if (media::atTarget(published.checked.loudness, assembly.wanted()) ||
            published.checked.loudness.silent() || round == kMostCorrections) {
            media::requireTarget(published.checked, assembly.wanted(), output);
            break;
        }
        aimed = correctedTarget(aimed, assembly.wanted(), published.checked.loudness);
        assembly.retarget(aimed);
    }
    core::replaceFile(made, output);
    published.mp3 = output;
    return published;
}

core::SpeechTimeline publishedTimeline(const PublishedSpeech &speech,
                                       const QList<int> &textStarts) {
    core::SpeechTimeline timeline;
    for (int k = 0; k < speech.pieces.size(); ++k) {
        core::SpeechTimeline spans = speech.pieces[k].timeline;
        for (core::SpokenSpan &span : spans)
            span.from += textStarts.value(k);
        const double gap =
            static_cast<double>(speech.lengths[k] - speech.pieces[k].mp3.encoded.samples) /
            media::kSpeechRate;
        if (!spans.isEmpty())
            spans.last().seconds += gap;
        else if (!timeline.isEmpty())
            timeline.last().seconds += static_cast<double>(speech.lengths[k]) / media::kSpeechRate;
        timeline << spans;
    }
    return timeline;
}

media::CheckedSound publishChecked(const JobContext &ctx, const media::LoudnessTarget &target,
                                   const QString &made, const QString &output,
                                   const std::function<void(qint64)> &step) {
    const auto removeMade = std::shared_ptr<void>(nullptr, [made](void *) { QFile::remove(made); });
    const media::CheckedSound checked = media::checkMp3(ctx.media, made, step);
    media::requireTarget(checked, target, output);
    core::replaceFile(made, output);
    return checked;
}

} // namespace talvorin::jobs
