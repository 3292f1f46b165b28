#pragma once

#include "media/styledass.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace talvorin::media {

// What the picture of a merged video is made from: footage, or a background
// (a picture or a colour) at a size of its own.
struct PictureSource {
    enum class Kind { Video, Picture, Colour };
    Kind kind = Kind::Video;
    // Video and Picture: the file's bare name in the work root, where ffmpeg runs.
    QString file;
    // Video: how long the footage plays, in seconds.
    double seconds = 0;
    // Picture and Colour: the frame made.
    QSize size;
    Rgb colour;
};

// How footage shorter than its speech is made to last: played again from its
// start, or held on its last frame (the video_fit setting).
enum class VideoFit { Loop, Freeze };
// What video_fit is when the user has not chosen.
constexpr VideoFit kDefaultVideoFit = VideoFit::Loop;
// What was done to the footage's length so that it ends with the speech.
enum class LengthFit { AsIs, Looped, Frozen, Cut };

// What footage of videoSeconds needs to last speechSeconds; within 0.05 s
// (about a frame) it is left as it is.
LengthFit lengthFit(double videoSeconds, double speechSeconds, VideoFit fit);

// ffmpeg's arguments that burn the subtitles (a bare file name) into the
// source for `seconds`, writing output (a bare name). Footage left as it is
// gets the plain burn-in; a background is encoded for a still picture.
QStringList burnInArguments(const PictureSource &source, LengthFit fit, double seconds,
                            const QString &subtitles, const QString &output);
// ffmpeg's arguments for the frame at `at` seconds of what burnInArguments
// makes, with the subtitles drawn as they are at that time, as a PNG.
QStringList frameArguments(const PictureSource &source, LengthFit fit, double at,
                           const QString &subtitles, const QString &output);

} // namespace talvorin::media
