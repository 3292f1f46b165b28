#pragma once

#include "mediarunner.h"
#include "progresschannel.h"
#include "sleeper.h"
#include "worklayout.h"

#include <QString>
#include <functional>

// What the media stages of a job use: the work root that holds the work
// folders and temporary files (and is ffmpeg's working directory), the runner
// whose record they add to, the progress channel, the sleep (injectable so
// tests need not wait) and the sink for the suggested video length.
struct MediaContext {
    WorkLayout work;
    MediaRunner *runner = nullptr;
    ProgressChannel *progress = nullptr;
    Sleeper sleep;
    std::function<void(const QString &)> showLength;
    // What the job is doing now, in words for the status bar (正在合成语音
    // 3/8 段, 正在拼接音频, …); may be empty.
    std::function<void(const QString &)> showStage;

    void stage(const QString &text) const {
        if (showStage)
            showStage(text);
    }

    // Starts ffmpeg in the work root.
    [[nodiscard]] FfmpegRun runffmpeg(const QStringList &args) const {
        return runner->runffmpeg(args, work.root());
    }
};
