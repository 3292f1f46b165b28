#pragma once

#include "loudness.h"
#include "mediacontext.h"
#include "speechactivity.h"

#include <QList>
#include <QString>
#include <QStringList>

// How the music lies under the voice.
struct MixLevels {
    // How far under the voice's loudness the music lies, dB.
    double belowVoiceDb = 18;
    // How much further it goes down while the voice speaks, dB; 0 for none.
    double duckingDb = 8;
    // It rises from silence over the first fadeInSeconds and falls to silence
    // over the last fadeOutSeconds of the speech.
    double fadeInSeconds = 0;
    double fadeOutSeconds = 3;
};

// The distance under the voice that an old music level (percent of the
// music's own level) comes to: 100 % is 0 dB, 25 % 12 dB, 0 % the most, 40 dB.
double belowVoiceForPercent(double percent);

// What the mix applies besides the levels, from measuring the two sounds:
// the voice's gain, the music's gain before ducking, where the voice speaks
// (ducking), and the loudness whose true-peak ceiling the mix keeps.
struct MixPlan {
    double voiceGainDb = 0;
    double musicGainDb = 0;
    QList<TimeSpan> voiced;
    LoudnessTarget target;
};

// The ffmpeg arguments that lay the music (looped, so it never ends first,
// at its gain, ducked while the voice speaks, with its fades) under the
// speech of the given length, the voice centred in both channels and the
// music keeping its own stereo image, down to two channels.
QStringList mixArguments(const QString &speechPath, const QString &musicPath,
                         const MixLevels &levels, double speechSeconds, const MixPlan &plan);

// Replaces the speech MP3 by its mix with the music; the speech alone is kept
// in cache1 under the same name. The voice is brought to the target's
// loudness (as it sounds in two channels) and the music, measured, to
// belowVoiceDb under it. Sends 95. Throws JobFailure when the mix fails,
// leaving the plain speech where it was.
void addmusic(const MediaContext &ctx, const QString &mp3Path, const QString &musicPath,
              const MixLevels &levels, const LoudnessTarget &target);
