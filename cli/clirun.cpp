#include "clirun.h"

#include "jobfailure.h"
#include "workfolders.h"

#include <QCoreApplication>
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
    const QString root = workDir + "/" + name;
    ensureFolder(root + "/system");
    if (!systemDir.isEmpty()) {
        for (const char *clip : {"1s.mp3", "2s.mp3", "3s.mp3"})
            QFile::copy(systemDir + "/" + clip, root + "/system/" + QString(clip));
    }
    return root;
}

JobContext CliRun::jobContext(const QString &name, const QString &root, MediaRunner *runner,
                              ProgressChannel *progress, RequestGate *gate) {
    const CancelFlag *flag = &cancel;
    MediaContext media{root,
                       runner,
                       progress,
                       [flag](double s) { flag->sleep(s); },
                       [](const QString &) {},
                       [this, name](const QString &text) { report->stage(name, text); }};
    return JobContext{settings.services,      media, [](const QString &) {},
                      [](const QString &) {}, flag,  settings.mix,
                      settings.subtitles,     gate};
}

bool CliRun::reported(const QString &name, const std::function<void()> &body) {
    try {
        body();
        return true;
    } catch (const JobFailure &e) {
        if (e.kind() != FailureKind::Cancelled)
            report->failed(name, e.userMessage());
    } catch (const std::exception &) {
        report->failed(name, unexpectedFailureMessage());
    }
    return false;
}

QString firstWithSuffix(const QString &folder, const QString &suffix) {
    const QStringList names = QDir(folder).entryList({"*" + suffix}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : folder + "/" + names.first();
}

void publishFiles(const QList<QPair<QString, QString>> &files) {
    QStringList partials;
    for (const auto &file : files) {
        const QFileInfo target(file.second);
        partials << target.absolutePath() + "/." + target.fileName() + "." +
                        QString::number(QCoreApplication::applicationPid()) + ".part";
    }
    try {
        for (int i = 0; i < files.size(); ++i) {
            QFile::remove(partials[i]);
            copyFile(files[i].first, partials[i]);
        }
        for (int i = 0; i < files.size(); ++i)
            replaceFile(partials[i], files[i].second);
    } catch (...) {
        for (const QString &partial : partials)
            QFile::remove(partial);
        throw;
    }
}
