#include "loudnessmeter.h"

#include "jobfailure.h"
#include "lentime.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>

namespace {

double toDb(double linear) {
    return linear > 0 ? 20 * std::log10(linear) : -200;
}

// Integrated loudness needs at least one whole block of 400 ms.
const double kShortestMeasured = 0.4;

} // namespace

struct LoudnessMeter::State {
    ebur128_state *meter = nullptr;
    bool truePeak = false;
    unsigned channels = 0;
    long rate = 0;
    ~State() {
        if (meter)
            ebur128_destroy(&meter);
    }
};

LoudnessMeter::LoudnessMeter(int channels, long rate, bool truePeak)
    : state_(std::make_unique<State>()) {
    state_->truePeak = truePeak;
    state_->channels = static_cast<unsigned>(channels);
    state_->rate = rate;
    state_->meter = ebur128_init(state_->channels, static_cast<unsigned long>(rate),
                                 EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK |
                                     (truePeak ? EBUR128_MODE_TRUE_PEAK : 0));
    if (!state_->meter)
        throw JobFailure(FailureKind::MediaFailed, "the loudness meter refused the format");
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float *interleaved, size_t frames) {
    if (frames > 0 &&
        ebur128_add_frames_float(state_->meter, interleaved, frames) != EBUR128_SUCCESS)
        throw JobFailure(FailureKind::MediaFailed, "the loudness meter failed");
}

Loudness LoudnessMeter::result() const {
    Loudness measured;
    measured.sampleRate = state_->rate;
    double integrated = -HUGE_VAL;
    if (ebur128_loudness_global(state_->meter, &integrated) == EBUR128_SUCCESS &&
        std::isfinite(integrated))
        measured.integrated = std::max(-70.0, integrated);
    double sample = 0, truePeak = 0;
    for (unsigned c = 0; c < state_->channels; ++c) {
        double peak = 0;
        if (ebur128_sample_peak(state_->meter, c, &peak) == EBUR128_SUCCESS)
            sample = std::max(sample, peak);
        if (state_->truePeak && ebur128_true_peak(state_->meter, c, &peak) == EBUR128_SUCCESS)
            truePeak = std::max(truePeak, peak);
    }
    measured.samplePeak = toDb(sample);
    measured.truePeak = toDb(state_->truePeak ? std::max(truePeak, sample) : sample);
    return measured;
}

Loudness measureSound(const float *mono, size_t frames, long rate, bool truePeak) {
    LoudnessMeter meter(1, rate, truePeak);
    if (frames == 0)
        return meter.result();
    size_t fed = 0;
    do {
        meter.add(mono, frames);
        fed += frames;
    } while (fed < kShortestMeasured * rate);
    return meter.result();
}

Loudness meterMp3(const QString &path, const Sleeper &pause) {
    std::unique_ptr<LoudnessMeter> meter;
    decodeMp3(
        path,
        [&](const float *samples, size_t frames, int channels, long rate) {
            if (!meter)
                meter = std::make_unique<LoudnessMeter>(channels, rate, true);
            meter->add(samples, frames);
        },
        pause);
    if (!meter)
        throw JobFailure(FailureKind::MediaFailed, path.toStdString() + " holds no sound");
    return meter->result();
}
