#include "jobs/mergepicture.h"

#include "core/jobfailure.h"
#include "core/workfolders.h"
#include "media/videoprobe.h"

#include <QFile>
#include <QFileInfo>

namespace talvorin::jobs {

namespace {
// Plain characters, not QStrings: backgroundCopies() is called while other
// files' constants are made, before this file's would be.
const char *const kBackgroundPng = "background.png";
const char *const kBackgroundJpeg = "background.jpg";

// More than a few frames short of the speech: no rounding of frames, only
// missing pictures make a burnt copy that much shorter.
const double kFootageShortBySeconds = 0.5;
} // namespace

media::PictureSource backgroundSource(const BackgroundChoice &choice,
                                      const core::WorkLayout &work) {
    media::PictureSource source;
    source.size = choice.size;
    if (choice.picture.isEmpty()) {
        const auto colour = media::parseRgb(choice.colour);
        if (!colour)
            throw core::JobFailure(core::FailureKind::BackgroundUnreadable,
                                   "the background colour is no #RRGGBB: " +
                                       choice.colour.toStdString());
        source.kind = media::PictureSource::Kind::Colour;
        source.colour = *colour;
        return source;
    }
    const QString suffix = QFileInfo(choice.picture).suffix().toLower();
    if (!QFileInfo(choice.picture).isFile() ||
        !(suffix == "png" || suffix == "jpg" || suffix == "jpeg"))
        throw core::JobFailure(core::FailureKind::BackgroundUnreadable,
                               "the background is no PNG or JPEG file: " +
                                   choice.picture.toStdString());
    source.kind = media::PictureSource::Kind::Picture;
    source.file = QString::fromLatin1(suffix == "png" ? kBackgroundPng : kBackgroundJpeg);
    QFile::remove(work.file(source.file));
    core::copyFile(choice.picture, work.file(source.file));
    return source;
}

QStringList backgroundCopies() {
    return {QString::fromLatin1(kBackgroundPng), QString::fromLatin1(kBackgroundJpeg)};
}

void waitForPicture(const media::PictureSource &source, const QString &path,
                    const media::FfmpegRun &run, const std::function<void()> &step,
                    const media::WaitOptions &options) {
    try {
        media::waitStable(path, run, step, options);
    } catch (const core::JobFailure &e) {
        if (e.kind() != core::FailureKind::MediaFailed)
            throw;
        throw core::JobFailure(source.kind == media::PictureSource::Kind::Video
                                   ? core::FailureKind::VideoUnreadable
                                   : core::FailureKind::BackgroundUnreadable,
                               e.what());
    }
}

void requireWholeFootage(const media::MediaContext &ctx, const QString &burnt,
                         double speechSeconds) {
    const double seconds = media::probeVideo(ctx, burnt).seconds;
    if (seconds < speechSeconds - kFootageShortBySeconds)
        throw core::JobFailure::naming(
            core::FailureKind::VideoIncomplete, QString::number(seconds, 'f', 1),
            "the footage holds " + std::to_string(seconds) + " s of pictures, not the speech's " +
                std::to_string(speechSeconds));
}

QList<media::AssCue> readCuesOf(const QString &ass) {
    QFile saved(ass);
    if (!saved.open(QIODevice::ReadOnly))
        throw core::JobFailure(core::FailureKind::FileError, "cannot read " + ass.toStdString());
    const QList<media::AssCue> cues = media::readAssCues(QString::fromUtf8(saved.readAll()));
    if (cues.isEmpty())
        throw core::JobFailure(core::FailureKind::SubtitlesUnreadable,
                               "no subtitle could be read from " + ass.toStdString());
    return cues;
}

void writeStyledCues(const QList<media::AssCue> &cues, const QString &to, const QSize &frame,
                     const media::SubtitleStyle &style) {
    const QByteArray styled = media::styledAss(cues, frame, style).toUtf8();
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly) || out.write(styled) != styled.size())
        throw core::JobFailure(core::FailureKind::FileError, "cannot write " + to.toStdString());
}

} // namespace talvorin::jobs
