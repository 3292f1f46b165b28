#include "batchsave.h"

#include "progresschannel.h"
#include "requestgate.h"
#include "savejob.h"
#include "segmentscsv.h"
#include "textimport.h"
#include "workfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// The services' rate limits allow no more than this many requests at once,
// however many files are saved together.
const int kRequestsInFlight = 10;

struct FileJob {
    QString name; // as given on the command line
    QString stem; // names the results
    bool segments = false;
    JobInputs inputs;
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

// Reads and checks every input before any request is made.
QList<FileJob> prepare(const SaveOptions &options) {
    QList<FileJob> jobs;
    JobInputs base;
    base.voiceLabel = options.voiceLabel;
    base.speedLabel = options.speedLabel;
    base.pitchLabel = options.pitchLabel;
    base.musicPath = options.music;
    for (const QString &file : options.files) {
        FileJob job{file, file == "-" ? "stdin" : QFileInfo(file).completeBaseName(), false, base,
                    QString()};
        const TextFile text = file == "-" ? decodeText(readStandardInput()) : readTextFile(file);
        if (text.ok)
            job.inputs.text = text.text;
        else
            job.problem = text.problem;
        jobs << job;
    }
    if (!options.segmentsCsv.isEmpty()) {
        FileJob job{options.segmentsCsv, QFileInfo(options.segmentsCsv).completeBaseName(), true,
                    base, QString()};
        job.inputs.mode = InputMode::Segments;
        const TextFile csv = readTextFile(options.segmentsCsv);
        try {
            if (!csv.ok)
                throw SegmentsError(csv.problem.toStdString());
            job.inputs.segmentRows = readSegmentsCsv(csv.text, options.voiceLabel,
                                                     options.speedLabel, options.pitchLabel);
        } catch (const SegmentsError &e) {
            job.problem = QString::fromStdString(e.what());
        }
        jobs << job;
    }
    QSet<QString> stems;
    for (FileJob &job : jobs) {
        if (job.problem.isEmpty() && stems.contains(job.stem))
            job.problem = "与另一个输入文件同名：结果会互相覆盖，请改名";
        stems.insert(job.stem);
        if (!job.problem.isEmpty() || options.force)
            continue;
        for (const QString &output : outputsOf(options.outDir, job.stem)) {
            if (QFileInfo::exists(output)) {
                job.problem = "已存在 " + output + "：加 --force 覆盖";
                break;
            }
        }
    }
    return jobs;
}

// One save in its own work root; true when its results are in place.
bool saveOne(const FileJob &job, const SaveOptions &options, CliRun &run, MediaRunner *runner,
             const QString &root, RequestGate *gate) {
    ProgressChannel progress(
        [&run, &job](const QString &value) { run.report->progress(job.name, value.toInt()); });
    JobContext ctx = run.jobContext(job.name, root, runner, &progress, gate);
    if (options.musicVolume)
        ctx.mix.volumePercent = *options.musicVolume;
    return run.reported(job.name, [&] {
        mainx(ctx, job.inputs);
        const QString mp3 = firstWithSuffix(root + "/语音", ".mp3");
        const QString stem = mp3.chopped(4);
        const QStringList targets = outputsOf(options.outDir, job.stem);
        publishFiles({{mp3, targets[0]}, {stem + ".ass", targets[1]}, {stem + ".srt", targets[2]}});
        run.report->done(job.name, targets[0]);
    });
}

} // namespace

int saveFiles(const SaveOptions &options, CliRun &run) {
    if (!QDir().mkpath(options.outDir)) {
        run.report->failed(options.outDir, "无法创建输出文件夹");
        return options.files.size() + (options.segmentsCsv.isEmpty() ? 0 : 1);
    }
    const QList<FileJob> jobs = prepare(options);
    std::atomic<int> failures{0};
    for (const FileJob &job : jobs) {
        if (!job.problem.isEmpty()) {
            run.report->failed(job.name, job.problem);
            ++failures;
        }
    }
    RequestGate gate(kRequestsInFlight);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    const int workerCount = std::min<int>(options.jobs, jobs.size());
    for (int slot = 0; slot < workerCount; ++slot) {
        MediaRunner *runner = run.newRunner();
        const QString root = run.newWorkRoot("save-" + QString::number(slot));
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
