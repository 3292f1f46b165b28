#pragma once

#include "mediacontext.h"

#include <QSize>
#include <QString>

// The size a video is shown at (its first video stream, turned as its
// rotation says), read with ffprobe run by the job's runner (so a stop ends
// it). Throws JobFailure: FfmpegMissing when ffprobe cannot be started,
// VideoProbeStuck when it does not answer within ten seconds, VideoUnreadable
// when it cannot read a picture from the file.
// The path is handed to ffprobe as it stands: name a file whose name cannot
// pass for an option (the merge probes its own copy, mid.mp4).
QSize videoFrameSize(const MediaContext &ctx, const QString &path);
