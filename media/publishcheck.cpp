#include "media/publishcheck.h"

#include "core/jobfailure.h"
#include "media/ffmpegpcm.h"
#include "media/lentime.h"
#include "media/loudnessmeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvorin::media {

namespace {

// AAC changes every sample a little, a loud onset's by a good deal, and
// where it gives a band as noise of the same energy (noise substitution)
// by as much as the sound itself: sample by sample it cannot be told from a
// fault. What it keeps is the level, stretch by stretch; a burst, a gap, a
// misread band or a shifted sound changes that. So a video's sound is held
// against the speech window by window (1024 samples, one AAC frame): its
// level within 3 dB of the speech's. Both are counted from a floor: about
// -50 dBFS, and 20 dB under the loudest of the window and its neighbours,
// where AAC spreads some of a loud stretch's noise into the quiet one
// beside it.
const int kAacWindow = 1024;
const double kAacLevelDb = 3;
const double kAacLevelFloor = 0.003;
const double kAacNeighbourFloor = 0.1;
// AAC's last frame may end a little short of the speech or after it.
const qint64 kAacLengthSlack = 2048;

// How one decoding is held against the other.
struct Comparison {
    // The most any sample may differ (an MP3: both decode one bitstream).
    double sampleTolerance;
    // Window by window instead (0: not): the samples in a window, and how
    // far (dB) the levels of the two may be apart.
    int window;
    double levelDb;
    // Samples ffmpeg may give fewer or more than libmpg123.
    qint64 lengthSlack;
    // Which decoding is measured: ffmpeg's (a video's own sound), or
    // libmpg123's (an MP3, where the two agree).
    bool measureFfmpeg;
};

[[noreturn]] void fail(const char *what, const std::string &detail) {
    throw core::JobFailure::naming(core::FailureKind::SoundCheckFailed, QString::fromLatin1(what),
                                   detail);
}

// The levels (RMS) of two decodings window by window, and where they are
// the furthest apart.
class WindowedLevels {
public:
    WindowedLevels(int channels, const Comparison &rule) : size_(rule.window * channels) {}

    void add(float reference, float other) {
        if (size_ == 0)
            return;
        reference_ += static_cast<double>(reference) * reference;
        other_ += static_cast<double>(other) * other;
        if (++count_ == size_)
            close();
    }
    // Ends the last, partial window; gives the window the furthest apart
    // (its index, its difference in dB).
    std::pair<qint64, double> furthestApart() {
        if (count_ > 0)
            close();
        std::pair<qint64, double> furthest{0, 0};
        for (size_t k = 0; k < references_.size(); ++k) {
            double loudest = references_[k];
            if (k > 0)
                loudest = std::max(loudest, references_[k - 1]);
            if (k + 1 < references_.size())
                loudest = std::max(loudest, references_[k + 1]);
            const double floor = kAacLevelFloor + kAacNeighbourFloor * loudest;
            const double apart = 20 * std::log10((others_[k] + floor) / (references_[k] + floor));
            if (std::abs(apart) > std::abs(furthest.second))
                furthest = {static_cast<qint64>(k), apart};
        }
        return furthest;
    }

private:
    void close() {
        references_.push_back(std::sqrt(reference_ / count_));
        others_.push_back(std::sqrt(other_ / count_));
        reference_ = other_ = 0;
        count_ = 0;
    }

    int size_;
    double reference_ = 0;
    double other_ = 0;
    int count_ = 0;
    std::vector<double> references_;
    std::vector<double> others_;
};

// Decodes `reference` with libmpg123 and reads ffmpeg's decoding of the same
// length beside it, block by block; returns libmpg123's measurement.
CheckedSound compareDecodings(const MediaContext &ctx, const QString &reference,
                              const QString &ffmpegInput, const Comparison &rule,
                              const QString &path,
                              const std::function<void(qint64)> &progress = {}) {
    const Mp3Format format = mp3Format(reference);
    FfmpegPcm ffmpeg(ctx, {ffmpegInput}, format.channels, format.rate);
    LoudnessMeter meter(format.channels, format.rate, true);
    CheckedSound checked;
    checked.rate = format.rate;
    checked.channels = format.channels;
    std::vector<float> theirs;
    WindowedLevels windows(format.channels, rule);
    double worst = 0;
    qint64 worstAt = 0;
    qint64 missing = 0;
    decodeMp3(
        reference,
        [&](const float *samples, size_t frames, int channels, long rate) {
            if (channels != format.channels || rate != format.rate)
                fail(core::soundcheck::kFormatChanged,
                     path.toStdString() + " changes its format midway");
            theirs.resize(frames * channels);
            const size_t got = ffmpeg.read(theirs.data(), frames);
            for (size_t i = 0; i < got * channels; ++i) {
                const qint64 frame = checked.samples + static_cast<qint64>(i / channels);
                const double apart = std::abs(static_cast<double>(samples[i]) - theirs[i]);
                if (apart > worst) {
                    worst = apart;
                    worstAt = frame;
                }
                windows.add(samples[i], theirs[i]);
            }
            meter.add(rule.measureFfmpeg ? theirs.data() : samples,
                      rule.measureFfmpeg ? got : frames);
            checked.samples += static_cast<qint64>(frames);
            missing += static_cast<qint64>(frames - got);
            if (progress)
                progress(checked.samples);
        },
        ctx.sleep);
    qint64 over = 0;
    std::vector<float> extra(4096 * static_cast<size_t>(format.channels));
    for (size_t got; (got = ffmpeg.read(extra.data(), 4096)) > 0 && over <= rule.lengthSlack;) {
        if (rule.measureFfmpeg)
            meter.add(extra.data(), got);
        over += static_cast<qint64>(got);
    }
    if (missing > rule.lengthSlack || over > rule.lengthSlack)
        fail(core::soundcheck::kLengthsDiffer,
             path.toStdString() + ": ffmpeg decodes " +
                 std::to_string(checked.samples - missing + over) + " samples, libmpg123 " +
                 std::to_string(checked.samples));
    const auto [window, levelsApart] = windows.furthestApart();
    const auto at = [&format](qint64 frame) {
        return std::to_string(static_cast<double>(frame) / format.rate) + " s";
    };
    if (worst > rule.sampleTolerance)
        fail(core::soundcheck::kDecodingsDiffer, path.toStdString() +
                                                     ": ffmpeg and libmpg123 differ by " +
                                                     std::to_string(worst) + " at " + at(worstAt));
    if (std::abs(levelsApart) > rule.levelDb)
        fail(core::soundcheck::kDecodingsDiffer,
             path.toStdString() + ": ffmpeg's decoding is " + std::to_string(levelsApart) +
                 " dB off libmpg123's at " + at(window * rule.window));
    checked.loudness = meter.result();
    return checked;
}

} // namespace

void requireTarget(const CheckedSound &checked, const LoudnessTarget &target, const QString &path) {
    const Loudness &measured = checked.loudness;
    if (!target.enabled || measured.silent())
        return;
    if (std::abs(measured.integrated - target.lufs) > kLoudnessToleranceLu)
        fail(core::soundcheck::kLoudnessOff, path.toStdString() + " measures " +
                                                 std::to_string(measured.integrated) +
                                                 " LUFS against " + std::to_string(target.lufs));
    if (measured.truePeak > target.truePeakDb)
        fail(core::soundcheck::kPeakOver, path.toStdString() + " peaks at " +
                                              std::to_string(measured.truePeak) + " dBTP against " +
                                              std::to_string(target.truePeakDb));
}

CheckedSound checkMp3(const MediaContext &ctx, const QString &path,
                      const std::function<void(qint64)> &progress) {
    return compareDecodings(ctx, path, path, {kDecodersAgree, 0, 0, 0, false}, path, progress);
}

CheckedSound checkVideoSound(const MediaContext &ctx, const QString &videoPath,
                             const QString &speechPath) {
    return compareDecodings(ctx, speechPath, videoPath,
                            {HUGE_VAL, kAacWindow, kAacLevelDb, kAacLengthSlack, true}, videoPath);
}

} // namespace talvorin::media
