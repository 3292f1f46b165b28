#pragma once

namespace talvorin::media {

// Where every saved sound is brought: an integrated loudness (EBU R128) and a
// ceiling for its true peaks.
struct LoudnessTarget {
    // False leaves every level as the services and the music give it.
    bool enabled = true;
    double lufs = -16;
    double truePeakDb = -1.5;
};

// What EBU R128 measures of a sound: integrated loudness (LUFS; -70 for
// silence), the highest sample peak and true peak (dB full scale).
struct Loudness {
    double integrated = -70;
    double samplePeak = -200;
    double truePeak = -200;
    // The sample rate of the sound measured; 0 when unknown.
    long sampleRate = 0;
    bool silent() const { return integrated <= -69.9; }
};

// How far a published sound may lie from the target's loudness.
constexpr double kLoudnessToleranceLu = 0.5;

// The gain that takes `measured` to the target: 0 for silence or with the
// target off, at most 30 dB either way.
double gainToTarget(const Loudness &measured, const LoudnessTarget &target);
// Whether a sound measured so is at the target: its loudness within the
// tolerance, its true peaks under the ceiling (always, with the target off).
bool atTarget(const Loudness &measured, const LoudnessTarget &target);

} // namespace talvorin::media
