#pragma once

#include "jobcontext.h"
#include "speechassembly.h"

#include <QString>

// Lays the music under a published speech (mixWithMusic, from its levelled
// voice: the voice is encoded once more only as part of the mix), keeps the
// speech alone in cache1 under the same name, checks the mix and puts it in
// the speech's place. Sends kMusicDone. Throws JobFailure when the mix fails,
// leaving the plain speech where it was.
void addmusic(const JobContext &ctx, const PublishedSpeech &speech, const QString &musicPath);
