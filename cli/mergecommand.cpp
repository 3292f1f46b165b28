#include "mergecommand.h"

#include "clitext.h"
#include "jobfailure.h"
#include "mergejob.h"
#include "progresschannel.h"
#include "publishfiles.h"
#include "workfolders.h"

#include <QFileInfo>

bool mergeFiles(const MergeOptions &options, CliRun &run) {
    const QString name = QFileInfo(options.out).fileName();
    if (!options.force && QFileInfo::exists(options.out)) {
        run.report->failed(name, cliText(FailureKind::OutputExists, options.out));
        return false;
    }
    const QString subtitles = options.subtitles.isEmpty()
                                  ? options.speech.left(options.speech.lastIndexOf('.')) + ".ass"
                                  : options.subtitles;
    ProgressChannel progress([&run, &name](int value) { run.report->progress(name, value); });
    JobInputs inputs;
    inputs.videoPath = options.video;
    inputs.background = options.background;
    const JobOutcome merged = run.run(name, [&] {
        const QString root = run.newWorkRoot("merge");
        const JobContext ctx = run.jobContext(name, root, run.newRunner(), &progress, nullptr);
        // The merge takes its speech and subtitles from 语音, by one stem.
        const WorkLayout &work = ctx.media.work;
        ensureFolder(work.speech());
        if (!QFileInfo(options.speech).isFile())
            throw JobFailure(FailureKind::NoSpeechToMerge,
                             "no speech file " + options.speech.toStdString());
        if (!QFileInfo(subtitles).isFile())
            throw JobFailure(FailureKind::NoSubtitlesForSpeech,
                             "no subtitle file " + subtitles.toStdString());
        copyFile(options.speech, work.speech() + "/speech.mp3");
        copyFile(subtitles, work.speech() + "/speech.ass");
        const JobResult result = mergevsa(ctx, inputs);
        publishFiles({{result.video, options.out}}, options.force);
        return result;
    });
    if (merged.end != JobOutcome::End::Done)
        return false;
    run.report->done(name, options.out);
    return true;
}
