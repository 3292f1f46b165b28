#include "media/peaklimiter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talvorin::media {

namespace {

const double kLookAheadSeconds = 0.005;
const double kReleaseSeconds = 0.05;

// Four times oversampling: each of the three points between two samples
// interpolated from the 24 samples around it by a Hann-windowed sinc, its
// taps summing to one.
const int kTaps = 24;
const int kBefore = kTaps / 2 - 1; // samples before the left one a point reads
const int kAfter = kTaps / 2;      // samples after it

using Phases = std::array<std::array<float, kTaps>, 3>;

Phases interpolationPhases() {
    const double pi = 3.14159265358979323846;
    Phases phases{};
    for (int p = 1; p <= 3; ++p) {
        const double fraction = p / 4.0;
        std::array<double, kTaps> taps{};
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            // Tap k reads the sample k - kBefore places from the left one.
            const double x = fraction - (k - kBefore);
            const double sinc = std::sin(pi * x) / (pi * x);
            const double window = 0.5 + 0.5 * std::cos(pi * x / (kAfter + 1));
            taps[static_cast<size_t>(k)] = sinc * window;
            sum += taps[static_cast<size_t>(k)];
        }
        for (int k = 0; k < kTaps; ++k)
            phases[static_cast<size_t>(p - 1)][static_cast<size_t>(k)] =
                static_cast<float>(taps[static_cast<size_t>(k)] / sum);
    }
    return phases;
}

const Phases &phases() {
    static const Phases made = interpolationPhases();
    return made;
}

// The most any interpolated point can be for samples of at most 1.
float tapsAbsoluteSum() {
    static const float sum = [] {
        float largest = 1;
        for (const auto &taps : phases()) {
            float total = 0;
            for (float tap : taps)
                total += std::abs(tap);
            largest = std::max(largest, total);
        }
        return largest;
    }();
    return sum;
}

// A little under the ceiling: the interpolator only estimates the peaks.
const double kMarginDb = 0.1;

// The highest of the samples of frame `index` and of the points between it
// and the next, of a stream held from frame `first` to before `end`
// (interleaved), silence around it.
double peakAt(const float *input, long long first, long long end, int channels, long long index) {
    const bool inside = index - kBefore >= first && index + kAfter < end;
    const float *from =
        inside ? input + static_cast<size_t>((index - kBefore - first) * channels) : nullptr;
    double peak = 0;
    for (int c = 0; c < channels; ++c) {
        std::array<float, kTaps> near{};
        for (int k = 0; k < kTaps; ++k) {
            const long long at = index - kBefore + k;
            if (inside)
                near[static_cast<size_t>(k)] = from[k * channels + c];
            else if (at >= first && at < end)
                near[static_cast<size_t>(k)] =
                    input[static_cast<size_t>((at - first) * channels + c)];
        }
        peak = std::max(peak, static_cast<double>(std::abs(near[kBefore])));
        for (const auto &taps : phases()) {
            float value = 0;
            for (size_t k = 0; k < near.size(); ++k)
                value += taps[k] * near[k];
            peak = std::max(peak, static_cast<double>(std::abs(value)));
        }
    }
    return peak;
}

bool loudFrame(const float *frame, int channels, float limit) {
    for (int c = 0; c < channels; ++c)
        if (std::abs(frame[c]) > limit)
            return true;
    return false;
}

} // namespace

PeakLimiter::PeakLimiter(int channels, long rate, double ceilingDb)
    : channels_(channels), ceiling_(std::pow(10, (ceilingDb - kMarginDb) / 20)),
      lookAhead_(std::max(1, static_cast<int>(kLookAheadSeconds * rate))),
      release_(1 - std::exp(-1 / (kReleaseSeconds * rate))),
      quietLimit_(static_cast<float>(ceiling_ / tapsAbsoluteSum())),
      // Silence before the start: the gain ramps down ahead of a peak at
      // the very first sample as before any other.
      nextPeak_(-2 * static_cast<long long>(lookAhead_)),
      window_(static_cast<size_t>(lookAhead_) + 1), minima_(static_cast<size_t>(lookAhead_)) {
    lastLoud_ = nextPeak_ - kBefore - kAfter - 1;
}

float PeakLimiter::sampleAt(long long index, int channel) const {
    if (index < base_ || index >= received_)
        return 0;
    return input_[static_cast<size_t>((index - base_) * channels_ + channel)];
}

double PeakLimiter::neededGainAt(long long index) const {
    const double peak = peakAt(input_.data(), base_, received_, channels_, index);
    return peak > ceiling_ ? ceiling_ / peak : 1.0;
}

double PeakLimiter::smallestAhead(long long frame, double needed) {
    const size_t size = window_.size();
    const auto at = [&](size_t k) -> std::pair<long long, double> & {
        const size_t index = windowFirst_ + k;
        return window_[index < size ? index : index - size];
    };
    while (windowSize_ > 0 && at(windowSize_ - 1).second >= needed)
        --windowSize_;
    at(windowSize_) = {frame, needed};
    ++windowSize_;
    const long long first = frame - lookAhead_ + 1;
    while (window_[windowFirst_].first < first) {
        windowFirst_ = windowFirst_ + 1 < size ? windowFirst_ + 1 : 0;
        --windowSize_;
    }
    return window_[windowFirst_].second;
}

void PeakLimiter::take(const float *interleaved, size_t frames, std::vector<float> *out) {
    input_.insert(input_.end(), interleaved, interleaved + frames * channels_);
    received_ += static_cast<long long>(frames);
    // A frame's needed gain is known once the interpolator has the samples
    // after it; a frame goes out once the look-ahead after it is known.
    for (; nextPeak_ + kAfter < received_; ++nextPeak_) {
        // No point between samples can exceed the largest sample near it
        // times the taps' absolute sum: where no sample near is loud, as in
        // nearly all of a levelled speech, interpolating is not needed.
        const long long newest = nextPeak_ + kAfter;
        if (newest >= base_ &&
            loudFrame(input_.data() + static_cast<size_t>((newest - base_) * channels_), channels_,
                      quietLimit_))
            lastLoud_ = newest;
        const bool quiet = lastLoud_ < nextPeak_ - kBefore;
        const double needed = quiet ? 1.0 : neededGainAt(nextPeak_);
        // The smallest gain ahead, averaged over the look-ahead: the gain
        // ramps down to each peak's need by the time the peak comes.
        const double smallest = smallestAhead(nextPeak_, needed);
        if (minimaCount_ == minima_.size())
            minimaSum_ -= minima_[minimaNext_];
        else
            ++minimaCount_;
        minima_[minimaNext_] = smallest;
        minimaSum_ += smallest;
        minimaNext_ = minimaNext_ + 1 < minima_.size() ? minimaNext_ + 1 : 0;
        const double ramped =
            (minimaSum_ + (lookAhead_ - static_cast<double>(minimaCount_))) / lookAhead_;
        gain_ = std::min(ramped, gain_ + (1 - gain_) * release_);
        const long long first = nextPeak_ - lookAhead_ + 1;
        if (first < 0)
            continue;
        for (int c = 0; c < channels_; ++c)
            out->push_back(static_cast<float>(sampleAt(first, c) * gain_));
        nextOut_ = first + 1;
    }
    // What no interpolator will read again goes.
    const long long keep = std::min(nextOut_, nextPeak_ - kBefore - 1);
    if (keep - base_ > 65536) {
        input_.erase(input_.begin(),
                     input_.begin() + static_cast<long>((keep - base_) * channels_));
        base_ = keep;
    }
}

void PeakLimiter::process(const float *interleaved, size_t frames, std::vector<float> *out,
                          bool finished) {
    take(interleaved, frames, out);
    if (!finished)
        return;
    // Silence after the end lets the last frames through.
    const long long real = received_;
    const std::vector<float> silence(static_cast<size_t>((lookAhead_ + kAfter + 1) * channels_), 0);
    take(silence.data(), silence.size() / channels_, out);
    const long long extra = nextOut_ - real;
    if (extra > 0)
        out->resize(out->size() - static_cast<size_t>(extra * channels_));
}

double limiterCeiling(double ceilingDb) {
    return std::pow(10, (ceilingDb - kMarginDb) / 20);
}

bool peaksOver(const float *interleaved, size_t frames, int channels, double level) {
    // Only near a sample over this can a point between samples pass the level.
    const float loud = static_cast<float>(level / tapsAbsoluteSum());
    const long long end = static_cast<long long>(frames);
    long long next = -kAfter; // the first point not yet looked at
    for (long long frame = 0; frame < end; ++frame) {
        if (!loudFrame(interleaved + frame * channels, channels, loud))
            continue;
        // The points after frames kAfter before it to kBefore after it read it.
        for (long long at = std::max(next, frame - kAfter); at <= frame + kBefore; ++at)
            if (peakAt(interleaved, 0, end, channels, at) > level)
                return true;
        next = std::max(next, frame + kBefore + 1);
    }
    return false;
}

void applyGain(std::vector<float> *samples, double gainDb) {
    if (gainDb == 0)
        return;
    const float factor = static_cast<float>(std::pow(10, gainDb / 20));
    for (float &sample : *samples)
        sample *= factor;
}

} // namespace talvorin::media
