#pragma once

#include "core/jobstage.h"
#include "core/progresschannel.h"
#include "core/sleeper.h"
#include "core/worklayout.h"
#include "media/mediarunner.h"

#include <QString>
#include <functional>

namespace talvorin::media {

// What the media stages of a job use: the work root that holds the work
// folders and temporary files (and is ffmpeg's working directory), the runner
// whose record they add to, the progress channel, the sleep (injectable so
// tests need not wait) and the sink for the suggested video length (as
// HH:MM:SS).
struct MediaContext {
    core::WorkLayout work;
    MediaRunner *runner = nullptr;
    core::ProgressChannel *progress = nullptr;
    core::Sleeper sleep;
    std::function<void(const QString &)> showLength;
    // What the job is doing now, for the front end to put into words; may
    // be empty.
    std::function<void(const core::StageReport &)> showStage;

    void stage(const core::StageReport &report) const {
        if (showStage)
            showStage(report);
    }
    void stage(core::JobStage stage) const { this->stage(core::StageReport{stage}); }

    // Starts ffmpeg in the work root.
    [[nodiscard]] FfmpegRun runffmpeg(const QStringList &args) const {
        return runner->runffmpeg(args, work.root());
    }
};

} // namespace talvorin::media
