#include "jobs/framejob.h"

#include "core/jobfailure.h"
#include "core/workfolders.h"
#include "jobs/mergepicture.h"
#include "media/videoprobe.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace talvorin::jobs {

namespace {
// The footage is linked, not copied: a frame is asked for at every change of
// a style, and a long video would take seconds to copy. ffmpeg still sees a
// bare name of ours, never the user's path.
const QString kFootage = QStringLiteral("frame-source.mp4");
const QString kFrameAss = QStringLiteral("frame.ass");
// Named by the kind of picture asked for (PNG, or BMP, which is quicker to
// write and read), so that ffmpeg writes that kind.
QString frameFile(const QString &out) {
    return QFileInfo(out).suffix().toLower() == "bmp" ? QStringLiteral("frame.bmp")
                                                      : QStringLiteral("frame.png");
}
// One picture decoded and drawn: half a minute means ffmpeg is stuck.
const double kFrameIdleSeconds = 30;
} // namespace

media::AssCue longestCue(const QList<media::AssCue> &cues) {
    return *std::max_element(cues.begin(), cues.end(), [](const auto &a, const auto &b) {
        return a.text.size() < b.text.size();
    });
}

QList<media::AssCue> longestCueThroughout(const QList<media::AssCue> &cues) {
    if (cues.isEmpty())
        return {};
    // A day covers any video.
    return {{0, 86400, longestCue(cues).text}};
}

void makeFrame(const media::MediaContext &media, const FrameRequest &request, const QString &out) {
    const core::WorkLayout &work = media.work;
    const QString framed = frameFile(out);
    const QStringList temporaries = QStringList{kFootage, kFrameAss, framed} + backgroundCopies();
    const auto cleanUp = std::shared_ptr<void>(nullptr, [&work, temporaries](void *) {
        for (const QString &file : temporaries)
            QFile::remove(work.file(file));
    });
    for (const QString &file : temporaries)
        QFile::remove(work.file(file));

    media::PictureSource source;
    media::LengthFit fit = media::LengthFit::AsIs;
    double at = request.at.value_or(0);
    if (!request.videoPath.isEmpty() || !request.background.chosen()) {
        if (!QFileInfo(request.videoPath).isFile() ||
            !QFile::link(QFileInfo(request.videoPath).absoluteFilePath(), work.file(kFootage)))
            throw core::JobFailure(core::FailureKind::VideoUnreadable,
                                   "the chosen video is no file: " +
                                       request.videoPath.toStdString());
        const media::VideoInfo video = media::probeVideo(media, work.file(kFootage));
        source = {media::PictureSource::Kind::Video, kFootage, video.seconds, video.frame, {}};
        if (!request.at)
            at = video.seconds / 2;
        if (video.seconds > 0 && at >= video.seconds)
            fit = media::lengthFit(video.seconds, at + 1, request.fit);
    } else {
        source = backgroundSource(request.background, work);
    }
    writeStyledCues(request.cues, work.file(kFrameAss), source.size, request.style);
    const media::FfmpegRun run =
        media.runffmpeg(media::frameArguments(source, fit, at, kFrameAss, framed));
    waitForPicture(source, work.file(framed), run, {}, {media.sleep, kFrameIdleSeconds});
    QFile::remove(out);
    core::copyFile(work.file(framed), out);
}

} // namespace talvorin::jobs
