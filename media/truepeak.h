#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace talvorin::media {

// The true peak of a stream as libebur128 measures it over the whole stream,
// measured only where it can be found: libebur128 is fed the stretches around
// samples loud enough that a point between them could reach the peak found
// so far, each with the samples before and after it that its interpolator
// reads. Elsewhere no point can exceed that peak: nearly all of a levelled
// speech is skipped. Throws JobFailure (MediaFailed) when libebur128 fails.
class TruePeak {
public:
    TruePeak(unsigned channels, long rate);
    ~TruePeak();
    TruePeak(const TruePeak &) = delete;
    TruePeak &operator=(const TruePeak &) = delete;

    void add(const float *interleaved, size_t frames);
    // The highest true peak of any channel so far (linear full scale).
    double peak() const;

private:
    // Feeds libebur128 frames [from, to) of the stream, taken from `block`
    // (which starts at blockStart) or from the frames kept before it.
    void feed(const float *block, long long blockStart, long long from, long long to);

    unsigned channels_;
    struct Meter;
    std::unique_ptr<Meter> meter_;
    // The most libebur128's interpolator lifts a point over the largest
    // sample it reads.
    double lift_;
    // The highest sample or point found so far.
    double found_ = 0;
    long long received_ = 0;
    // The next frame libebur128 would be fed for the stream to go on
    // unbroken, and how far the last loud stretch asks it to go.
    long long fedTo_ = 0;
    long long wantedTo_ = 0;
    // The last frames of the previous block: a stretch's lead-in may reach
    // back into them.
    std::vector<float> kept_;
};

} // namespace talvorin::media
