#include "media/burnin.h"

#include <cmath>

namespace talvorin::media {

namespace {
// A still picture needs few frames; ten a second keeps a cue's start and end
// within a tenth of a second of the speech.
const QString kStillRate = QStringLiteral("10");
const double kSameLengthSeconds = 0.05;

QString seconds3(double seconds) {
    return QString::number(std::max(0.0, seconds), 'f', 3);
}

QString sizeText(const QSize &size) {
    return QString("%1x%2").arg(size.width()).arg(size.height());
}

QStringList inputArguments(const PictureSource &source, LengthFit fit) {
    switch (source.kind) {
    case PictureSource::Kind::Video:
        if (fit == LengthFit::Looped)
            return {"-stream_loop", "-1", "-i", source.file};
        return {"-i", source.file};
    case PictureSource::Kind::Picture:
        // Read once: the burn-in repeats the scaled picture (pictureFilters).
        return {"-framerate", kStillRate, "-i", source.file};
    case PictureSource::Kind::Colour:
        return {"-f", "lavfi", "-i",
                "color=c=0x" + rgbText(source.colour).mid(1) + ":s=" + sizeText(source.size) +
                    ":r=" + kStillRate};
    }
    return {};
}

// The filters before the subtitles: a picture covers the frame, centred and
// cropped, never stretched; footage held on its last frame is padded with it.
QStringList pictureFilters(const PictureSource &source, LengthFit fit, double seconds) {
    switch (source.kind) {
    case PictureSource::Kind::Video:
        if (fit == LengthFit::Frozen)
            return {"tpad=stop_mode=clone:stop_duration=" + seconds3(seconds - source.seconds + 1)};
        return {};
    case PictureSource::Kind::Picture: {
        const QString size = QString("%1:%2").arg(source.size.width()).arg(source.size.height());
        // Scaled once and repeated, not decoded and scaled for every frame.
        return {"scale=" + size + ":force_original_aspect_ratio=increase", "crop=" + size,
                "setsar=1", "format=yuv420p", "loop=loop=-1:size=1"};
    }
    case PictureSource::Kind::Colour:
        return {"format=yuv420p"};
    }
    return {};
}
} // namespace

LengthFit lengthFit(double videoSeconds, double speechSeconds, VideoFit fit) {
    if (std::abs(videoSeconds - speechSeconds) < kSameLengthSeconds)
        return LengthFit::AsIs;
    if (videoSeconds > speechSeconds)
        return LengthFit::Cut;
    return fit == VideoFit::Loop ? LengthFit::Looped : LengthFit::Frozen;
}

QStringList burnInArguments(const PictureSource &source, LengthFit fit, double seconds,
                            const QString &subtitles, const QString &output) {
    const bool footage = source.kind == PictureSource::Kind::Video;
    QStringList args = inputArguments(source, fit);
    if (!footage || fit != LengthFit::AsIs)
        args << "-t" << seconds3(seconds);
    args << "-vf" << (pictureFilters(source, fit, seconds) << "ass=" + subtitles).join(',');
    // A still picture compresses to little whatever the preset: the fastest
    // makes a minute of 1080x1920 in seconds, a third of the default's time.
    if (!footage)
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-tune"
             << "stillimage"
             << "-r" << kStillRate;
    return args << "-f"
                << "mp4" << output;
}

QStringList frameArguments(const PictureSource &source, LengthFit fit, double at,
                           const QString &subtitles, const QString &output) {
    QStringList args;
    if (source.kind == PictureSource::Kind::Video) {
        // The picture shown at `at`: looped footage starts again, held
        // footage stays on its end.
        double seek = at;
        if (fit == LengthFit::Looped && source.seconds > 0)
            seek = std::fmod(at, source.seconds);
        else if (fit == LengthFit::Frozen)
            seek = std::min(at, std::max(0.0, source.seconds - 0.1));
        args << "-ss" << seconds3(seek) << "-i" << source.file;
    } else {
        args << inputArguments(source, LengthFit::AsIs);
    }
    // The subtitles see the time of the frame in the made video.
    QStringList filters = source.kind == PictureSource::Kind::Video
                              ? QStringList()
                              : pictureFilters(source, LengthFit::AsIs, 0);
    filters << "setpts=PTS+" + seconds3(at) + "/TB"
            << "ass=" + subtitles;
    return args << "-vf" << filters.join(',') << "-frames:v"
                << "1" << output;
}

} // namespace talvorin::media
