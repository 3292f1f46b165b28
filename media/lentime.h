#pragma once

#include <QString>

// Playing time in seconds of an MP3 file, exact and gapless; throws
// JobFailure (MediaFailed) for a missing file or one that is not MP3.
double getLenTime(const QString &path);
// The bit rate (kbit/s) of the first frame of an MP3 file, also one still
// being written; 0 when none can be read yet.
int mp3Bitrate(const QString &path);
