/*
 * Makes one still picture of how the subtitles will look, and puts it at the output path. The work
 * happens in a body run by CliRun::run(), so a failure in reading the cues, making the frame or
 * publishing it is reported there, and done() is told here only after success.
 */
#include "cli/framecommand.h"

#include "cli/clitext.h"
#include "core/jobfailure.h"
#include "core/publishfiles.h"
#include "jobs/framejob.h"
#include "jobs/mergepicture.h"

#include <QFileInfo>

namespace talvorin::cli {

bool frameFile(const FrameOptions &options, CliRun &run) {
    const QString name = QFileInfo(options.out).fileName();
    // Checked before the job starts, so that a refusal costs no ffmpeg run.
    if (!options.force && QFileInfo::exists(options.out)) {
        run.report->failed(name, cliText(core::FailureKind::OutputExists, options.out));
        return false;
    }
    const jobs::JobOutcome made = run.run(name, [&] {
        const QString root = run.newWorkRoot("frame");
        const jobs::JobContext ctx = run.jobContext(name, root, run.newRunner(), nullptr, nullptr);
        jobs::FrameRequest request;
        request.videoPath = options.video;
        request.background = options.background;
        request.cues = jobs::readCuesOf(options.subtitles);
        // Without a time, where the longest cue stands: the one most likely
        // to be cramped.
        const media::AssCue longest = jobs::longestCue(request.cues);
        // Tests whether a time was given, not its value, so 0 counts as given. A longest cue from
        // 10 to 14 is shown at 12.
        request.at = options.at ? *options.at : (longest.start + longest.end) / 2;
        request.style = run.settings.subtitles;
        request.fit = run.settings.videoFit;
        const QString frame = root + "/frame-out.png";
        jobs::makeFrame(ctx.media, request, frame);
        core::publishFiles({{frame, options.out}}, options.force);
        return jobs::JobWarning();
    });
    if (made.end != jobs::JobOutcome::End::Done)
        return false;
    run.report->done(name, options.out);
    return true;
}

} // namespace talvorin::cli
