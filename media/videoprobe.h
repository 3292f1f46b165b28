#pragma once

#include "media/mediacontext.h"

#include <QSize>
#include <QString>

namespace talvorin::media {

struct VideoInfo {
    // The size it is shown at (its first video stream, turned as its rotation says).
    QSize frame;
    // How long it plays, in seconds; 0 when the file does not say.
    double seconds = 0;
};

// A video's frame and length, read with ffprobe run by the job's runner (so
// a stop ends it). Throws JobFailure: FfmpegMissing when ffprobe cannot be started,
// VideoProbeStuck when it does not answer within ten seconds, VideoUnreadable
// when it cannot read a picture from the file.
// The path is handed to ffprobe as it stands: name a file whose name cannot
// pass for an option (the merge probes its own copy, mid.mp4).
VideoInfo probeVideo(const MediaContext &ctx, const QString &path);

} // namespace talvorin::media
