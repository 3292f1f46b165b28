#pragma once

#include "core/sleeper.h"

#include <QString>
#include <QVector>
#include <cstddef>
#include <functional>
#include <vector>

namespace talvorin::media {

// Playing time in seconds of an MP3 file, exact and gapless; throws
// JobFailure (MediaFailed) for a missing file or one that is not MP3.
double getLenTime(const QString &path);
// Receives decoded samples: frames of `channels` interleaved floats at `rate`.
using Mp3Samples =
    std::function<void(const float *samples, size_t frames, int channels, long rate)>;
// Decodes an MP3 file gaplessly, block by block, calling pause(0) after each
// block so that a stopped job's sleep ends it (a long speech takes seconds);
// throws JobFailure (MediaFailed) for a file that cannot be read.
void decodeMp3(const QString &path, const Mp3Samples &take, const core::Sleeper &pause);
// What an MP3 file holds: its sample rate and channels.
struct Mp3Format {
    long rate = 0;
    int channels = 0;
};
// Throws JobFailure (MediaFailed) for a file that cannot be read as MP3.
Mp3Format mp3Format(const QString &path);
// A sound as mono samples at its own rate.
struct MonoSound {
    std::vector<float> samples;
    long rate = 0;
};
// An MP3 file decoded gaplessly, its channels mixed to one; throws JobFailure
// (MediaFailed) for a file that cannot be read or holds no sound.
MonoSound decodeMp3Mono(const QString &path, const core::Sleeper &pause);
// The level (RMS over every channel, dB full scale; -200 for digital silence)
// of each whole window of windowSeconds of an MP3 file, decoded gaplessly;
// throws JobFailure (MediaFailed) for a file that cannot be read.
QVector<float> windowLevels(const QString &path, double windowSeconds, const core::Sleeper &pause);
// The bit rate (kbit/s) of the first frame of an MP3 file, also one still
// being written; 0 when none can be read yet.
int mp3Bitrate(const QString &path);

} // namespace talvorin::media
