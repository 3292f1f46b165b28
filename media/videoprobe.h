#pragma once

#include <QSize>
#include <QString>

// The size a video is shown at (its first video stream, turned as its
// rotation says), read with ffprobe; throws JobFailure (VideoUnreadable) when
// ffprobe cannot read one.
QSize videoFrameSize(const QString &path);
// The path is handed to ffprobe as it stands: name a file whose name cannot
// pass for an option (the merge probes its own copy, mid.mp4).
