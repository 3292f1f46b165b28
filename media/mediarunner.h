#pragma once

#include "core/childprocess.h"

#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace talvorin::media {

using FfmpegRun = std::shared_ptr<core::ChildProcess>;

// Starts the ffmpeg and ffprobe programs and keeps a record of the runs it
// started, so that leftovers of an earlier job (or a stopped job's runs) can
// be ended without touching anyone else's.
class MediaRunner {
public:
    // quiet: ffmpeg's own output is discarded (a front end whose standard
    // error is the user's report); otherwise it goes where ours goes.
    explicit MediaRunner(bool quiet = false) : quiet_(quiet) {}

    // Starts "ffmpeg" with exactly these arguments in the working directory
    // (the caller's when empty; relative names in args are taken from there)
    // and returns at once; throws JobFailure (FfmpegMissing) when it cannot
    // be started.
    [[nodiscard]] FfmpegRun runffmpeg(const QStringList &args,
                                      const QString &workingDirectory = QString());
    // Starts "ffprobe" the same way, its standard output into outputFile.
    [[nodiscard]] FfmpegRun runffprobe(const QStringList &args, const QString &workingDirectory,
                                       const QString &outputFile);
    // Ends every recorded run that still runs, waits for each, empties the record.
    void killffmpeg();

private:
    FfmpegRun start(const QString &program, const QStringList &args,
                    const core::ChildOptions &options);

    const bool quiet_;
    std::mutex recordLock_;
    std::vector<FfmpegRun> record_;
};

} // namespace talvorin::media
