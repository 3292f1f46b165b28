#pragma once

#include "media/levelspeech.h"
#include "media/loudness.h"
#include "media/mediacontext.h"

#include <QString>

namespace talvorin::media {

// Whether an MP3 can go to ffmpeg and the user as it is: at a rate every
// decoder reads alike (kSpeechRate or kMixRate) and at the target.
bool publishable(const QString &mp3Path, const LoudnessTarget &target, const core::Sleeper &pause);

// Makes a publishable MP3 of one that is not (a speech saved before the
// program wrote only such files): decoded with libmpg123, brought to
// kSpeechRate (mono) or kMixRate (stereo; always with stereo set), to the
// target's loudness with its true peaks limited headroomDb under the ceiling
// (room for the encodings after it), and encoded once into output. Throws
// JobFailure.
void republishMp3(const MediaContext &ctx, const QString &input, const LoudnessTarget &target,
                  const QString &output, double headroomDb = kEncodingHeadroomDb,
                  bool stereo = false);

} // namespace talvorin::media
