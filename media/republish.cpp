/*
 * Decides whether an MP3 already meets the rate and loudness wanted, and otherwise remakes it in a
 * few passes over decoded samples on disk. The input is decoded and resampled into a raw float
 * file, which is then read once to measure it, again for each trial gain under the limiter, and a
 * last time to feed the encoder. Measuring and encoding share one routine that applies gain and
 * limiter, so what is measured is what gets encoded. Both work files are named after the output
 * and go when the job ends or throws.
 */
#include "media/republish.h"

#include "core/jobfailure.h"
#include "media/lentime.h"
#include "media/levelspeech.h"
#include "media/loudnessmeter.h"
#include "media/mp3encoder.h"
#include "media/mp3join.h"
#include "media/peaklimiter.h"
#include "media/resample.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvorin::media {

namespace {

// Counted in frames, not floats: a stereo block holds 16384 floats.
const size_t kBlock = 8192;
// What the limiter takes is given back until the loudness is this close, in
// so many rounds, up to so much.
const double kMakeUpPrecisionLu = 0.1;
const int kMakeUpRounds = 5;
// Counted from the gain that would do without a limiter, not from zero.
const double kMostMakeUpDb = 10;

using Sink = std::function<void(const float *interleaved, size_t frames)>;

// The raw samples, through the gain and, when given a ceiling, the limiter.
void levelled(const QString &raw, int channels, long rate, double gainDb,
              std::optional<double> ceilingDb, const Sink &sink, const core::Sleeper &pause) {
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        throw core::JobFailure(core::FailureKind::FileError, "cannot read " + raw.toStdString());
    // Decibels to an amplitude factor: 6 dB gives about 1.995.
    const float gain = static_cast<float>(std::pow(10, gainDb / 20));
    std::unique_ptr<PeakLimiter> limiter;
    if (ceilingDb)
        limiter = std::make_unique<PeakLimiter>(channels, rate, *ceilingDb);
    std::vector<float> block(kBlock * channels), held;
    for (;;) {
        const qint64 got = file.read(reinterpret_cast<char *>(block.data()),
                                     static_cast<qint64>(block.size() * sizeof(float)));
        // End of file and a failed read both give 0 frames, which ends the loop after one last
        // pass.
        const size_t frames = got > 0 ? static_cast<size_t>(got) / sizeof(float) / channels : 0;
        for (size_t i = 0; i < frames * channels; ++i)
            block[i] *= gain;
        if (!limiter) {
            sink(block.data(), frames);
        } else {
            held.clear();
            // The empty last block tells the limiter to give up what it still holds; returning
            // before this call would cut off the end of the sound.
            limiter->process(block.data(), frames, &held, frames == 0);
            sink(held.data(), held.size() / channels);
        }
        pause(0);
        if (frames == 0)
            return;
    }
}

Loudness measured(const QString &raw, int channels, long rate, double gainDb,
                  std::optional<double> ceilingDb, const core::Sleeper &pause) {
    // The last argument is true only without a ceiling: the caller reads the true peak from that
    // run alone, and just the integrated loudness from the limited ones.
    LoudnessMeter meter(channels, rate, !ceilingDb);
    levelled(
        raw, channels, rate, gainDb, ceilingDb,
        [&](const float *samples, size_t frames) { meter.add(samples, frames); }, pause);
    return meter.result();
}

} // namespace

bool publishable(const QString &mp3Path, const LoudnessTarget &target, const core::Sleeper &pause) {
    const Mp3Format format = mp3Format(mp3Path);
    const bool rateReadAlike = format.rate == (format.channels == 1 ? kSpeechRate : kMixRate);
    // The rate is tested first, so a file at the wrong rate is refused without being decoded.
    return rateReadAlike && atTarget(meterMp3(mp3Path, pause), target);
}

void republishMp3(const MediaContext &ctx, const QString &input, const LoudnessTarget &target,
                  const QString &output, double headroomDb, bool stereo) {
    const Mp3Format format = mp3Format(input);
    const int channels = format.channels == 1 && !stereo ? 1 : 2;
    const long rate = channels == 1 ? kSpeechRate : kMixRate;
    const QString raw = output + ".f32";
    const QString frames = output + ".frames";
    // A shared_ptr runs its deleter even for a null pointer, so the files are removed on return
    // and on a throw alike. Declared before the encoder, it is destroyed after it.
    const auto removeWork = std::shared_ptr<void>(nullptr, [raw, frames](void *) {
        QFile::remove(raw);
        QFile::remove(frames);
    });
    // Decoded once, at the published rate, onto disk: levelling reads it
    // more than once, and a long speech is never held whole.
    {
        // The enclosing block closes this file, writing out what it buffers, before the first
        // measurement opens it again.
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly))
            throw core::JobFailure(core::FailureKind::FileError,
                                   "cannot write " + raw.toStdString());
        Resampler resampler(channels, format.rate, rate);
        std::vector<float> block, resampled;
        const auto write = [&] {
            const qint64 bytes = static_cast<qint64>(resampled.size() * sizeof(float));
            if (file.write(reinterpret_cast<const char *>(resampled.data()), bytes) != bytes)
                throw core::JobFailure(core::FailureKind::FileError,
                                       "cannot write " + raw.toStdString());
            // The resampler appends, so samples left here would be written twice.
            resampled.clear();
        };
        decodeMp3(
            input,
            [&](const float *samples, size_t count, int given, long) {
                block.resize(count * channels);
                // A mono input made stereo has given = 1, so channel 1 also reads index 0 and both
                // sides get the same sample.
                for (size_t i = 0; i < count; ++i) {
                    for (int c = 0; c < channels; ++c)
                        block[i * channels + c] = samples[i * given + std::min(c, given - 1)];
                }
                resampler.process(block.data(), count, &resampled);
                write();
            },
            ctx.sleep);
        resampler.process(nullptr, 0, &resampled, true);
        write();
    }
    const Loudness before = measured(raw, channels, rate, 0, std::nullopt, ctx.sleep);
    double gainDb = gainToTarget(before, target);
    std::optional<double> ceiling;
    // With a ceiling of -1 dB, 1 dB of headroom and a peak of -6 dB, a gain of 5 dB reaches -1,
    // over the -2 allowed, so the limiter is needed.
    if (target.enabled && before.truePeak + gainDb > target.truePeakDb - headroomDb) {
        ceiling = target.truePeakDb - headroomDb;
        const double plain = gainDb;
        for (int round = 0; round < kMakeUpRounds; ++round) {
            // Each round reads the whole raw file again. A result above the target gives a
            // negative shortfall and also ends the loop.
            const double shortBy =
                target.lufs - measured(raw, channels, rate, gainDb, ceiling, ctx.sleep).integrated;
            if (shortBy <= kMakeUpPrecisionLu || gainDb >= plain + kMostMakeUpDb)
                break;
            // From a plain gain of 6 dB, a shortfall of 0.8 LU gives 6.8 dB, and no round goes
            // past 16 dB. The gain set in the last round is used without another measurement.
            gainDb = std::min(plain + kMostMakeUpDb, gainDb + shortBy);
        }
    }
    Mp3Encoder encoder(channels, rate, frames);
    levelled(
        raw, channels, rate, gainDb, ceiling,
        [&](const float *samples, size_t count) { encoder.encode(samples, count); }, ctx.sleep);
    joinMp3Pieces({{frames, encoder.finish()}}, lameTagTemplate(channels, rate), output);
}

} // namespace talvorin::media
