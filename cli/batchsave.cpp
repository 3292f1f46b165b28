#include "cli/batchsave.h"

#include "cli/clitext.h"
#include "config/textimport.h"
#include "core/progresschannel.h"
#include "core/publishfiles.h"
#include "core/requestgate.h"
#include "core/workfolders.h"
#include "jobs/pausetable.h"
#include "jobs/projectfile.h"
#include "jobs/savejob.h"
#include "jobs/segmentscsv.h"
#include "jobs/settingscheck.h"
#include "jobs/synthesis.h"
#include "tts/voicecatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <cstdio>
#include <thread>

namespace talvorin::cli {

namespace {

// The services' rate limits allow no more than this many requests at once,
// however many files are saved together.
const int kRequestsInFlight = 10;

struct FileJob {
    QString name; // as given on the command line
    QString stem; // names the results
    jobs::SaveRequest request;
    QString problem; // set when the file fails before any request
};

QStringList outputsOf(const QString &outDir, const QString &stem) {
    const QString base = QDir::cleanPath(outDir + "/" + stem);
    return {base + ".mp3", base + ".ass", base + ".srt"};
}

QByteArray readStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return QByteArray();
    return in.readAll();
}

// Why the segments table cannot be saved with the pause clips found; empty
// when it can.
QString pauseClipProblem(const QList<jobs::SpeechRow> &rows, const QString &systemDir,
                         const QStringList &searched) {
    for (const jobs::SpeechRow &row : rows) {
        if (row.pauseSeconds == 0)
            continue;
        const QString clip = jobs::pauseClipName(row.pauseSeconds);
        if (systemDir.isEmpty() || !QFileInfo(systemDir + "/" + clip).isFile())
            return "找不到停顿音频 " + clip + "（已查找：" +
                   (systemDir.isEmpty() ? searched.join("、") : systemDir) + "）";
    }
    return QString();
}

// The project's save, its music (unless --music names another) checked as
// --music is, before any request.
FileJob projectJob(const SaveOptions &options, const QString &systemDir,
                   const QStringList &searched) {
    FileJob job{QFileInfo(options.project).fileName(),
                QFileInfo(options.project).completeBaseName(), jobs::SaveRequest(), QString()};
    try {
        // A project holds the window's inputs, its captions checked on reading.
        job.request =
            jobs::saveRequestOf(jobs::jobInputsOf(jobs::readProjectFile(options.project)));
    } catch (const jobs::ProjectError &e) {
        job.problem = "无法读取工程：" + QString::fromStdString(e.what());
        return job;
    }
    if (!options.music.isEmpty())
        job.request.musicPath = options.music;
    else if (!job.request.musicPath.isEmpty() && !QFileInfo(job.request.musicPath).isReadable())
        job.problem = "工程中的背景音乐文件不存在或无法读取：" + job.request.musicPath;
    else if (job.request.segments && job.request.rows.isEmpty())
        job.problem = QStringLiteral("工程的分段表格中没有内容：请在工程中至少写一段");
    else if (job.request.segments)
        job.problem = pauseClipProblem(job.request.rows, systemDir, searched);
    return job;
}

// Reads and checks every input before any request is made.
QList<FileJob> prepare(const SaveOptions &options, const QString &systemDir,
                       const QStringList &searched) {
    QList<FileJob> jobs;
    // The options' names were checked against the voice tables as they were read.
    jobs::SaveRequest base;
    base.voice = tts::resolveVoice(options.voiceLabel, options.speedLabel, options.pitchLabel);
    base.musicPath = options.music;
    for (const QString &file : options.files) {
        FileJob job{file, file == "-" ? "stdin" : QFileInfo(file).completeBaseName(), base,
                    QString()};
        const config::TextFile text =
            file == "-" ? config::decodeText(readStandardInput()) : config::readTextFile(file);
        if (text.ok())
            job.request.text = text.text;
        else
            job.problem = cliText(text, file);
        jobs << job;
    }
    if (!options.segmentsCsv.isEmpty()) {
        FileJob job{QFileInfo(options.segmentsCsv).fileName(),
                    QFileInfo(options.segmentsCsv).completeBaseName(), base, QString()};
        job.request.segments = true;
        const config::TextFile csv = config::readTextFile(options.segmentsCsv);
        try {
            if (!csv.ok())
                throw jobs::SegmentsError(cliText(csv, options.segmentsCsv).toStdString());
            // The table's captions are checked as it is read.
            job.request.rows = jobs::speechRowsOf(jobs::readSegmentsCsv(
                csv.text, options.voiceLabel, options.speedLabel, options.pitchLabel));
            job.problem = pauseClipProblem(job.request.rows, systemDir, searched);
        } catch (const jobs::SegmentsError &e) {
            job.problem = QString::fromStdString(e.what());
        }
        jobs << job;
    }
    if (!options.project.isEmpty())
        jobs << projectJob(options, systemDir, searched);
    QSet<QString> stems;
    for (FileJob &job : jobs) {
        if (job.problem.isEmpty() && stems.contains(job.stem))
            job.problem = "与另一个输入文件同名：结果会互相覆盖，请改名";
        stems.insert(job.stem);
        if (!job.problem.isEmpty() || options.force)
            continue;
        for (const QString &output : outputsOf(options.outDir, job.stem)) {
            if (QFileInfo::exists(output)) {
                job.problem = cliText(core::FailureKind::OutputExists, output);
                break;
            }
        }
    }
    return jobs;
}

// One save in its own work root; true when its results are in place and it
// met nothing to warn of. A save whose music could not be mixed publishes its
// speech and subtitles all the same, and says why it has no music.
bool saveOne(const FileJob &job, const SaveOptions &options, CliRun &run,
             media::MediaRunner *runner, const QString &root, core::RequestGate *gate) {
    core::ProgressChannel progress(
        [&run, &job](int value) { run.report->progress(job.name, value); });
    jobs::JobContext ctx = run.jobContext(job.name, root, runner, &progress, gate);
    ctx.services = jobs::servicesOf(job.request);
    if (const std::optional<jobs::LongSynthesis> longSave = jobs::longSynthesis(job.request))
        run.report->aside(job.name, cliText(*longSave));
    jobs::SaveResult made;
    const jobs::JobOutcome saved = run.run(job.name, [&] {
        jobs::SaveRequest request = job.request;
        request.mix = run.settings.mix;
        if (options.musicBelowVoice)
            request.mix.belowVoiceDb = *options.musicBelowVoice;
        request.making = run.speechMaking();
        made = jobs::mainx(ctx, request);
        return made.warning;
    });
    if (saved.end != jobs::JobOutcome::End::Done)
        return false;
    const QStringList targets = outputsOf(options.outDir, job.stem);
    const jobs::JobOutcome published = run.run(job.name, [&] {
        core::publishFiles(
            {{made.speech, targets[0]}, {made.subtitles, targets[1]}, {made.srt, targets[2]}},
            options.force);
        return jobs::JobWarning();
    });
    if (published.end != jobs::JobOutcome::End::Done)
        return false;
    if (saved.warning) {
        run.report->failed(job.name, cliText(saved));
        return false;
    }
    run.report->done(job.name, targets[0]);
    return true;
}

} // namespace

int saveFiles(const SaveOptions &options, CliRun &run, const QStringList &searched) {
    const int all = options.files.size() + (options.segmentsCsv.isEmpty() ? 0 : 1) +
                    (options.project.isEmpty() ? 0 : 1);
    if (!QDir().mkpath(options.outDir)) {
        run.report->failed(options.outDir, "无法创建输出文件夹");
        return all;
    }
    // Checked before any request: a missing file would fail every save after
    // its speech had been paid for.
    if (!options.music.isEmpty() && !QFileInfo(options.music).isReadable()) {
        run.report->failed(options.music,
                           "背景音乐文件不存在或无法读取：请检查 --music 指定的文件");
        return all;
    }
    const QList<FileJob> jobs = prepare(options, run.systemDir, searched);
    std::atomic<int> failures{0};
    for (const FileJob &job : jobs) {
        if (!job.problem.isEmpty()) {
            run.report->failed(job.name, job.problem);
            ++failures;
        }
    }
    core::RequestGate gate(kRequestsInFlight);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    const int workerCount = std::min<int>(options.jobs, jobs.size());
    QStringList roots;
    const jobs::JobOutcome prepared = run.run(QDir::tempPath(), [&] {
        for (int slot = 0; slot < workerCount; ++slot)
            roots << run.newWorkRoot("save-" + QString::number(slot));
        return jobs::JobWarning();
    });
    if (prepared.end != jobs::JobOutcome::End::Done)
        return all;
    for (const QString &root : roots) {
        media::MediaRunner *runner = run.newRunner();
        workers.emplace_back([&, runner, root] {
            for (int i = next++; i < jobs.size() && !run.cancel.cancelled(); i = next++) {
                if (jobs[i].problem.isEmpty() &&
                    !saveOne(jobs[i], options, run, runner, root, &gate))
                    ++failures;
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    return failures;
}

} // namespace talvorin::cli
