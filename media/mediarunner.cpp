#include "mediarunner.h"

FfmpegRun MediaRunner::runffmpeg(const QStringList &args) {
    FfmpegRun run = ChildProcess::start(QStringLiteral("ffmpeg"), args);
    std::lock_guard<std::mutex> lock(recordLock_);
    record_.push_back(run);
    return run;
}

void MediaRunner::killffmpeg() {
    std::lock_guard<std::mutex> lock(recordLock_);
    for (const FfmpegRun &run : record_)
        run->terminateAndWait();
    record_.clear();
}
