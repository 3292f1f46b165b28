/*
 * Gives each job of a command its work root, ffmpeg runner and context, and runs the job's body
 * under the run's cancel flag. A command passes run() a body that calls newWorkRoot(), newRunner()
 * and jobContext() and then does the work. stop() may come from another thread meanwhile, so the
 * mutex guards the list of runners that it and newRunner() both touch.
 */
#include "cli/clirun.h"

#include "cli/clitext.h"
#include "core/jobfailure.h"
#include "core/workfolders.h"
#include "jobs/pausetable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace talvorin::cli {

media::MediaRunner *CliRun::newRunner() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A std::list never moves its elements, so this pointer stays good while later calls add
    // runners. The CliRun owns the runner.
    return &runners_.emplace_back(true);
}

void CliRun::stop() {
    // The flag goes first, so that a job whose ffmpeg is killed finds the run already cancelled.
    cancel.cancel();
    std::lock_guard<std::mutex> lock(mutex_);
    for (media::MediaRunner &runner : runners_)
        runner.killffmpeg();
}

QString CliRun::newWorkRoot(const QString &name) const {
    const core::WorkLayout work(workDir + "/" + name);
    core::ensureFolder(work.assets());
    if (!systemDir.isEmpty()) {
        for (int seconds = 1; seconds <= 3; ++seconds)
            core::copyFile(systemDir + "/" + jobs::pauseClipName(seconds),
                           work.assets() + "/" + jobs::pauseClipName(seconds));
    }
    return work.root();
}

jobs::JobContext CliRun::jobContext(const QString &name, const QString &root,
                                    media::MediaRunner *runner, core::ProgressChannel *progress,
                                    core::RequestGate *gate) {
    const core::CancelFlag *flag = &cancel;
    // The context points into this CliRun (flag, paces, report) and borrows runner, progress and
    // gate, so it must not outlive any of them.
    jobs::JobContext ctx;
    ctx.settings = settings.services;
    ctx.media.work = core::WorkLayout(root);
    ctx.media.runner = runner;
    ctx.media.progress = progress;
    ctx.media.sleep = [flag](double s) { flag->sleep(s); };
    ctx.media.showLength = [](const QString &) {};
    ctx.media.showStage = [this, name](const core::StageReport &stage) {
        const QString text = cliText(stage);
        // A wait for a busy service is told as a line of its own, as the
        // window's status bar tells it.
        if (stage.retryCause != core::RetryCause::None)
            report->aside(name, text);
        report->stage(name, text);
    };
    ctx.play = [](const QString &) {};
    ctx.cancel = flag;
    ctx.gate = gate;
    ctx.speechCache = speechCache;
    ctx.paces = &paces;
    return ctx;
}

jobs::SpeechMaking CliRun::speechMaking() const {
    return {pronunciations, settings.loudness};
}

jobs::JobOutcome CliRun::run(const QString &name, const std::function<jobs::JobWarning()> &body) {
    const jobs::JobOutcome outcome = jobs::runJob(body, cancel, settings.services, nullptr);
    // A job that ends Done, with or without a warning, is left to the caller to report.
    if (outcome.end == jobs::JobOutcome::End::Failed)
        report->failed(name, cliText(outcome));
    // A stopped job is said as the window says it, so that a Ctrl+C never
    // leaves the user guessing what became of the file.
    else if (outcome.end == jobs::JobOutcome::End::Stopped)
        report->failed(name, QStringLiteral("已停止"));
    return outcome;
}

} // namespace talvorin::cli
