#include "mediarunner.h"

#include "jobfailure.h"

#include <system_error>

FfmpegRun MediaRunner::runffmpeg(const QStringList &args, const QString &workingDirectory) {
    FfmpegRun run;
    try {
        run = ChildProcess::start(QStringLiteral("ffmpeg"), args, workingDirectory, quiet_);
    } catch (const std::system_error &e) {
        throw JobFailure(FailureKind::FfmpegMissing, e.what());
    }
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
