#include "publishcheck.h"

#include "ffmpegpcm.h"
#include "jobfailure.h"
#include "lentime.h"
#include "loudnessmeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// AAC changes every sample a little; a sound misread, or a burst, changes
// some by far more.
const double kAacFollows = 0.25;
// AAC's last frame may end a little short of the speech or after it.
const qint64 kAacLengthSlack = 2048;

// How one decoding is held against the other.
struct Comparison {
    double tolerance;
    // Samples ffmpeg may give fewer or more than libmpg123.
    qint64 lengthSlack;
    // Which decoding is measured: ffmpeg's (a video's own sound), or
    // libmpg123's (an MP3, where the two agree).
    bool measureFfmpeg;
};

[[noreturn]] void fail(const QString &what, const std::string &detail) {
    throw JobFailure::naming(FailureKind::SoundCheckFailed, what, detail);
}

// Decodes `reference` with libmpg123 and reads ffmpeg's decoding of the same
// length beside it, block by block; returns libmpg123's measurement.
CheckedSound compareDecodings(const MediaContext &ctx, const QString &reference,
                              const QStringList &ffmpegInput, const Comparison &rule,
                              const QString &path,
                              const std::function<void(qint64)> &progress = {}) {
    const Mp3Format format = mp3Format(reference);
    FfmpegPcm ffmpeg(ctx, ffmpegInput, format.channels, format.rate);
    LoudnessMeter meter(format.channels, format.rate, true);
    CheckedSound checked;
    checked.rate = format.rate;
    checked.channels = format.channels;
    std::vector<float> theirs;
    double worst = 0;
    qint64 worstAt = 0;
    qint64 missing = 0;
    decodeMp3(
        reference,
        [&](const float *samples, size_t frames, int channels, long rate) {
            if (channels != format.channels || rate != format.rate)
                fail("格式改变", path.toStdString() + " changes its format midway");
            theirs.resize(frames * channels);
            const size_t got = ffmpeg.read(theirs.data(), frames);
            for (size_t i = 0; i < got * channels; ++i) {
                const double apart = std::abs(static_cast<double>(samples[i]) - theirs[i]);
                if (apart > worst) {
                    worst = apart;
                    worstAt = checked.samples + static_cast<qint64>(i / channels);
                }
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
        fail("解码长度不一致", path.toStdString() + ": ffmpeg decodes " +
                                   std::to_string(checked.samples - missing + over) +
                                   " samples, libmpg123 " + std::to_string(checked.samples));
    if (worst > rule.tolerance)
        fail("两种解码结果不一致",
             path.toStdString() + ": ffmpeg and libmpg123 differ by " + std::to_string(worst) +
                 " at " + std::to_string(static_cast<double>(worstAt) / format.rate) + " s");
    checked.loudness = meter.result();
    return checked;
}

} // namespace

void requireTarget(const CheckedSound &checked, const LoudnessTarget &target, const QString &path) {
    const Loudness &measured = checked.loudness;
    if (!target.enabled || measured.silent())
        return;
    if (std::abs(measured.integrated - target.lufs) > kLoudnessToleranceLu)
        fail("响度偏离目标", path.toStdString() + " measures " +
                                 std::to_string(measured.integrated) + " LUFS against " +
                                 std::to_string(target.lufs));
    if (measured.truePeak > target.truePeakDb)
        fail("峰值超过上限", path.toStdString() + " peaks at " + std::to_string(measured.truePeak) +
                                 " dBTP against " + std::to_string(target.truePeakDb));
}

CheckedSound checkMp3(const MediaContext &ctx, const QString &path,
                      const std::function<void(qint64)> &progress) {
    return compareDecodings(ctx, path, {"-i", path}, {kDecodersAgree, 0, false}, path, progress);
}

CheckedSound checkVideoSound(const MediaContext &ctx, const QString &videoPath,
                             const QString &speechPath, const LoudnessTarget &target) {
    CheckedSound checked = compareDecodings(ctx, speechPath, {"-i", videoPath},
                                            {kAacFollows, kAacLengthSlack, true}, videoPath);
    requireTarget(checked, target, videoPath);
    return checked;
}
