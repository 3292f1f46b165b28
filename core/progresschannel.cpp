/*
 * Turns two running values, one for synthesis and one for merging, into whole numbers for the
 * emitter, changing and reading them under progressLock.
 */
#include "core/progresschannel.h"

#include <cmath>

namespace talvorin::core {

void ProgressChannel::send(int value) {
    emitter_(value);
}

void ProgressChannel::resetProc(double value) {
    QMutexLocker lock(&progressLock);
    proc = value;
}

void ProgressChannel::resetProc2(double value) {
    QMutexLocker lock(&progressLock);
    proc2 = value;
}

void ProgressChannel::stepProgress(double increment) {
    QMutexLocker lock(&progressLock);
    // The emitter runs with the non-recursive lock held, so it must not call a locking method of
    // this object.
    send(static_cast<int>(std::floor(std::floor(proc) + increment)));
    const double next = proc + increment;
    proc = next >= progressplan::kSynthesisCap ? progressplan::kSynthesisCap : next;
}

void ProgressChannel::stepMerge(double cap) {
    QMutexLocker lock(&progressLock);
    // Sent before the advance: from 50 the steps emit 50, 50, 51.
    send(static_cast<int>(std::floor(proc2)));
    const double next = proc2 + progressplan::kMergeStep;
    proc2 = next >= cap ? cap : next;
}

double ProgressChannel::procValue() const {
    QMutexLocker lock(&progressLock);
    return proc;
}

} // namespace talvorin::core
