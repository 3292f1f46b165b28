#include "levelspeech.h"

#include "loudnessmeter.h"
#include "peaklimiter.h"

#include <algorithm>
#include <cmath>

namespace {

// True peaks lie at most this far over the sample peaks of speech at the
// rates the program uses: below that, the limiter would have nothing to do.
const double kInterSampleRoomDb = 3;
// A voice whose peaks stand far above its loudness needs much of them held
// back to reach the target under the ceiling; beyond this it stays quieter.
const double kMostMakeUpDb = 10;
// What the limiter takes is given back until the loudness is this close.
const double kMakeUpPrecisionLu = 0.1;
const int kMakeUpRounds = 5;

Loudness measured(const std::vector<float> &mono, long rate) {
    return measureSound(mono.data(), mono.size(), rate, false);
}

std::vector<float> limited(std::vector<float> mono, long rate, double gainDb, double ceilingDb) {
    applyGain(&mono, gainDb);
    PeakLimiter limiter(1, rate, ceilingDb);
    std::vector<float> out;
    out.reserve(mono.size());
    limiter.process(mono.data(), mono.size(), &out, true);
    return out;
}

} // namespace

Levelling levelSpeech(std::vector<float> *mono, long rate, const LoudnessTarget &target) {
    Levelling done;
    done.before = measured(*mono, rate);
    done.gainDb = gainToTarget(done.before, target);
    if (!target.enabled || done.before.silent())
        return done;
    const double ceiling = target.truePeakDb - kEncodingHeadroomDb;
    if (done.before.samplePeak + done.gainDb <= ceiling - kInterSampleRoomDb) {
        applyGain(mono, done.gainDb);
        return done;
    }
    done.limited = true;
    const double plain = done.gainDb;
    std::vector<float> out = limited(*mono, rate, done.gainDb, ceiling);
    double shortBy = target.lufs - measured(out, rate).integrated;
    // The limiter takes back part of every gain added: each round steps by
    // the shortfall over what the last step gave per dB (at first, as if it
    // took nothing), which lands in two or three rounds.
    double perDb = 1;
    for (int round = 0; round < kMakeUpRounds; ++round) {
        if (std::abs(shortBy) <= kMakeUpPrecisionLu ||
            (shortBy > 0 && done.gainDb >= plain + kMostMakeUpDb))
            break;
        const double from = done.gainDb;
        done.gainDb = std::min(plain + kMostMakeUpDb, done.gainDb + shortBy / perDb);
        out = limited(*mono, rate, done.gainDb, ceiling);
        const double before = shortBy;
        shortBy = target.lufs - measured(out, rate).integrated;
        if (done.gainDb != from && before - shortBy > 0.01)
            perDb = std::clamp((before - shortBy) / (done.gainDb - from), 0.05, 1.0);
    }
    *mono = std::move(out);
    return done;
}
