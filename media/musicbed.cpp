#include "media/musicbed.h"

#include "core/jobfailure.h"
#include "media/ffmpegpcm.h"
#include "media/levelspeech.h"
#include "media/loudnessmeter.h"
#include "media/mp3encoder.h"
#include "media/mp3join.h"
#include "media/peaklimiter.h"
#include "media/resample.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace talvorin::media {

namespace {

const double kMostBelowVoiceDb = 40;
// Ducking: the music is down when a word starts, comes back up in pauses of
// this length, and follows the voice as smoothly as an editor's fader.
const double kDuckPauseSeconds = 0.6;
const double kDuckAttackSeconds = 0.1;
const double kDuckReleaseSeconds = 0.5;
// Music beyond its first ten minutes is measured as the first ten.
const double kMusicMeasuredSeconds = 600;
const size_t kBlock = 8192;
// A mono sound in both channels of a stereo one measures this much louder.
const double kBothChannelsDb = 3.0103;

double dbToLinear(double db) {
    return std::pow(10, db / 20);
}

// The music as FFmpeg decodes it, stereo at the mix's rate; a failure to
// read it is the music's.
class Music {
public:
    Music(const MediaContext &ctx, PcmSource source) : pcm_(ctx, std::move(source), 2, kMixRate) {}
    size_t read(float *stereo, size_t frames) {
        try {
            return pcm_.read(stereo, frames);
        } catch (const core::JobFailure &e) {
            if (e.kind() != core::FailureKind::MediaFailed)
                throw;
            throw core::JobFailure(core::FailureKind::MusicUnreadable,
                                   std::string("ffmpeg could not read the music: ") + e.what());
        }
    }

private:
    FfmpegPcm pcm_;
};

Loudness measureMusic(const MediaContext &ctx, const QString &music) {
    if (!QFile::exists(music))
        throw core::JobFailure(core::FailureKind::MusicUnreadable, "the music file does not exist");
    Music decoded(ctx, {music, false, kMusicMeasuredSeconds});
    LoudnessMeter meter(2, kMixRate, false);
    std::vector<float> block(kBlock * 2);
    qint64 frames = 0;
    for (size_t got; (got = decoded.read(block.data(), kBlock)) > 0;
         frames += static_cast<qint64>(got))
        meter.add(block.data(), got);
    if (frames == 0)
        throw core::JobFailure(core::FailureKind::MusicUnreadable, "the music holds no sound");
    return meter.result();
}

Loudness measureVoice(const VoiceTrack &voice) {
    LoudnessMeter meter(1, voice.rate, false);
    VoiceTrack::Reader reader(voice);
    std::vector<float> block(kBlock);
    for (size_t got; (got = reader.read(block.data(), kBlock)) > 0;)
        meter.add(block.data(), got);
    return meter.result();
}

// One pass over voice and music: the mix at mixGainDb, block by block, to `take`.
template <typename Take>
void mixPass(const MediaContext &ctx, const VoiceTrack &voice, const QString &music, MusicGain gain,
             double mixGainDb, Take take) {
    VoiceTrack::Reader reader(voice);
    Resampler up(1, voice.rate, kMixRate);
    Music bed(ctx, {music, true, 0});
    const qint64 total = voice.samples * kMixRate / voice.rate;
    const float mixGain = static_cast<float>(dbToLinear(mixGainDb));
    std::vector<float> in(kBlock), pending, bedBlock, mixed;
    size_t used = 0;
    qint64 made = 0;
    bool finished = false;
    while (made < total) {
        while (pending.size() - used < kBlock && !finished) {
            const size_t got = reader.read(in.data(), kBlock);
            finished = got == 0;
            up.process(in.data(), got, &pending, finished);
        }
        // The resampler's last samples may end a little short of the length.
        const size_t frames = static_cast<size_t>(std::min<qint64>(kBlock, total - made));
        std::vector<float> speech(frames, 0.0f);
        const size_t have = std::min(frames, pending.size() - used);
        std::copy(pending.begin() + static_cast<long>(used),
                  pending.begin() + static_cast<long>(used + have), speech.begin());
        used += have;
        if (used > (1 << 16)) {
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
            used = 0;
        }
        bedBlock.resize(frames * 2);
        for (size_t filled = 0; filled < frames;) {
            const size_t got = bed.read(bedBlock.data() + filled * 2, frames - filled);
            if (got == 0)
                throw core::JobFailure(core::FailureKind::MusicUnreadable,
                                       "the music holds no sound");
            filled += got;
        }
        mixed.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            const float g = gain.next();
            mixed[2 * i] = (speech[i] + bedBlock[2 * i] * g) * mixGain;
            mixed[2 * i + 1] = (speech[i] + bedBlock[2 * i + 1] * g) * mixGain;
        }
        take(mixed.data(), frames);
        made += static_cast<qint64>(frames);
        ctx.sleep(0);
    }
}

} // namespace

double belowVoiceForPercent(double percent) {
    if (percent <= 1)
        return kMostBelowVoiceDb;
    return std::clamp(-20 * std::log10(percent / 100), 0.0, kMostBelowVoiceDb);
}

MusicGain::MusicGain(const MixLevels &levels, double gainDb, QList<TimeSpan> voiced, double seconds,
                     long rate)
    : levels_(levels), base_(static_cast<float>(dbToLinear(gainDb))), voiced_(std::move(voiced)),
      seconds_(seconds), rate_(rate) {
    if (levels_.duckingDb <= 0)
        voiced_.clear();
}

float MusicGain::next() {
    const double t = static_cast<double>(at_++) / rate_;
    // Spans whose release has passed are done with; the spans are at least a
    // ramp apart, so one of them at most is under way.
    while (span_ < voiced_.size() && t > voiced_[span_].to + kDuckReleaseSeconds)
        ++span_;
    double duck = 0;
    if (span_ < voiced_.size()) {
        const TimeSpan &span = voiced_[span_];
        duck = std::clamp(std::min((t - (span.from - kDuckAttackSeconds)) / kDuckAttackSeconds,
                                   (span.to + kDuckReleaseSeconds - t) / kDuckReleaseSeconds),
                          0.0, 1.0);
    }
    double gain = base_ * (duck > 0 ? dbToLinear(-levels_.duckingDb * duck) : 1.0);
    if (levels_.fadeInSeconds > 0 && t < levels_.fadeInSeconds)
        gain *= t / levels_.fadeInSeconds;
    const double fadeOut = std::min(levels_.fadeOutSeconds, seconds_);
    if (fadeOut > 0 && t > seconds_ - fadeOut)
        gain *= std::max(0.0, (seconds_ - t) / fadeOut);
    return static_cast<float>(gain);
}

void mixWithMusic(const MediaContext &ctx, const VoiceTrack &voice, const QString &music,
                  const MixLevels &levels, const LoudnessTarget &target, const QString &output) {
    const Loudness musicLevel = measureMusic(ctx, music);
    // The voice's loudness as the mix lays it, in both channels: the target's,
    // which it was levelled to; with the target off, as measured; without a
    // voice, the music's own stands in for it.
    double voiceLufs = target.lufs + kBothChannelsDb;
    if (!target.enabled) {
        const Loudness voiceLevel = measureVoice(voice);
        voiceLufs =
            voiceLevel.silent() ? musicLevel.integrated : voiceLevel.integrated + kBothChannelsDb;
    }
    const double musicGainDb =
        musicLevel.silent()
            ? 0
            : std::clamp(voiceLufs - levels.belowVoiceDb - musicLevel.integrated, -60.0, 30.0);
    const double seconds = static_cast<double>(voice.samples) / voice.rate;
    const MusicGain gain(levels, musicGainDb,
                         voicedSpans(voice.levels, kVoiceLevelSeconds, kDuckPauseSeconds), seconds,
                         kMixRate);
    // The music adds to the voice's loudness: the whole is measured first and
    // brought down to the target in the one encoding (never up: the voice is
    // there already).
    double mixGainDb = 0;
    if (target.enabled) {
        LoudnessMeter meter(2, kMixRate, false);
        mixPass(ctx, voice, music, gain, 0,
                [&](const float *stereo, size_t frames) { meter.add(stereo, frames); });
        mixGainDb = std::min(0.0, gainToTarget(meter.result(), target));
    }
    const QString frames = output + ".frames";
    const auto removeFrames =
        std::shared_ptr<void>(nullptr, [frames](void *) { QFile::remove(frames); });
    {
        Mp3Encoder encoder(2, kMixRate, frames);
        PeakLimiter limiter(2, kMixRate, target.truePeakDb - kEncodingHeadroomDb);
        std::vector<float> held;
        const auto encode = [&](const float *stereo, size_t count, bool last) {
            if (!target.enabled) {
                encoder.encode(stereo, count);
                return;
            }
            held.clear();
            limiter.process(stereo, count, &held, last);
            encoder.encode(held.data(), held.size() / 2);
        };
        mixPass(ctx, voice, music, gain, mixGainDb,
                [&](const float *stereo, size_t count) { encode(stereo, count, false); });
        encode(nullptr, 0, true);
        const EncodedMp3 encoded = encoder.finish();
        joinMp3Pieces({{frames, encoded}}, lameTagTemplate(2, kMixRate), output);
    }
}

} // namespace talvorin::media
