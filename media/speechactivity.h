#pragma once

#include "core/sleeper.h"

#include <QList>
#include <QString>
#include <QVector>

namespace talvorin::media {

// A stretch of a sound, in seconds from its start.
struct TimeSpan {
    double from = 0;
    double to = 0;
    bool operator==(const TimeSpan &other) const { return from == other.from && to == other.to; }
};

// How far under the loudest window a window is quiet, and under what floor.
struct QuietLevel {
    float underLoudestDb = 40;
    float floorDb = -55;
};

// The level (RMS, dB full scale; -200 for digital silence) of each whole
// window of windowSeconds of a mono sound.
QVector<float> windowLevelsOf(const float *mono, size_t frames, long rate, double windowSeconds);

// Where the voice speaks in a sound measured as levels (dBFS) of successive
// windows of windowSeconds: windows louder than the quiet level, joined across
// pauses shorter than minPause seconds.
QList<TimeSpan> voicedSpans(const QVector<float> &levels, double windowSeconds, double minPause,
                            QuietLevel quiet = {});
// The same for a speech MP3, read with the job's pause (a stop ends it);
// throws JobFailure (MediaFailed).
QList<TimeSpan> voicedSpans(const QString &mp3Path, double minPause, const core::Sleeper &pause);

} // namespace talvorin::media
