#pragma once

#include <QString>

// Playing time in seconds of an MP3 file, exact and gapless; throws
// JobFailure (MediaFailed) for a missing file or one that is not MP3.
double getLenTime(const QString &path);
