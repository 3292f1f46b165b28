#pragma once

#include "cancelflag.h"
#include "jobcontext.h"
#include "mediarunner.h"
#include "report.h"
#include "settings.h"

#include <QString>
#include <functional>
#include <list>
#include <mutex>

// What every command of one run shares: the settings, the private work folder
// (under the system's temporary folder), the pause clips, the cancel flag that
// Ctrl+C sets, and the ffmpeg runners to stop with it.
class CliRun {
public:
    CliRun(AppSettings settings, QString workDir, QString systemDir, Reporter *report)
        : settings(std::move(settings)), workDir(std::move(workDir)),
          systemDir(std::move(systemDir)), report(report) {}

    // A new runner whose ffmpeg runs stop() ends.
    MediaRunner *newRunner();
    // Cancels every job and ends every ffmpeg run of the run's runners.
    void stop();
    // Prepares a work root of its own under workDir (with the pause clips),
    // so that jobs running at once never share a folder.
    QString newWorkRoot(const QString &name) const;
    // The context of a job reported under `name`: its progress and stages go
    // to the report, its sleeps end with the run's cancel flag.
    JobContext jobContext(const QString &name, const QString &root, MediaRunner *runner,
                          ProgressChannel *progress, RequestGate *gate);
    // Runs the job body; true when it got through. A failure is reported with
    // the window's message (a stop is not a failure of the file).
    bool reported(const QString &name, const std::function<void()> &body);

    const AppSettings settings;
    const QString workDir;
    // The folder of the pause clips (1s.mp3, 2s.mp3, 3s.mp3); empty when none was found.
    const QString systemDir;
    Reporter *const report;
    CancelFlag cancel;

private:
    std::mutex mutex_;
    std::list<MediaRunner> runners_;
};

// The first file name in `folder` that has this extension, by name; empty for none.
QString firstWithSuffix(const QString &folder, const QString &suffix);
// Copies each file (from, to) to a temporary name beside its target, and only
// when all are copied puts each in place in one step: a failure leaves no
// partial file. Throws JobFailure.
void publishFiles(const QList<QPair<QString, QString>> &files);
