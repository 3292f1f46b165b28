#pragma once

#include "core/sleeper.h"
#include "media/loudness.h"

#include <vector>

namespace talvorin::media {

// MP3 encoding raises true peaks by up to about a decibel: sound is limited
// this far under the target's ceiling before it is encoded.
constexpr double kEncodingHeadroomDb = 1.0;

// What levelling did to a sound: its gain, whether the limiter held its peaks,
// and its loudness before.
struct Levelling {
    double gainDb = 0;
    bool limited = false;
    Loudness before;
};

// Brings a mono sound to the target in place: the gain that takes its
// integrated loudness there and, only where its peaks would then pass the
// ceiling (the target's true peak less kEncodingHeadroomDb), a true-peak
// limiter, with the loudness the limiter took given back in the gain (up to
// 10 dB). Nothing changes with the target off or for silence. pause(0) is
// called between blocks of the limiter, so that a stopped job's pause ends it.
Levelling levelSpeech(std::vector<float> *mono, long rate, const LoudnessTarget &target,
                      const core::Sleeper &pause);

} // namespace talvorin::media
