#pragma once

#include "media/loudness.h"
#include "media/mediacontext.h"

#include <QString>
#include <functional>

namespace talvorin::media {

// What the check of a sound about to be published measured.
struct CheckedSound {
    qint64 samples = 0;
    long rate = 0;
    int channels = 0;
    Loudness loudness;
    double seconds() const { return rate > 0 ? static_cast<double>(samples) / rate : 0; }
};

// How far ffmpeg's and libmpg123's decodings of one MP3 may lie apart, sample
// for sample (about -74 dB full scale; they agree to a few millionths where
// both read the file right, and a misread band is off by tenths or more).
constexpr double kDecodersAgree = 2e-4;

// Checks an MP3 as the user's tools will hear it before it is published:
// decoded by ffmpeg and by libmpg123 at once, the two must give as many
// samples and agree sample for sample; gives what it measured (libebur128).
// Told as it goes how many samples it has checked (may be empty). Throws
// JobFailure (SoundCheckFailed, naming what failed).
CheckedSound checkMp3(const MediaContext &ctx, const QString &path,
                      const std::function<void(qint64 samples)> &checked = {});

// Throws JobFailure (SoundCheckFailed) unless the sound checked is at the
// target: its integrated loudness within kLoudnessToleranceLu, its true peak
// at most the ceiling (always, with the target off or for silence).
void requireTarget(const CheckedSound &checked, const LoudnessTarget &target, const QString &path);

// Checks the sound of a merged video against the speech it was given (an
// MP3): ffmpeg's decoding of the video's sound must follow libmpg123's of the
// speech, window by window, within what AAC changes (its level), and be as
// long; gives what it measured of ffmpeg's decoding, for requireTarget.
// Throws JobFailure (SoundCheckFailed, naming what failed).
CheckedSound checkVideoSound(const MediaContext &ctx, const QString &videoPath,
                             const QString &speechPath);

} // namespace talvorin::media
