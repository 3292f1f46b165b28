#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The audio of a file decoded by ffmpeg to mono samples at `rate` per second.
QVector<float> decodeMono(const QString &path, int rate = 16000);
// RMS level in dB (full scale) of samples [from, to) seconds; -200 for silence.
double rmsDb(const QVector<float> &samples, double from, double to, int rate = 16000);
// The frame at `seconds` as 8-bit grey, width x height bytes; empty on failure.
QByteArray greyFrame(const QString &video, double seconds);
