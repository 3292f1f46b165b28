#pragma once

#include <memory>
#include <vector>

namespace talvorin::media {

// Converts the sample rate of a stream of interleaved float samples (soxr,
// high quality), block by block: what goes in at `from` Hz comes out at `to`
// Hz, in time with it, with nothing lost at either end once finished.
class Resampler {
public:
    // Throws JobFailure (MediaFailed) when soxr refuses the rates.
    Resampler(int channels, double from, double to);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // Appends to `out` what the frames given so far make; with finished, the
    // rest of the stream (give no more after it).
    void process(const float *in, size_t frames, std::vector<float> *out, bool finished = false);

private:
    struct Soxr;
    // Frames soxr makes at most at a time.
    static constexpr size_t kBlockFrames = 16384;
    std::unique_ptr<Soxr> soxr_;
    int channels_;
    std::vector<float> block_;
};

// A whole mono sound at `from` Hz brought to `to` Hz (the same vector when
// the rates are equal).
std::vector<float> resampled(std::vector<float> mono, double from, double to);

} // namespace talvorin::media
