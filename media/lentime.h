#pragma once

#include <QString>
#include <functional>

// Playing time in seconds of an MP3 file, exact and gapless; throws
// JobFailure (MediaFailed) for a missing file or one that is not MP3.
double getLenTime(const QString &path);

// Reads the playing time again, at once, while it is under a second, at most
// twenty times: an MP3 just assembled may not read complete at first.
double waitLenTime(const QString &path,
                   const std::function<double(const QString &)> &reader = getLenTime);
