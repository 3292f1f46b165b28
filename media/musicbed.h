#pragma once

#include "media/loudness.h"
#include "media/mediacontext.h"
#include "media/speechactivity.h"
#include "media/voicetrack.h"

#include <QList>
#include <QString>

namespace talvorin::media {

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

// The music's gain, sample by sample in time order: its level (gainDb), down
// by duckingDb while the voice speaks (from 0.1 s before each voiced span to
// 0.5 s after it, ramping in between), with its fades. Works through any
// number of spans, one at a time.
class MusicGain {
public:
    MusicGain(const MixLevels &levels, double gainDb, QList<TimeSpan> voiced, double seconds,
              long rate);
    // The gain (linear) of the next sample.
    float next();

private:
    MixLevels levels_;
    float base_;
    QList<TimeSpan> voiced_;
    double seconds_;
    long rate_;
    qint64 at_ = 0;
    int span_ = 0;
};

// Lays the music (any file ffmpeg reads, looped so it never ends first)
// under the voice track and writes one MP3 at kMixRate in stereo to output:
// the voice centred, the music measured (its first ten minutes) and brought
// belowVoiceDb under the voice (levelled to the target, or as measured with
// it off), ducked and faded by MusicGain; with the target on, the whole
// measured and brought down to it, its true peaks limited under the ceiling.
// Encoded once. Throws JobFailure: MusicUnreadable when ffmpeg cannot
// read the music, others as they come.
void mixWithMusic(const MediaContext &ctx, const VoiceTrack &voice, const QString &music,
                  const MixLevels &levels, const LoudnessTarget &target, const QString &output);

} // namespace talvorin::media
