#include "jobs/mergepicture.h"

#include "core/jobfailure.h"
#include "core/workfolders.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Plain characters, not QStrings: backgroundCopies() is called while other
// files' constants are made, before this file's would be.
const char *const kBackgroundPng = "background.png";
const char *const kBackgroundJpeg = "background.jpg";
} // namespace

PictureSource backgroundSource(const BackgroundChoice &choice, const WorkLayout &work) {
    PictureSource source;
    source.size = choice.size;
    if (choice.picture.isEmpty()) {
        const auto colour = parseRgb(choice.colour);
        if (!colour)
            throw JobFailure(FailureKind::BackgroundUnreadable,
                             "the background colour is no #RRGGBB: " + choice.colour.toStdString());
        source.kind = PictureSource::Kind::Colour;
        source.colour = *colour;
        return source;
    }
    const QString suffix = QFileInfo(choice.picture).suffix().toLower();
    if (!QFileInfo(choice.picture).isFile() ||
        !(suffix == "png" || suffix == "jpg" || suffix == "jpeg"))
        throw JobFailure(FailureKind::BackgroundUnreadable,
                         "the background is no PNG or JPEG file: " + choice.picture.toStdString());
    source.kind = PictureSource::Kind::Picture;
    source.file = QString::fromLatin1(suffix == "png" ? kBackgroundPng : kBackgroundJpeg);
    QFile::remove(work.file(source.file));
    copyFile(choice.picture, work.file(source.file));
    return source;
}

QStringList backgroundCopies() {
    return {QString::fromLatin1(kBackgroundPng), QString::fromLatin1(kBackgroundJpeg)};
}

void waitForPicture(const PictureSource &source, const QString &path, const FfmpegRun &run,
                    const std::function<void()> &step, const WaitOptions &options) {
    try {
        waitStable(path, run, step, options);
    } catch (const JobFailure &e) {
        if (e.kind() != FailureKind::MediaFailed)
            throw;
        throw JobFailure(source.kind == PictureSource::Kind::Video
                             ? FailureKind::VideoUnreadable
                             : FailureKind::BackgroundUnreadable,
                         e.what());
    }
}

QList<AssCue> readCuesOf(const QString &ass) {
    QFile saved(ass);
    if (!saved.open(QIODevice::ReadOnly))
        throw JobFailure(FailureKind::FileError, "cannot read " + ass.toStdString());
    const QList<AssCue> cues = readAssCues(QString::fromUtf8(saved.readAll()));
    if (cues.isEmpty())
        throw JobFailure(FailureKind::SubtitlesUnreadable,
                         "no subtitle could be read from " + ass.toStdString());
    return cues;
}

void writeStyledCues(const QList<AssCue> &cues, const QString &to, const QSize &frame,
                     const SubtitleStyle &style) {
    const QByteArray styled = styledAss(cues, frame, style).toUtf8();
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly) || out.write(styled) != styled.size())
        throw JobFailure(FailureKind::FileError, "cannot write " + to.toStdString());
}
