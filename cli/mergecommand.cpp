#include "mergecommand.h"

#include "jobfailure.h"
#include "mergejob.h"
#include "progresschannel.h"
#include "workfolders.h"

#include <QFileInfo>

bool mergeFiles(const MergeOptions &options, CliRun &run) {
    const QString name = QFileInfo(options.out).fileName();
    if (!options.force && QFileInfo::exists(options.out)) {
        run.report->failed(name, "已存在 " + options.out + "：加 --force 覆盖");
        return false;
    }
    const QString subtitles = options.subtitles.isEmpty()
                                  ? options.speech.left(options.speech.lastIndexOf('.')) + ".ass"
                                  : options.subtitles;
    ProgressChannel progress(
        [&run, &name](const QString &value) { run.report->progress(name, value.toInt()); });
    const QString root = run.newWorkRoot("merge");
    const JobContext ctx = run.jobContext(name, root, run.newRunner(), &progress, nullptr);
    JobInputs inputs;
    inputs.videoPath = QFileInfo(options.video).absoluteFilePath();
    return run.reported(name, [&] {
        // The merge takes its speech and subtitles from 语音, by one stem.
        ensureFolder(root + "/语音");
        if (!QFileInfo(options.speech).isFile())
            throw JobFailure(FailureKind::NoSpeechToMerge,
                             "no speech file " + options.speech.toStdString());
        if (!QFileInfo(subtitles).isFile())
            throw JobFailure(FailureKind::NoSubtitlesForSpeech,
                             "no subtitle file " + subtitles.toStdString());
        copyFile(options.speech, root + "/语音/speech.mp3");
        copyFile(subtitles, root + "/语音/speech.ass");
        mergevsa(ctx, inputs);
        publishFiles({{root + "/视频/含字幕视频.mp4", options.out}});
        run.report->done(name, options.out);
    });
}
