#pragma once

#include "cli/report.h"
#include "config/settings.h"
#include "core/cancelflag.h"
#include "jobs/jobcontext.h"
#include "jobs/jobrunner.h"
#include "jobs/speechrequest.h"
#include "media/mediarunner.h"

#include <QString>
#include <functional>
#include <list>
#include <mutex>

namespace talvorin::cli {

// What every command of one run shares: the settings, the private work folder
// (under the system's temporary folder), the pause clips, the cancel flag that
// Ctrl+C sets, the services' paces, and the ffmpeg runners to stop with it.
class CliRun {
public:
    CliRun(config::AppSettings settings, QString workDir, QString systemDir, Reporter *report)
        : settings(std::move(settings)), workDir(std::move(workDir)),
          systemDir(std::move(systemDir)), report(report) {
        paces.setLimits(this->settings.services);
    }

    // A new runner whose ffmpeg runs stop() ends.
    media::MediaRunner *newRunner();
    // Cancels every job and ends every ffmpeg run of the run's runners.
    void stop();
    // Prepares a work root of its own under workDir (with the pause clips
    // that were found), so that jobs running at once never share a folder.
    // Throws JobFailure (FileError) when it cannot.
    QString newWorkRoot(const QString &name) const;
    // The context of a job reported under `name`: its progress and stages go
    // to the report, its sleeps end at the run's cancel flag; its diagnostic
    // and worker lines go nowhere (standard output and error are the user's).
    jobs::JobContext jobContext(const QString &name, const QString &root,
                                media::MediaRunner *runner, core::ProgressChannel *progress,
                                core::RequestGate *gate);
    // Runs the job body as the window runs its jobs; a failure is reported
    // under `name` in the command line's words (a stop is no failure of the
    // file).
    jobs::JobOutcome run(const QString &name, const std::function<jobs::JobWarning()> &body);
    // How the run's saves make their speech: the dictionary and the loudness
    // of the settings.
    jobs::SpeechMaking speechMaking() const;

    const config::AppSettings settings;
    const QString workDir;
    // The folder of the pause clips (1s.mp3, 2s.mp3, 3s.mp3); empty when none was found.
    const QString systemDir;
    Reporter *const report;
    core::CancelFlag cancel;
    // The speech kept for the next saves, shared with the window; none for --no-cache.
    tts::SpeechCache *speechCache = nullptr;
    // The pronunciation dictionary every save of the run reads through.
    core::Pronunciations pronunciations;
    // How fast each service is sent the requests of all the run's saves.
    tts::ServicePaces paces;

private:
    std::mutex mutex_;
    std::list<media::MediaRunner> runners_;
};

} // namespace talvorin::cli
