#include "media/levelspeech.h"

#include "media/loudnessmeter.h"
#include "media/peaklimiter.h"

#include <algorithm>
#include <cmath>

namespace talvorin::media {

namespace {

// A voice whose peaks stand far above its loudness needs much of them held
// back to reach the target under the ceiling; beyond this it stays quieter.
const double kMostMakeUpDb = 10;
// What the limiter takes is given back until the loudness is this close.
const double kMakeUpPrecisionLu = 0.1;
const int kMakeUpRounds = 5;
// The limiter is fed this many samples at a time: it holds little more than
// its look-ahead, and the gain is applied on the way in.
const size_t kBlockSamples = 8192;
const size_t kFinishRoom = 4096;

Loudness measured(const std::vector<float> &mono, long rate) {
    return measureSound(mono.data(), mono.size(), rate, false);
}

// The sound with the gain, limited, into `out` (whose room is kept from one
// round to the next).
void limitInto(const std::vector<float> &mono, long rate, double gainDb, double ceilingDb,
               std::vector<float> *out, const core::Sleeper &pause) {
    out->clear();
    // The limiter's last block runs a look-ahead past the end before it is
    // cut back: room for it spares moving the whole sound to a larger home.
    out->reserve(mono.size() + kFinishRoom);
    PeakLimiter limiter(1, rate, ceilingDb);
    const float factor = static_cast<float>(std::pow(10, gainDb / 20));
    std::vector<float> block;
    for (size_t at = 0; at < mono.size(); at += kBlockSamples) {
        const size_t count = std::min(kBlockSamples, mono.size() - at);
        block.assign(mono.begin() + static_cast<long>(at),
                     mono.begin() + static_cast<long>(at + count));
        for (float &sample : block)
            sample *= factor;
        limiter.process(block.data(), count, out, at + count == mono.size());
        pause(0);
    }
}

} // namespace

Levelling levelSpeech(std::vector<float> *mono, long rate, const LoudnessTarget &target,
                      const core::Sleeper &pause) {
    Levelling done;
    done.before = measured(*mono, rate);
    done.gainDb = gainToTarget(done.before, target);
    if (!target.enabled || done.before.silent())
        return done;
    const double ceiling = target.truePeakDb - kEncodingHeadroomDb;
    // Where no peak, between the samples included, passes the ceiling with
    // the gain, the limiter would change nothing: the gain alone is exact,
    // and so is the loudness it gives.
    const auto needsLimiting = [&](double gainDb) {
        return peaksOver(mono->data(), mono->size(), 1,
                         limiterCeiling(ceiling) / std::pow(10, gainDb / 20));
    };
    if (!needsLimiting(done.gainDb) &&
        std::abs(target.lufs - done.before.integrated - done.gainDb) <= kMakeUpPrecisionLu) {
        applyGain(mono, done.gainDb);
        return done;
    }
    std::vector<float> out;
    const auto level = [&](double gainDb) {
        done.limited = needsLimiting(gainDb);
        if (done.limited) {
            limitInto(*mono, rate, gainDb, ceiling, &out, pause);
        } else {
            out.assign(mono->begin(), mono->end());
            applyGain(&out, gainDb);
        }
        return target.lufs - measured(out, rate).integrated;
    };
    const double plain = done.gainDb;
    double shortBy = level(done.gainDb);
    // The limiter takes back part of every gain added (and a gain held at
    // its bound falls short): each round steps by the shortfall over what the
    // last step gave per dB (at first, as if it took nothing), which lands
    // in two or three rounds.
    double perDb = 1;
    for (int round = 0; round < kMakeUpRounds; ++round) {
        if (std::abs(shortBy) <= kMakeUpPrecisionLu ||
            (shortBy > 0 && done.gainDb >= plain + kMostMakeUpDb))
            break;
        const double from = done.gainDb;
        done.gainDb = std::min(plain + kMostMakeUpDb, done.gainDb + shortBy / perDb);
        const double before = shortBy;
        shortBy = level(done.gainDb);
        if (done.gainDb != from && before - shortBy > 0.01)
            perDb = std::clamp((before - shortBy) / (done.gainDb - from), 0.05, 1.0);
    }
    *mono = std::move(out);
    return done;
}

} // namespace talvorin::media
