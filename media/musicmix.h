#pragma once

#include "mediacontext.h"

#include <QString>
#include <QStringList>

// The ffmpeg arguments that lay the music (looped, so it never ends first)
// under the speech, down to two channels.
QStringList mixArguments(const QString &speechPath, const QString &musicPath);

// Replaces the speech MP3 by its mix with the music; the speech alone is kept
// in cache1 under the same name. Sends 95. Throws JobFailure when the mix
// fails, leaving the plain speech where it was.
void addmusic(const MediaContext &ctx, const QString &mp3Path, const QString &musicPath);
