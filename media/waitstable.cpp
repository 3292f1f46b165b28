#include "media/waitstable.h"

#include "core/jobfailure.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cmath>

namespace talvorin::media {

namespace {
const int kExitPollsPerSizePoll =
    static_cast<int>(std::lround(kSizePollSeconds / kExitPollSeconds));

// An encoder stops at its first write that does not fit: less room than this
// beside its output when it failed means the disk, not the input, stopped it.
const qint64 kNearlyFullBytes = 1 << 20;

qint64 sizeOf(const QString &path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

bool roomRanOutBeside(const QString &path) {
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    return disk.isValid() && disk.isReady() && disk.bytesAvailable() < kNearlyFullBytes;
}
} // namespace

void waitStable(const QString &path, const FfmpegRun &writer, const std::function<void()> &step,
                const WaitOptions &options) {
    qint64 previous = 0;
    double idleSeconds = 0;
    auto grew = [&] {
        const qint64 size = sizeOf(path);
        if (size == previous)
            return false;
        previous = size;
        return true;
    };
    for (int poll = 1;; ++poll) {
        const core::RunState state = writer->state();
        if (state == core::RunState::Failed) {
            // Read while what it wrote still takes its room.
            const bool diskFull = roomRanOutBeside(path);
            // What a failed run wrote is no result, whatever its size.
            QFile::remove(path);
            if (diskFull)
                throw core::JobFailure(core::FailureKind::FileError,
                                       "no room left on the disk for " + path.toStdString());
            throw core::JobFailure(core::FailureKind::MediaFailed,
                                   "ffmpeg failed writing " + path.toStdString());
        }
        if (state == core::RunState::Succeeded) {
            // The state is read before the size, so the size read now is final.
            if (sizeOf(path) == 0)
                throw core::JobFailure(core::FailureKind::MediaFailed,
                                       "ffmpeg ended without writing " + path.toStdString());
            if (grew() && step)
                step();
            return;
        }
        options.sleep(kExitPollSeconds);
        idleSeconds += kExitPollSeconds;
        if (poll % kExitPollsPerSizePoll != 0)
            continue;
        if (grew()) {
            idleSeconds = 0;
            if (step)
                step();
        } else if (options.idleLimitSeconds > 0 && idleSeconds >= options.idleLimitSeconds) {
            // A stuck run is ended, and its half-written output goes with it.
            writer->terminateAndWait();
            QFile::remove(path);
            throw core::JobFailure(core::FailureKind::MediaFailed,
                                   "gave up waiting for " + path.toStdString() +
                                       ": ffmpeg stopped making progress");
        }
    }
}

} // namespace talvorin::media
