#pragma once

#include <cstddef>
#include <vector>

namespace talvorin::media {

// Holds the true peaks of a stream (its samples and, four times oversampled,
// the sound between them) under a ceiling, adding no gain: a look-ahead of 5
// ms brings the gain down smoothly before a peak, a release of 50 ms lets it
// back up. One gain for all channels. The output is the input in time, frame
// for frame: the look-ahead is taken back.
class PeakLimiter {
public:
    PeakLimiter(int channels, long rate, double ceilingDb);

    // Appends to `out` the frames that are ready (those a look-ahead behind
    // the input); with finished, all the rest. Give nothing after finished.
    void process(const float *interleaved, size_t frames, std::vector<float> *out,
                 bool finished = false);

private:
    void take(const float *interleaved, size_t frames, std::vector<float> *out);
    // The gain that brings the frame's true peak down to the ceiling (1 if under).
    double neededGainAt(long long index) const;
    float sampleAt(long long index, int channel) const;
    // Keeps the needed gain of the frame just worked out in the window; gives
    // the smallest needed gain of the look-ahead window.
    double smallestAhead(long long frame, double needed);

    int channels_;
    double ceiling_;
    int lookAhead_;
    double release_;
    // A sample above this may make a true peak over the ceiling.
    float quietLimit_;
    // The last frame holding such a sample (of those the interpolator has
    // looked at), or none yet.
    long long lastLoud_;
    // Input frames from base_ on (interleaved), kept while still needed.
    std::vector<float> input_;
    long long base_ = 0;
    long long received_ = 0;
    // The next frame whose needed gain is worked out, and the next one out.
    long long nextPeak_;
    long long nextOut_ = 0;
    // The needed gains of the look-ahead window, smallest kept first: a ring
    // of the window's size and one, from windowFirst_ on, windowSize_ of them.
    std::vector<std::pair<long long, double>> window_;
    size_t windowFirst_ = 0;
    size_t windowSize_ = 0;
    // The window minima of the last look-ahead's frames (a ring, the oldest
    // at minimaNext_ once full), and their sum.
    std::vector<double> minima_;
    size_t minimaNext_ = 0;
    size_t minimaCount_ = 0;
    double minimaSum_ = 0;
    double gain_ = 1;
};

// The level (linear full scale) at or under which a PeakLimiter of that
// ceiling changes nothing: its ceiling less the margin it keeps.
double limiterCeiling(double ceilingDb);

// Whether a sample of a sound, or a point a PeakLimiter reads between them,
// lies over `level` (linear full scale): a sound with none over
// limiterCeiling passes the limiter unchanged.
bool peaksOver(const float *interleaved, size_t frames, int channels, double level);

// Applies a gain (dB) to samples, in place.
void applyGain(std::vector<float> *samples, double gainDb);

} // namespace talvorin::media
