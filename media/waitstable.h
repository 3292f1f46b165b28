#pragma once

#include "core/sleeper.h"
#include "media/mediarunner.h"

#include <QString>
#include <functional>

namespace talvorin::media {

// How often a wait looks whether its ffmpeg run has ended, and how often it
// reads the output's size to move the progress bar.
constexpr double kExitPollSeconds = 0.01;
constexpr double kSizePollSeconds = 0.25;

struct WaitOptions {
    core::Sleeper sleep;
    // How long (in the sleeper's seconds) the output may go without growing
    // while its run still runs before the run counts as stuck; 0 for no bound.
    double idleLimitSeconds = 0;
};

// Waits for the ffmpeg run that writes path: returns as soon as it has ended
// with success and a non-empty output. While it runs, step runs after every
// size poll that saw the output grow (and once more when it grew before the
// end). Throws JobFailure (MediaFailed) when the run failed, ended without
// output, or was stuck for the idle limit, FileError when it failed with the
// disk beside its output full; a stuck run is ended first, and a failed or
// stuck run's output is removed.
void waitStable(const QString &path, const FfmpegRun &writer, const std::function<void()> &step,
                const WaitOptions &options);

} // namespace talvorin::media
