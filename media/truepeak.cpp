#include "media/truepeak.h"

#include "core/jobfailure.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>

namespace talvorin::media {

namespace {

// libebur128's interpolator reads about a dozen frames either side of a
// point; a loud stretch is fed with this many frames before and after it,
// and a gap is filled with this many zeros so that no frame before it is
// read after it.
const long long kReach = 64;

[[noreturn]] void failed() {
    throw core::JobFailure(core::FailureKind::MediaFailed, "the loudness meter failed");
}

// The sum over its taps of the largest tap of any phase: no point between
// samples exceeds the largest sample it reads times this. Read off
// libebur128 itself (an impulse, one frame at a time), since it keeps its
// filter to itself.
double interpolatorLift(long rate) {
    ebur128_state *probe =
        ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
    if (!probe)
        failed();
    double lift = 0;
    const float one = 1, zero = 0;
    for (long long frame = 0; frame < 4 * kReach; ++frame) {
        double peak = 0;
        if (ebur128_add_frames_float(probe, frame == 0 ? &one : &zero, 1) != EBUR128_SUCCESS ||
            ebur128_prev_true_peak(probe, 0, &peak) != EBUR128_SUCCESS) {
            ebur128_destroy(&probe);
            failed();
        }
        lift += peak;
    }
    ebur128_destroy(&probe);
    return std::max(1.0, lift);
}

} // namespace

struct TruePeak::Meter {
    ebur128_state *state;
    ~Meter() { ebur128_destroy(&state); }
};

TruePeak::TruePeak(unsigned channels, long rate)
    : channels_(channels), lift_(interpolatorLift(rate)) {
    ebur128_state *state =
        ebur128_init(channels, static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
    if (!state)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               "the loudness meter refused the format");
    meter_.reset(new Meter{state});
}

TruePeak::~TruePeak() = default;

void TruePeak::feed(const float *block, long long blockStart, long long from, long long to) {
    if (from >= to)
        return;
    if (from > fedTo_ && fedTo_ > 0) {
        const std::vector<float> zeros(static_cast<size_t>(kReach) * channels_, 0.0f);
        if (ebur128_add_frames_float(meter_->state, zeros.data(), kReach) != EBUR128_SUCCESS)
            failed();
    }
    const long long keptStart = blockStart - static_cast<long long>(kept_.size() / channels_);
    if (from < blockStart) {
        const long long keptEnd = std::min(to, blockStart);
        if (ebur128_add_frames_float(meter_->state, kept_.data() + (from - keptStart) * channels_,
                                     static_cast<size_t>(keptEnd - from)) != EBUR128_SUCCESS)
            failed();
        from = keptEnd;
    }
    if (from < to &&
        ebur128_add_frames_float(meter_->state, block + (from - blockStart) * channels_,
                                 static_cast<size_t>(to - from)) != EBUR128_SUCCESS)
        failed();
    fedTo_ = to;
}

void TruePeak::add(const float *interleaved, size_t frames) {
    const long long start = received_;
    const long long end = start + static_cast<long long>(frames);
    const float quiet = static_cast<float>(found_ / lift_);
    const long long keptStart = start - static_cast<long long>(kept_.size() / channels_);
    // The stretch being gathered: [from, to).
    long long from = start, to = std::min(wantedTo_, end);
    if (to <= start)
        from = to = -1;
    float loudest = 0;
    for (long long frame = start; frame < end; ++frame) {
        const float *samples = interleaved + (frame - start) * channels_;
        float largest = 0;
        for (unsigned c = 0; c < channels_; ++c)
            largest = std::max(largest, std::abs(samples[c]));
        loudest = std::max(loudest, largest);
        if (largest < quiet || largest == 0)
            continue;
        const long long leadIn = std::max({frame - kReach, keptStart, fedTo_});
        // Near the stretch gathered, joining it costs less than a gap.
        if (to >= 0 && leadIn <= to + kReach) {
            to = std::min(frame + kReach, end);
        } else {
            if (to >= 0)
                feed(interleaved, start, from, to);
            from = leadIn;
            to = std::min(frame + kReach, end);
        }
        wantedTo_ = std::max(wantedTo_, frame + kReach);
    }
    if (to >= 0)
        feed(interleaved, start, from, to);
    received_ = end;
    found_ = std::max(found_, static_cast<double>(loudest));
    for (unsigned c = 0; c < channels_; ++c) {
        double peak = 0;
        if (ebur128_true_peak(meter_->state, c, &peak) != EBUR128_SUCCESS)
            failed();
        found_ = std::max(found_, peak);
    }
    // The lead-in of a stretch in the next block may reach back this far.
    const long long keptFrom = std::max(keptStart, end - kReach);
    std::vector<float> kept;
    kept.reserve(static_cast<size_t>(end - keptFrom) * channels_);
    for (long long frame = keptFrom; frame < end; ++frame) {
        const float *samples = frame >= start ? interleaved + (frame - start) * channels_
                                              : kept_.data() + (frame - keptStart) * channels_;
        kept.insert(kept.end(), samples, samples + channels_);
    }
    kept_ = std::move(kept);
}

double TruePeak::peak() const {
    return found_;
}

} // namespace talvorin::media
