#pragma once

#include "sleeper.h"

#include <QList>
#include <QString>
#include <QVector>

// A stretch of a sound, in seconds from its start.
struct TimeSpan {
    double from = 0;
    double to = 0;
    bool operator==(const TimeSpan &other) const { return from == other.from && to == other.to; }
};

// Where the voice speaks in a sound measured as levels (dBFS) of successive
// windows of windowSeconds: windows louder than 40 dB under the loudest one
// (and than -55 dBFS), joined across pauses shorter than minPause seconds.
QList<TimeSpan> voicedSpans(const QVector<float> &levels, double windowSeconds, double minPause);
// The same for a speech MP3, read with the job's pause (a stop ends it);
// throws JobFailure (MediaFailed).
QList<TimeSpan> voicedSpans(const QString &mp3Path, double minPause, const Sleeper &pause);
