#include "media/resample.h"

#include "core/jobfailure.h"

#include <cmath>
#include <soxr.h>

namespace talvorin::media {

struct Resampler::Soxr {
    soxr_t handle = nullptr;
    ~Soxr() {
        if (handle)
            soxr_delete(handle);
    }
};

Resampler::Resampler(int channels, double from, double to)
    : soxr_(std::make_unique<Soxr>()), channels_(channels),
      block_(kBlockFrames * static_cast<size_t>(channels)) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_->handle =
        soxr_create(from, to, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
    if (!soxr_->handle || error)
        throw core::JobFailure(core::FailureKind::MediaFailed, "the resampler refused its rates");
}

Resampler::~Resampler() = default;

void Resampler::process(const float *in, size_t frames, std::vector<float> *out, bool finished) {
    // soxr writes into a block of its own, appended as it fills: the output
    // grows by what was made, never by room set aside for it (which, zeroed
    // and moved as the vector grew, cost as much as resampling itself).
    const auto run = [&](const float *from, size_t count, size_t *taken) {
        size_t made = 0;
        const soxr_error_t error =
            soxr_process(soxr_->handle, from, count, taken, block_.data(), kBlockFrames, &made);
        if (error)
            throw core::JobFailure(core::FailureKind::MediaFailed,
                                   std::string("resampling failed: ") + error);
        out->insert(out->end(), block_.begin(),
                    block_.begin() + static_cast<long>(made * channels_));
        return made;
    };
    while (frames > 0) {
        size_t taken = 0;
        run(in, frames, &taken);
        in += taken * channels_;
        frames -= taken;
    }
    // At the end, what soxr holds back for its filter comes out.
    if (finished) {
        while (run(nullptr, 0, nullptr) > 0) {
        }
    }
}

std::vector<float> resampled(std::vector<float> mono, double from, double to) {
    if (from == to)
        return mono;
    Resampler resampler(1, from, to);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(std::ceil(static_cast<double>(mono.size()) * to / from)) + 64);
    resampler.process(mono.data(), mono.size(), &out, true);
    return out;
}

} // namespace talvorin::media
