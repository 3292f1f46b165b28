#include "progresschannel.h"

#include <cmath>

void ProgressChannel::send(int value) {
    emitter_(QString::number(value));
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
    send(static_cast<int>(std::floor(std::floor(proc) + increment)));
    proc = proc + increment >= 95 ? 95 : proc + increment;
}

void ProgressChannel::stepMerge(double cap) {
    QMutexLocker lock(&progressLock);
    send(static_cast<int>(std::floor(proc2)));
    proc2 = proc2 + 0.5 >= cap ? cap : proc2 + 0.5;
}

double ProgressChannel::procValue() const {
    QMutexLocker lock(&progressLock);
    return proc;
}
