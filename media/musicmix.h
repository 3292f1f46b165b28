#pragma once

#include "mediacontext.h"

#include <QString>
#include <QStringList>

// How the music lies under the voice.
struct MixLevels {
    // The music's level, percent of its own.
    int volumePercent = 100;
    // It rises from silence over the first fadeInSeconds and falls to silence
    // over the last fadeOutSeconds of the speech.
    double fadeInSeconds = 0;
    double fadeOutSeconds = 3;
};

// The ffmpeg arguments that lay the music (looped, so it never ends first, at
// its level, with its fades) under the speech of the given length, down to
// two channels.
QStringList mixArguments(const QString &speechPath, const QString &musicPath,
                         const MixLevels &levels, double speechSeconds);

// Replaces the speech MP3 by its mix with the music; the speech alone is kept
// in cache1 under the same name. Sends 95. Throws JobFailure when the mix
// fails, leaving the plain speech where it was.
void addmusic(const MediaContext &ctx, const QString &mp3Path, const QString &musicPath,
              const MixLevels &levels);
