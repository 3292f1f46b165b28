#include "framecommand.h"

#include "framejob.h"
#include "jobfailure.h"
#include "mergepicture.h"
#include "publishfiles.h"

#include <QFileInfo>

namespace {
// Where a frame shows subtitles when no time is given: the middle of the
// longest cue, the one most likely to be cramped.
double middleOfLongestCue(const QList<AssCue> &cues) {
    const QString longest = longestCueThroughout(cues).value(0).text;
    for (const AssCue &cue : cues) {
        if (cue.text == longest)
            return (cue.start + cue.end) / 2;
    }
    return 0;
}
} // namespace

bool frameFile(const FrameOptions &options, CliRun &run) {
    const QString name = QFileInfo(options.out).fileName();
    if (!options.force && QFileInfo::exists(options.out)) {
        run.report->failed(name, failureMessage(FailureKind::OutputExists, QString(), QString(),
                                                FrontEnd::CommandLine, options.out));
        return false;
    }
    const JobOutcome made = run.run(name, [&] {
        const QString root = run.newWorkRoot("frame");
        const JobContext ctx = run.jobContext(name, root, run.newRunner(), nullptr, nullptr);
        FrameRequest request;
        request.videoPath = options.video;
        request.background = {options.background.picture, options.background.colour,
                              options.background.size};
        request.cues = readCuesOf(options.subtitles);
        request.at = options.at ? *options.at : middleOfLongestCue(request.cues);
        request.style = ctx.subtitles;
        request.fit = ctx.videoFit;
        const QString frame = root + "/frame-out.png";
        makeFrame(ctx.media, request, frame);
        publishFiles({{frame, options.out}}, options.force);
        return JobResult();
    });
    if (made.end != JobOutcome::End::Done)
        return false;
    run.report->done(name, options.out);
    return true;
}
