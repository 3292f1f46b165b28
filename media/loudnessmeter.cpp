#include "media/loudnessmeter.h"

#include "core/jobfailure.h"
#include "media/lentime.h"
#include "media/truepeak.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <ebur128.h>
#include <mutex>
#include <thread>
#include <vector>

namespace talvorin::media {

namespace {

double toDb(double linear) {
    return linear > 0 ? 20 * std::log10(linear) : -200;
}

// Integrated loudness needs at least one whole block of 400 ms.
const double kShortestMeasured = 0.4;

} // namespace

// A meter that measures the true peak (four times oversampled where it is
// measured) hands the blocks to a thread of its own, which measures their
// loudness too: a whole file is measured on a second core while the first
// decodes it.
class LoudnessMeter::MeasuringThread {
public:
    MeasuringThread(unsigned channels, long rate, ebur128_state *loudness)
        : channels_(channels), meter_(channels, rate), loudness_(loudness) {
        thread_ = std::thread([this] { run(); });
    }
    ~MeasuringThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void add(const float *interleaved, size_t frames) {
        std::unique_lock<std::mutex> lock(mutex_);
        // A few blocks ahead at most: the samples stream through.
        changed_.wait(lock, [this] { return blocks_.size() < kMostBlocksAhead || failed_; });
        if (failed_)
            throw core::JobFailure(core::FailureKind::MediaFailed, "the loudness meter failed");
        blocks_.emplace_back(interleaved, interleaved + frames * channels_);
        changed_.notify_all();
    }

    // The highest true peak of any channel once every block given is
    // measured (and its loudness with it).
    double truePeak() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return (blocks_.empty() && !busy_) || failed_; });
        if (failed_)
            throw core::JobFailure(core::FailureKind::MediaFailed, "the loudness meter failed");
        return meter_.peak();
    }

private:
    static constexpr size_t kMostBlocksAhead = 8;

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !blocks_.empty() || closing_; });
            if (blocks_.empty())
                return;
            std::vector<float> block = std::move(blocks_.front());
            blocks_.pop_front();
            busy_ = true;
            lock.unlock();
            bool measured = ebur128_add_frames_float(loudness_, block.data(),
                                                     block.size() / channels_) == EBUR128_SUCCESS;
            try {
                meter_.add(block.data(), block.size() / channels_);
            } catch (const core::JobFailure &) {
                measured = false;
            }
            lock.lock();
            busy_ = false;
            failed_ = failed_ || !measured;
            changed_.notify_all();
        }
    }

    unsigned channels_;
    TruePeak meter_;
    ebur128_state *loudness_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> blocks_;
    bool busy_ = false;
    bool failed_ = false;
    bool closing_ = false;
    std::thread thread_;
};

struct LoudnessMeter::State {
    ebur128_state *meter = nullptr;
    // Feeds the meter: ended first.
    std::unique_ptr<MeasuringThread> truePeak;
    unsigned channels = 0;
    long rate = 0;
    ~State() {
        truePeak.reset();
        if (meter)
            ebur128_destroy(&meter);
    }
};

LoudnessMeter::LoudnessMeter(int channels, long rate, bool truePeak)
    : state_(std::make_unique<State>()) {
    state_->channels = static_cast<unsigned>(channels);
    state_->rate = rate;
    state_->meter = ebur128_init(state_->channels, static_cast<unsigned long>(rate),
                                 EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    if (!state_->meter)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               "the loudness meter refused the format");
    if (truePeak)
        state_->truePeak = std::make_unique<MeasuringThread>(state_->channels, rate, state_->meter);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float *interleaved, size_t frames) {
    if (frames == 0)
        return;
    if (state_->truePeak)
        state_->truePeak->add(interleaved, frames);
    else if (ebur128_add_frames_float(state_->meter, interleaved, frames) != EBUR128_SUCCESS)
        throw core::JobFailure(core::FailureKind::MediaFailed, "the loudness meter failed");
}

Loudness LoudnessMeter::result() const {
    Loudness measured;
    measured.sampleRate = state_->rate;
    // Every block measured first.
    const double truePeak = state_->truePeak ? state_->truePeak->truePeak() : 0;
    double integrated = -HUGE_VAL;
    if (ebur128_loudness_global(state_->meter, &integrated) == EBUR128_SUCCESS &&
        std::isfinite(integrated))
        measured.integrated = std::max(-70.0, integrated);
    double sample = 0;
    for (unsigned c = 0; c < state_->channels; ++c) {
        double peak = 0;
        if (ebur128_sample_peak(state_->meter, c, &peak) == EBUR128_SUCCESS)
            sample = std::max(sample, peak);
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

Loudness meterMp3(const QString &path, const core::Sleeper &pause) {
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
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               path.toStdString() + " holds no sound");
    return meter->result();
}

double mp3TruePeakDb(const QString &path, const core::Sleeper &pause) {
    std::unique_ptr<TruePeak> peak;
    decodeMp3(
        path,
        [&](const float *samples, size_t frames, int channels, long rate) {
            if (!peak)
                peak = std::make_unique<TruePeak>(static_cast<unsigned>(channels), rate);
            peak->add(samples, frames);
        },
        pause);
    if (!peak)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               path.toStdString() + " holds no sound");
    return toDb(peak->peak());
}

} // namespace talvorin::media
