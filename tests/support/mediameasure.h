#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace talvorin::testsupport {

// The audio of a file decoded by ffmpeg to mono samples at `rate` per second:
// all channels mixed, or the one channel (0 left, 1 right) given, after the
// audio filters given (none when empty).
QVector<float> decodeMono(const QString &path, int rate = 16000);
// The same with `channels` channels, interleaved.
QVector<float> decodeInterleaved(const QString &path, int channels, int rate);
QVector<float> decodeChannel(const QString &path, int channel, const QString &filters,
                             int rate = 16000);

// EBU R128 as ffmpeg's ebur128 filter prints it for a whole file: integrated
// loudness (LUFS) and true peak (dBTP); NaN when it cannot be read.
struct R128 {
    double integrated;
    double truePeak;
};
R128 measureR128(const QString &path);
// The sample rate and the channels of a file's first sound, as ffprobe reads
// them; 0 when unknown.
int sampleRateOf(const QString &path);
int channelsOf(const QString &path);
// Whether ffmpeg's decoding of an MP3 and libmpg123's give as many samples and
// agree sample for sample (within 1e-4); the worst difference goes to worst.
bool decodersAgree(const QString &mp3, double *worst = nullptr);

// Writes `path` (replacing it) with ffmpeg from `args` (its inputs and
// options, without the output), or copies what an earlier call with the same
// arguments wrote to a file of the same kind: a test program makes the same
// footage and music many times over, and each ffmpeg run costs its start-up.
bool ffmpegFixture(const QString &path, const QStringList &args);

// RMS level in dB (full scale) of samples [from, to) seconds; -200 for silence.
double rmsDb(const QVector<float> &samples, double from, double to, int rate = 16000);

} // namespace talvorin::testsupport
