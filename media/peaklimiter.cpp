#include "peaklimiter.h"

#include <algorithm>
#include <array>
#include <cmath>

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

} // namespace

PeakLimiter::PeakLimiter(int channels, long rate, double ceilingDb)
    : channels_(channels), ceiling_(std::pow(10, (ceilingDb - kMarginDb) / 20)),
      lookAhead_(std::max(1, static_cast<int>(kLookAheadSeconds * rate))),
      release_(1 - std::exp(-1 / (kReleaseSeconds * rate))),
      quietLimit_(static_cast<float>(ceiling_ / tapsAbsoluteSum())),
      // Silence before the start: the gain ramps down ahead of a peak at
      // the very first sample as before any other.
      nextPeak_(-2 * static_cast<long long>(lookAhead_)) {}

float PeakLimiter::sampleAt(long long index, int channel) const {
    if (index < base_ || index >= received_)
        return 0;
    return input_[static_cast<size_t>((index - base_) * channels_ + channel)];
}

double PeakLimiter::neededGainAt(long long index) const {
    const bool inside = index - kBefore >= base_ && index + kAfter < received_;
    const float *first =
        inside ? input_.data() + static_cast<size_t>((index - kBefore - base_) * channels_)
               : nullptr;
    double peak = 0;
    for (int c = 0; c < channels_; ++c) {
        std::array<float, kTaps> near{};
        for (int k = 0; k < kTaps; ++k)
            near[static_cast<size_t>(k)] =
                inside ? first[k * channels_ + c] : sampleAt(index - kBefore + k, c);
        peak = std::max(peak, static_cast<double>(std::abs(near[kBefore])));
        for (const auto &taps : phases()) {
            float value = 0;
            for (size_t k = 0; k < near.size(); ++k)
                value += taps[k] * near[k];
            peak = std::max(peak, static_cast<double>(std::abs(value)));
        }
    }
    return peak > ceiling_ ? ceiling_ / peak : 1.0;
}

void PeakLimiter::take(const float *interleaved, size_t frames, std::vector<float> *out) {
    input_.insert(input_.end(), interleaved, interleaved + frames * channels_);
    for (size_t frame = 0; frame < frames; ++frame)
        for (int c = 0; c < channels_; ++c)
            if (std::abs(interleaved[frame * channels_ + c]) > quietLimit_) {
                loud_.push_back(received_ + static_cast<long long>(frame));
                break;
            }
    received_ += static_cast<long long>(frames);
    // A frame's needed gain is known once the interpolator has the samples
    // after it; a frame goes out once the look-ahead after it is known.
    for (; nextPeak_ + kAfter < received_; ++nextPeak_) {
        // No point between samples can exceed the largest sample near it
        // times the taps' absolute sum: where no sample near is loud, as in
        // nearly all of a levelled speech, interpolating is not needed.
        while (!loud_.empty() && loud_.front() < nextPeak_ - kBefore)
            loud_.pop_front();
        const bool quiet = loud_.empty() || loud_.front() > nextPeak_ + kAfter;
        const double needed = quiet ? 1.0 : neededGainAt(nextPeak_);
        while (!window_.empty() && window_.back().second >= needed)
            window_.pop_back();
        window_.emplace_back(nextPeak_, needed);
        const long long first = nextPeak_ - lookAhead_ + 1;
        while (window_.front().first < first)
            window_.pop_front();
        // The smallest gain ahead, averaged over the look-ahead: the gain
        // ramps down to each peak's need by the time the peak comes.
        minima_.push_back(window_.front().second);
        minimaSum_ += minima_.back();
        if (static_cast<int>(minima_.size()) > lookAhead_) {
            minimaSum_ -= minima_.front();
            minima_.pop_front();
        }
        const double ramped =
            (minimaSum_ + (lookAhead_ - static_cast<double>(minima_.size()))) / lookAhead_;
        gain_ = std::min(ramped, gain_ + (1 - gain_) * release_);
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

void applyGain(std::vector<float> *samples, double gainDb) {
    if (gainDb == 0)
        return;
    const float factor = static_cast<float>(std::pow(10, gainDb / 20));
    for (float &sample : *samples)
        sample *= factor;
}
