#pragma once

#include "core/jobstage.h"
#include "core/progresschannel.h"
#include "core/sleeper.h"
#include "core/worklayout.h"
#include "media/mediarunner.h"

#include <QString>
#include <functional>

// What the media stages of a job use: the work root that holds the work
// folders and temporary files (and is ffmpeg's working directory), the runner
// whose record they add to, the progress channel, the sleep (injectable so
// tests need not wait) and the sink for the suggested video length (as
// HH:MM:SS).
struct MediaContext {
    WorkLayout work;
    MediaRunner *runner = nullptr;
    ProgressChannel *progress = nullptr;
    Sleeper sleep;
    std::function<void(const QString &)> showLength;
    // What the job is doing now, for the front end to put into words; may
    // be empty.
    std::function<void(const StageReport &)> showStage;

    void stage(const StageReport &report) const {
        if (showStage)
            showStage(report);
    }
    void stage(JobStage stage) const { this->stage(StageReport{stage}); }

    // Starts ffmpeg in the work root.
    [[nodiscard]] FfmpegRun runffmpeg(const QStringList &args) const {
        return runner->runffmpeg(args, work.root());
    }
};
