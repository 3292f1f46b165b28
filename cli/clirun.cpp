#include "cli/clirun.h"

#include "cli/clitext.h"
#include "core/jobfailure.h"
#include "core/workfolders.h"
#include "jobs/pausetable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

MediaRunner *CliRun::newRunner() {
    std::lock_guard<std::mutex> lock(mutex_);
    return &runners_.emplace_back(true);
}

void CliRun::stop() {
    cancel.cancel();
    std::lock_guard<std::mutex> lock(mutex_);
    for (MediaRunner &runner : runners_)
        runner.killffmpeg();
}

QString CliRun::newWorkRoot(const QString &name) const {
    const WorkLayout work(workDir + "/" + name);
    ensureFolder(work.assets());
    if (!systemDir.isEmpty()) {
        for (int seconds = 1; seconds <= 3; ++seconds)
            copyFile(systemDir + "/" + pauseClipName(seconds),
                     work.assets() + "/" + pauseClipName(seconds));
    }
    return work.root();
}

JobContext CliRun::jobContext(const QString &name, const QString &root, MediaRunner *runner,
                              ProgressChannel *progress, RequestGate *gate) {
    const CancelFlag *flag = &cancel;
    JobContext ctx;
    ctx.settings = settings.services;
    ctx.media.work = WorkLayout(root);
    ctx.media.runner = runner;
    ctx.media.progress = progress;
    ctx.media.sleep = [flag](double s) { flag->sleep(s); };
    ctx.media.showLength = [](const QString &) {};
    ctx.media.showStage = [this, name](const StageReport &stage) {
        const QString text = cliText(stage);
        // A wait for a busy service is told as a line of its own, as the
        // window's status bar tells it.
        if (stage.retryCause != RetryCause::None)
            report->aside(name, text);
        report->stage(name, text);
    };
    ctx.play = [](const QString &) {};
    ctx.cancel = flag;
    ctx.gate = gate;
    ctx.speechCache = speechCache;
    return ctx;
}

SpeechMaking CliRun::speechMaking() const {
    return {pronunciations, settings.loudness};
}

JobOutcome CliRun::run(const QString &name, const std::function<JobWarning()> &body) {
    const JobOutcome outcome = runJob(body, cancel, settings.services, nullptr);
    if (outcome.end == JobOutcome::End::Failed)
        report->failed(name, cliText(outcome));
    // A stopped job is said as the window says it, so that a Ctrl+C never
    // leaves the user guessing what became of the file.
    else if (outcome.end == JobOutcome::End::Stopped)
        report->failed(name, QStringLiteral("已停止"));
    return outcome;
}
