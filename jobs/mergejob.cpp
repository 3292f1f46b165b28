#include "jobs/mergejob.h"

#include "core/jobfailure.h"
#include "core/progressplan.h"
#include "core/workfolders.h"
#include "jobs/mergepicture.h"
#include "media/lentime.h"
#include "media/picturecheck.h"
#include "media/publishcheck.h"
#include "media/republish.h"
#include "media/styledass.h"
#include "media/videoprobe.h"
#include "media/waitstable.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace talvorin::jobs {

namespace {

// The temporaries lie in the work root, which is ffmpeg's working directory:
// its arguments name them bare.
const QString kSubtitleCopy = QStringLiteral("final.ass");
const QString kVideoCopy = QStringLiteral("mid.mp4");
const QString kBurnt = QStringLiteral("final.mp4");
const QString kSpeechCopy = QStringLiteral("finalx.mp3");
const QString kWithSpeech = QStringLiteral("outputy.mp4");
// The result is copied under this name first and takes the result's name
// only once complete, so an earlier result is never lost to a failed merge.
const QString kPartialName = QStringLiteral(".含字幕视频.mp4.part");

// Both ffmpeg runs write as they go; three minutes without their output
// growing means they are stuck.
const double kEncodeIdleSeconds = 180;
// More room than AAC's overshoot took, for the second encoding to overshoot
// a little differently.
const double kAacOvershootMarginDb = 0.5;

// The temporary files in the order they are removed at the end.
// (A merge from a background has no video copy, but the picture's copy.)
const QStringList kTemporaries =
    QStringList{kBurnt, kWithSpeech, kSpeechCopy, kVideoCopy, kSubtitleCopy} + backgroundCopies();

// A merge that fails leaves no temporary file (nor a partial result) that
// could pass for a result.
struct CleanUpOnFailure {
    core::WorkLayout work;
    QString partial;
    bool done = false;
    ~CleanUpOnFailure() {
        if (done)
            return;
        for (const QString &file : kTemporaries)
            QFile::remove(work.file(file));
        QFile::remove(partial);
    }
};

// Keeps only the result in 视频, as a completed merge leaves it.
void keepOnlyResult(const QString &result) {
    const QString folder = QFileInfo(result).path();
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
        if (name == QFileInfo(result).fileName())
            continue;
        const QString path = folder + "/" + name;
        if (QFileInfo(path).isDir())
            core::removeImg(path);
        else
            core::removevd(path);
    }
}

} // namespace

QStringList newSoundArguments() {
    return {"-i",      kBurnt,         "-i",   kSpeechCopy, "-c:v", "copy",  "-c:a",     "aac",
            "-strict", "experimental", "-map", "0:v:0",     "-map", "1:a:0", kWithSpeech};
}

namespace {
// The speech the video takes: a saved one as it is; one saved before every
// save was published at the target, at a rate all decoders read alike, is
// made so first (never handed to ffmpeg as it is).
void copySpeech(const media::MediaContext &media, const QString &speech,
                const media::LoudnessTarget &target) {
    const QString copy = media.work.file(kSpeechCopy);
    if (media::publishable(speech, target, media.sleep))
        core::copyFile(speech, copy);
    else
        media::republishMp3(media, speech, target, copy);
}
} // namespace

MergeResult mergevsa(const JobContext &ctx, const MergeRequest &request) {
    const media::MediaContext &media = ctx.media;
    const core::WorkLayout &work = media.work;
    core::ProgressChannel &progress = *media.progress;
    progress.resetProc2(core::progressplan::kMergeFrom);
    progress.send(core::progressplan::kStarted);
    const QString videoFolder = work.video();
    core::ensureFolder(videoFolder);
    const QString output = work.mergedVideo();
    if (!QFileInfo(request.speech).isFile())
        throw core::JobFailure(core::FailureKind::NoSpeechToMerge,
                               "no speech file " + request.speech.toStdString());
    if (!QFileInfo(request.subtitles).isFile())
        throw core::JobFailure(core::FailureKind::NoSubtitlesForSpeech,
                               "no subtitle file " + request.subtitles.toStdString());
    try {
        media::mp3Format(request.speech);
    } catch (const core::JobFailure &e) {
        throw core::JobFailure::naming(core::FailureKind::SpeechUnreadable,
                                       QFileInfo(request.speech).fileName(), e.what());
    }

    CleanUpOnFailure cleanUp{work, videoFolder + "/" + kPartialName};
    // Outputs left by a merge that ended early would make ffmpeg refuse to
    // write (it asks before overwriting, and its input is empty).
    for (const QString &stale : kTemporaries)
        QFile::remove(work.file(stale));
    // A background stands in for footage only when no video is chosen.
    const bool footage = QFileInfo(request.videoPath).isFile() || !request.background.chosen();
    const double speechSeconds = media::getLenTime(request.speech);
    media::PictureSource source;
    media::LengthFit fit = media::LengthFit::AsIs;
    if (footage) {
        if (!QFileInfo(request.videoPath).isFile())
            throw core::JobFailure(core::FailureKind::VideoUnreadable,
                                   "the chosen video is no file: " +
                                       request.videoPath.toStdString());
        core::copyFile(request.videoPath, work.file(kVideoCopy));
        const media::VideoInfo video = media::probeVideo(media, work.file(kVideoCopy));
        source = {media::PictureSource::Kind::Video, kVideoCopy, video.seconds, video.frame, {}};
        // A file that does not say how long it is keeps its length.
        if (video.seconds > 0)
            fit = media::lengthFit(video.seconds, speechSeconds, request.fit);
    } else {
        source = backgroundSource(request.background, work);
        if (source.kind == media::PictureSource::Kind::Picture)
            media::checkPicture(media, source.file,
                                QFileInfo(request.background.picture).fileName());
    }
    writeStyledCues(readCuesOf(request.subtitles), work.file(kSubtitleCopy), source.size,
                    request.style);

    const auto step = [&progress](double cap) {
        return [&progress, cap] { progress.stepMerge(cap); };
    };
    media.stage(core::JobStage::BurningSubtitles);
    const media::FfmpegRun burnIn =
        media.runffmpeg(media::burnInArguments(source, fit, speechSeconds, kSubtitleCopy, kBurnt));
    progress.send(core::progressplan::kBurnInStarted);
    // The burn-in is the long wait of a merge: the bar follows the burnt
    // video's size against the input's (the same picture, re-encoded), up to
    // just under the stage's cap, which its one step at the end sends.
    // Footage made longer or shorter is expected to grow in proportion. (A
    // background's encoding is short and has no such measure: the bar waits
    // at the stage's start.)
    const double lengthShare =
        fit == media::LengthFit::AsIs ? 1.0 : speechSeconds / std::max(0.1, source.seconds);
    const double inputBytes =
        footage ? lengthShare * std::max<qint64>(1, QFileInfo(work.file(kVideoCopy)).size())
                : std::numeric_limits<double>::infinity();
    int shown = core::progressplan::kBurnInStarted;
    const auto burnStep = [&] {
        const double done = std::min(1.0, QFileInfo(work.file(kBurnt)).size() / inputBytes);
        const int value =
            core::progressplan::kBurnInStarted +
            static_cast<int>(
                (core::progressplan::kBurnInCap - 1 - core::progressplan::kBurnInStarted) * done);
        if (value > shown)
            progress.send(shown = value);
    };
    waitForPicture(source, work.file(kBurnt), burnIn, burnStep, {media.sleep, kEncodeIdleSeconds});
    if (footage && source.seconds > 0)
        requireWholeFootage(media, work.file(kBurnt), speechSeconds);
    progress.stepMerge(core::progressplan::kBurnInCap);

    media.stage(core::JobStage::MergingVideo);
    copySpeech(media, request.speech, request.loudness);
    // The video's sound as players will hear it, before the video is put in place.
    const auto newSound = [&] {
        media::waitStable(work.file(kWithSpeech), media.runffmpeg(newSoundArguments()),
                          step(core::progressplan::kNewSoundCap),
                          {media.sleep, kEncodeIdleSeconds});
        return media::checkVideoSound(media, work.file(kWithSpeech), work.file(kSpeechCopy));
    };
    media::CheckedSound heard = newSound();
    const double overshootDb = heard.loudness.truePeak - request.loudness.truePeakDb;
    if (request.loudness.enabled && !heard.loudness.silent() && overshootDb > 0) {
        // AAC lifted a peak the speech held under the ceiling: the speech is
        // made once more with that much more room under it, and taken again,
        // at 44.1 kHz in stereo: in low-rate mono FFmpeg's AAC encoder now
        // and then makes a burst of its own (a 7-minute speech gave one at
        // 0 dBTP where the speech peaked at -2.1), which more room does not
        // prevent.
        media::republishMp3(media, request.speech, request.loudness, work.file(kSpeechCopy),
                            media::kEncodingHeadroomDb + overshootDb + kAacOvershootMarginDb, true);
        QFile::remove(work.file(kWithSpeech));
        heard = newSound();
    }
    media::requireTarget(heard, request.loudness, work.file(kWithSpeech));

    QFile::remove(cleanUp.partial);
    core::copyFile(work.file(kWithSpeech), cleanUp.partial);
    // The copy is complete when copyFile returns; its one step is the one a
    // wait on a finished file makes.
    progress.stepMerge(core::progressplan::kResultCopyCap);
    core::replaceFile(cleanUp.partial, output);
    keepOnlyResult(output);
    cleanUp.done = true;

    media.runner->killffmpeg();
    for (const QString &file : kTemporaries) {
        if (QFileInfo::exists(work.file(file)))
            core::removevd(work.file(file));
    }
    progress.send(core::progressplan::kDone);
    const MergeResult result{output, source.kind, fit};
    if (ctx.showStatus)
        ctx.showStatus({DoneNotice::Job::Merged, output, 0, source.kind, fit});
    return result;
}

} // namespace talvorin::jobs
