#include "clirun.h"

#include "jobfailure.h"
#include "pausetable.h"
#include "workfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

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
    ctx.media.showStage = [this, name](const QString &text) {
        // A wait for a busy service is told as a line of its own, as the
        // window's status bar tells it.
        if (text.contains(QStringLiteral("正在重试")))
            report->aside(name, text);
        report->stage(name, text);
    };
    ctx.play = [](const QString &) {};
    ctx.cancel = flag;
    ctx.mix = settings.mix;
    ctx.loudness = settings.loudness;
    ctx.subtitles = settings.subtitles;
    ctx.gate = gate;
    ctx.speechCache = speechCache;
    ctx.pronunciations = pronunciations;
    return ctx;
}

JobOutcome CliRun::run(const QString &name, const std::function<JobResult()> &body) {
    const JobOutcome outcome =
        runJob(body, cancel, settings.services, FrontEnd::CommandLine, nullptr);
    if (outcome.end == JobOutcome::End::Failed)
        report->failed(name, outcome.message);
    return outcome;
}

namespace {
// Puts the file in place only where no file of that name is (or, told to
// replace, over it) in one step; false with errno set when it cannot.
bool putInPlace(const QString &from, const QString &to, bool replace) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (replace)
        return std::rename(source.constData(), target.constData()) == 0;
    return renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                     RENAME_NOREPLACE) == 0;
}
} // namespace

void publishFiles(const QList<QPair<QString, QString>> &files, bool replace) {
    QStringList partials;
    for (const auto &file : files) {
        const QFileInfo target(file.second);
        partials << target.absolutePath() + "/." + target.fileName() + "." +
                        QString::number(QCoreApplication::applicationPid()) + ".part";
    }
    QStringList placed;
    try {
        for (int i = 0; i < files.size(); ++i) {
            QFile::remove(partials[i]);
            if (!QFile::copy(files[i].first, partials[i]))
                throw JobFailure::naming(FailureKind::OutputUnwritable, files[i].second,
                                         "cannot copy to " + partials[i].toStdString());
        }
        for (int i = 0; i < files.size(); ++i) {
            if (!putInPlace(partials[i], files[i].second, replace))
                throw JobFailure::naming(
                    errno == EEXIST ? FailureKind::OutputExists : FailureKind::OutputUnwritable,
                    files[i].second, "cannot put " + files[i].second.toStdString() + " in place");
            placed << files[i].second;
        }
    } catch (...) {
        for (const QString &partial : partials)
            QFile::remove(partial);
        // What this call put in place is half a result without the rest;
        // without replace nothing of anyone else's was there before.
        if (!replace) {
            for (const QString &file : placed)
                QFile::remove(file);
        }
        throw;
    }
}
