#pragma once

#include "core/progressplan.h"

#include <QMutex>
#include <functional>

namespace talvorin::core {

// The progress accumulators shared by a job and its worker threads, and the
// emitter that carries a value to the progress bar. Every reset and every
// step (emission plus advance) holds progressLock, so the emitted sequence is
// the same however the workers interleave.
class ProgressChannel {
public:
    // Receives each value for the bar, 0-100; the window turns it into text.
    using Emitter = std::function<void(int)>;

    explicit ProgressChannel(Emitter emitter) : emitter_(std::move(emitter)) {}

    void send(int value);
    void resetProc(double value);
    void resetProc2(double value);
    // One synthesis step: emit floor(floor(proc) + increment), then advance
    // proc by the increment, up to progressplan::kSynthesisCap.
    void stepProgress(double increment);
    // One merge step: emit floor(proc2), then advance proc2 by
    // progressplan::kMergeStep, up to the cap.
    void stepMerge(double cap);

    double procValue() const;

private:
    Emitter emitter_;
    mutable QMutex progressLock;
    double proc = progressplan::kSynthesisFrom;
    double proc2 = progressplan::kMergeFrom;
};

} // namespace talvorin::core
