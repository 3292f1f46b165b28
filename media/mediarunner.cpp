#include "media/mediarunner.h"

#include "core/jobfailure.h"

#include <system_error>

namespace talvorin::media {

FfmpegRun MediaRunner::start(const QString &program, const QStringList &args,
                             const core::ChildOptions &options) {
    FfmpegRun run;
    try {
        run = core::ChildProcess::start(program, args, options);
    } catch (const std::system_error &e) {
        throw core::JobFailure(core::FailureKind::FfmpegMissing, e.what());
    }
    std::lock_guard<std::mutex> lock(recordLock_);
    record_.push_back(run);
    return run;
}

FfmpegRun MediaRunner::runffmpeg(const QStringList &args, const QString &workingDirectory) {
    return start(QStringLiteral("ffmpeg"), args, {workingDirectory, quiet_, QString()});
}

FfmpegRun MediaRunner::runffprobe(const QStringList &args, const QString &workingDirectory,
                                  const QString &outputFile) {
    return start(QStringLiteral("ffprobe"), args, {workingDirectory, quiet_, outputFile});
}

void MediaRunner::killffmpeg() {
    std::lock_guard<std::mutex> lock(recordLock_);
    for (const FfmpegRun &run : record_)
        run->terminateAndWait();
    record_.clear();
}

} // namespace talvorin::media
