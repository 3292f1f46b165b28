#pragma once

#include "jobs/jobcontext.h"
#include "jobs/speechassembly.h"
#include "media/loudness.h"
#include "media/musicbed.h"

#include <QString>

namespace talvorin::jobs {

// Lays the music under a published speech at the levels (mixWithMusic, from
// its levelled voice: the voice is encoded once more only as part of the
// mix), keeps the speech alone in cache1 under the same name, checks the mix
// at the loudness target and puts it in the speech's place. Sends
// kMusicDone. Throws JobFailure when the mix fails, leaving the plain speech
// where it was.
void addmusic(const JobContext &ctx, const PublishedSpeech &speech, const QString &musicPath,
              const media::MixLevels &levels, const media::LoudnessTarget &loudness);

} // namespace talvorin::jobs
