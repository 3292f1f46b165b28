#include "media/loudness.h"

#include <algorithm>
#include <cmath>

namespace talvorin::media {

namespace {
const double kMaxGainDb = 30;
} // namespace

double gainToTarget(const Loudness &measured, const LoudnessTarget &target) {
    if (!target.enabled || measured.silent())
        return 0;
    return std::clamp(target.lufs - measured.integrated, -kMaxGainDb, kMaxGainDb);
}

bool atTarget(const Loudness &measured, const LoudnessTarget &target) {
    if (!target.enabled)
        return true;
    return std::abs(measured.integrated - target.lufs) <= kLoudnessToleranceLu &&
           measured.truePeak <= target.truePeakDb;
}

} // namespace talvorin::media
