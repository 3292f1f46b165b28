#pragma once

#include "loudness.h"

#include <QString>

// EBU R128 (ITU-R BS.1770) of an MP3 file, decoded with libmpg123 in one
// pass: the integrated loudness of 400 ms blocks (75 % overlap) K-weighted,
// gated at -70 LUFS and 10 LU under the mean of the blocks above it; the true
// peak from the samples four times oversampled. Far faster
// than ffmpeg's ebur128 with its true peak, which a long speech measured
// twice would wait minutes for. Read with the job's pause, so that a stop ends
// it. Throws JobFailure (MediaFailed).
Loudness meterMp3(const QString &path, const Sleeper &pause);
