/*
 * Merges a speech file, its subtitles and a video or background into one video. The request is
 * filled in first, then CliRun::run() runs the merge in a work root and publishes the result, and
 * the notice about the fit comes before the final done().
 */
#include "cli/mergecommand.h"

#include "cli/clitext.h"
#include "core/jobfailure.h"
#include "core/progresschannel.h"
#include "core/publishfiles.h"
#include "jobs/mergejob.h"

#include <QFileInfo>

namespace talvorin::cli {

bool mergeFiles(const MergeOptions &options, CliRun &run) {
    const QString name = QFileInfo(options.out).fileName();
    if (!options.force && QFileInfo::exists(options.out)) {
        run.report->failed(name, cliText(core::FailureKind::OutputExists, options.out));
        return false;
    }
    // Without a named subtitle file, the one beside the speech is used: talk.mp3 gives talk.ass.
    const QString subtitles = options.subtitles.isEmpty()
                                  ? options.speech.left(options.speech.lastIndexOf('.')) + ".ass"
                                  : options.subtitles;
    // Holds references to run and name and is lent to the job's context, so it is declared out
    // here, where it outlasts the body.
    core::ProgressChannel progress([&run, &name](int value) { run.report->progress(name, value); });
    jobs::MergeRequest request;
    request.speech = options.speech;
    request.subtitles = subtitles;
    request.videoPath = options.video;
    request.background = options.background;
    request.fit = run.settings.videoFit;
    request.style = run.settings.subtitles;
    request.loudness = run.settings.loudness;
    // Filled in by the body and read again after it, once the outcome is known to be Done.
    jobs::MergeResult made;
    const jobs::JobOutcome merged = run.run(name, [&] {
        const QString root = run.newWorkRoot("merge");
        const jobs::JobContext ctx =
            run.jobContext(name, root, run.newRunner(), &progress, nullptr);
        made = jobs::mergevsa(ctx, request);
        core::publishFiles({{made.video, options.out}}, options.force);
        return jobs::JobWarning();
    });
    if (merged.end != jobs::JobOutcome::End::Done)
        return false;
    // Footage made longer or shorter is said, as the window's status bar says it.
    if (const QString fit = cliText(made); !fit.isEmpty())
        run.report->aside(name, fit);
    run.report->done(name, options.out);
    return true;
}

} // namespace talvorin::cli
