#include "r128meter.h"

#include "lentime.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// A second-order section, direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting of BS.1770 at any sample rate: its high shelf (+4 dB above
// about 1.7 kHz) and its high-pass (about 38 Hz), from their analogue
// prototypes by the bilinear transform.
std::array<Biquad, 2> kWeighting(long rate) {
    const double pi = 3.14159265358979323846;
    double k = std::tan(pi * 1681.974450955533 / rate);
    const double q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20);
    const double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    const Biquad shelf{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0,
                       (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0,
                       (1 - k / q + k * k) / a0};
    k = std::tan(pi * 38.13547087602444 / rate);
    const double q2 = 0.5003270373238773;
    a0 = 1 + k / q2 + k * k;
    const Biquad highPass{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q2 + k * k) / a0};
    return {shelf, highPass};
}

// Four times oversampling for the true peak: a 48-tap windowed-sinc
// interpolator, 12 taps for each of the three new phases, each phase summing
// to one.
const int kTaps = 12;
std::array<std::array<double, kTaps>, 3> interpolationPhases() {
    const double pi = 3.14159265358979323846;
    const int length = 4 * kTaps;
    const double centre = (length - 1) / 2.0;
    std::array<std::array<double, kTaps>, 3> phases{};
    for (int p = 1; p <= 3; ++p) {
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            const int n = p + 4 * k;
            const double t = (n - centre) / 4;
            const double sinc = t == 0 ? 1 : std::sin(pi * t) / (pi * t);
            const double window = 0.42 - 0.5 * std::cos(2 * pi * n / (length - 1)) +
                                  0.08 * std::cos(4 * pi * n / (length - 1));
            phases[p - 1][k] = sinc * window;
            sum += phases[p - 1][k];
        }
        for (double &tap : phases[p - 1])
            tap /= sum;
    }
    return phases;
}

// The most any phase's taps add up to in magnitude: no interpolated value
// exceeds the largest sample around it by more.
double mostPhaseGain(const std::array<std::array<double, kTaps>, 3> &phases) {
    double most = 0;
    for (const auto &taps : phases) {
        double sum = 0;
        for (double tap : taps)
            sum += std::abs(tap);
        most = std::max(most, sum);
    }
    return most;
}

double toDb(double power) {
    return power > 0 ? 10 * std::log10(power) : -200;
}

} // namespace

Loudness meterMp3(const QString &path, const Sleeper &pause) {
    static const auto phases = interpolationPhases();
    static const double phaseGain = mostPhaseGain(phases);
    struct Channel {
        std::array<Biquad, 2> weighting;
        std::array<double, kTaps> history{};
        int next = 0;
    };
    std::vector<Channel> channels;
    long rate = 0;
    // K-weighted energy of each 100 ms step, summed over the channels.
    std::vector<double> stepEnergy;
    double energy = 0;
    long inStep = 0, stepLength = 0;
    // The samples themselves are among the true peak's candidates.
    double truePeak = 0;
    decodeMp3(
        path,
        [&](const float *samples, size_t frames, int count, long frameRate) {
            if (channels.empty()) {
                rate = frameRate;
                stepLength = std::max(1L, rate / 10);
                for (int c = 0; c < count; ++c)
                    channels.push_back({kWeighting(rate), {}, 0});
            }
            for (size_t f = 0; f < frames; ++f) {
                for (int c = 0; c < count && c < int(channels.size()); ++c) {
                    Channel &channel = channels[c];
                    const double x = samples[f * count + c];
                    const double weighted = channel.weighting[1](channel.weighting[0](x));
                    energy += weighted * weighted;
                    truePeak = std::max(truePeak, std::abs(x));
                    channel.history[channel.next] = x;
                    channel.next = (channel.next + 1) % kTaps;
                    // No phase can pass the peak so far where the samples around
                    // are too small to: most of a sound is skipped.
                    double around = 0;
                    for (double h : channel.history)
                        around = std::max(around, std::abs(h));
                    if (around * phaseGain <= truePeak)
                        continue;
                    for (const auto &taps : phases) {
                        double y = 0;
                        for (int k = 0; k < kTaps; ++k)
                            y += taps[k] * channel.history[(channel.next + kTaps - 1 - k) % kTaps];
                        truePeak = std::max(truePeak, std::abs(y));
                    }
                }
                if (++inStep == stepLength) {
                    stepEnergy.push_back(energy);
                    energy = 0;
                    inStep = 0;
                }
            }
        },
        pause);
    Loudness loudness;
    loudness.sampleRate = rate;
    loudness.truePeak = toDb(truePeak * truePeak);
    // Blocks of four steps, one step apart; gated twice.
    std::vector<double> blocks;
    for (size_t s = 3; s < stepEnergy.size(); ++s)
        blocks.push_back(
            (stepEnergy[s - 3] + stepEnergy[s - 2] + stepEnergy[s - 1] + stepEnergy[s]) /
            (4.0 * stepLength));
    const auto gatedMean = [&blocks](double gateLufs) {
        double sum = 0;
        int count = 0;
        for (double power : blocks) {
            if (-0.691 + toDb(power) > gateLufs) {
                sum += power;
                ++count;
            }
        }
        return count > 0 ? sum / count : 0.0;
    };
    const double absolute = gatedMean(-70);
    if (absolute <= 0)
        return loudness;
    const double relativeGate = -0.691 + toDb(absolute) - 10;
    loudness.integrated = -0.691 + toDb(gatedMean(std::max(-70.0, relativeGate)));
    return loudness;
}
