#pragma once

#include "mediacontext.h"

#include <QString>
#include <QStringList>

// Where every saved sound is brought: an integrated loudness (EBU R128) and a
// ceiling for its true peaks.
struct LoudnessTarget {
    // False leaves every level as the services and the music give it.
    bool enabled = true;
    double lufs = -16;
    double truePeakDb = -1.5;
};

// What EBU R128 measures of a sound: integrated loudness (LUFS; -70 for
// silence) and the highest true peak (dBTP).
struct Loudness {
    double integrated = -70;
    double truePeak = -200;
    // The sample rate of the sound measured; 0 when unknown.
    long sampleRate = 0;
    bool silent() const { return integrated <= -69.9; }
};

// How every MP3 whose level is set is encoded: LAME's high-quality variable
// bit rate. ffmpeg's default at the services' low sample rates is a few
// kbit/s, which raises true peaks by several decibels and dulls the voice.
inline const QStringList kMp3Quality{"-q:a", "2"};

// The integrated loudness (LUFS, -70 for silence) of the audio of `inputs`
// (ffmpeg input options and -i, e.g. {"-i", path}), about soundSeconds long,
// after `filters` (ffmpeg audio filters, none when empty), as ffmpeg's
// ebur128 filter measures it in the work root. For sounds that are not a
// plain MP3 (music of any format, a speech as a filter chain leaves it).
// Throws JobFailure (MediaFailed) when ffmpeg cannot read it or is stuck.
double measureIntegrated(const MediaContext &ctx, const QStringList &inputs, double soundSeconds,
                         const QString &filters = QString());

// The gain that takes `measured` to the target: 0 for silence, at most 30 dB
// either way.
double gainToTarget(const Loudness &measured, const LoudnessTarget &target);
// A limiter that keeps samples under ceilingDb without adding gain or moving
// a sample in time.
QString limiterFilter(double ceilingDb);
// The ceiling under which a mix's samples are held so that its true peaks,
// encoded, stay under the target's.
double mixCeilingDb(const LoudnessTarget &target);
// The filters that take the MP3 (measured as `measured`) to the target: its
// gain alone when its true peaks stay under the ceiling; else the gain and a
// limiter on the sound four times oversampled (so that it holds the peaks
// between samples too, and back at the same rate with the same number of
// samples), the gain raised by what the limiter takes from the loudness
// (measured on the first five minutes).
QString filtersToTarget(const MediaContext &ctx, const QString &mp3Path, const Loudness &measured,
                        const LoudnessTarget &target);

// Brings a saved MP3 to the target (same name, same samples in time); does
// nothing when the target is off or the MP3 is silent. Throws JobFailure.
void normaliseSpeech(const MediaContext &ctx, const QString &mp3Path, const LoudnessTarget &target);
