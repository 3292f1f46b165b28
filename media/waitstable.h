#pragma once

#include "mediarunner.h"
#include "sleeper.h"

#include <QString>
#include <functional>

struct WaitOptions {
    Sleeper sleep;
    // The run that writes the file, when there is one: the file is not taken
    // as finished while it still runs, and its failure fails the wait.
    FfmpegRun writer;
    // Most polls in a row that see no progress (no file yet, or an unchanged
    // size while the writer still runs) before the wait gives up; 0 for no bound.
    int maxIdlePolls = 0;
};

// Polls the file's size every interval until two successive polls agree,
// running step after every poll that saw it change. Throws JobFailure
// (MediaFailed) when the writer failed or ended without the file, or the
// bound is reached.
void waitStable(const QString &path, double interval, const std::function<void()> &step,
                const WaitOptions &options);
