#pragma once

#include "core/sleeper.h"
#include "media/loudness.h"

#include <QString>
#include <memory>

namespace talvorin::media {

// EBU R128 (ITU-R BS.1770) by libebur128, fed block by block: integrated
// loudness, sample peak and, when asked, true peak.
class LoudnessMeter {
public:
    // Throws JobFailure (MediaFailed) when libebur128 refuses the format.
    LoudnessMeter(int channels, long rate, bool truePeak);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    void add(const float *interleaved, size_t frames);
    // What was added so far: integrated loudness (-70 for silence), the
    // highest sample peak and true peak (dB full scale; -200 for silence; the
    // true peak is the sample peak unless asked for).
    Loudness result() const;

private:
    class MeasuringThread;
    struct State;
    std::unique_ptr<State> state_;
};

// The loudness of a short sound as it is heard when it repeats: a sound under
// the 400 ms of one measuring block is measured looped to at least that long.
Loudness measureSound(const float *mono, size_t frames, long rate, bool truePeak);

// An MP3 file decoded with libmpg123 and measured, true peak included; read
// with the job's pause, so that a stop ends it. Throws JobFailure (MediaFailed).
Loudness meterMp3(const QString &path, const core::Sleeper &pause);

// The true peak alone (dB full scale) of an MP3 file decoded with libmpg123;
// read with the job's pause. Throws JobFailure (MediaFailed).
double mp3TruePeakDb(const QString &path, const core::Sleeper &pause);

} // namespace talvorin::media
