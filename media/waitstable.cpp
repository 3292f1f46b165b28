#include "waitstable.h"

#include "jobfailure.h"

#include <QFileInfo>

void waitStable(const QString &path, double interval, const std::function<void()> &step,
                const WaitOptions &options) {
    qint64 previous = 0;
    int idlePolls = 0;
    auto idle = [&](const char *why) {
        if (options.maxIdlePolls > 0 && ++idlePolls > options.maxIdlePolls)
            throw JobFailure(FailureKind::MediaFailed,
                             "gave up waiting for " + path.toStdString() + ": " + why);
        options.sleep(interval);
    };
    for (;;) {
        // The writer's state is read before the size, so a writer seen as ended
        // guarantees the size read after it is final.
        const RunState writer = options.writer ? options.writer->state() : RunState::Succeeded;
        const QFileInfo info(path);
        if (!info.exists()) {
            if (options.writer && writer != RunState::Running)
                throw JobFailure(FailureKind::MediaFailed,
                                 "ffmpeg ended without writing " + path.toStdString());
            idle("the file never appeared");
            continue;
        }
        const qint64 size = info.size();
        if (size == previous) {
            if (writer == RunState::Failed)
                throw JobFailure(FailureKind::MediaFailed,
                                 "ffmpeg failed writing " + path.toStdString());
            if (writer == RunState::Succeeded)
                return;
            idle("ffmpeg stopped making progress");
            continue;
        }
        previous = size;
        idlePolls = 0;
        options.sleep(interval);
        if (step)
            step();
    }
}
