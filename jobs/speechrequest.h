#pragma once

#include "core/jobfailure.h"
#include "core/pronunciations.h"
#include "media/loudness.h"
#include "media/musicbed.h"
#include "tts/voicecatalog.h"

#include <QList>
#include <QString>
#include <optional>

namespace talvorin::jobs {

// What a save and a preview are asked to speak, filled by the front end with
// the voices resolved and the pauses in seconds: no caption of a selection
// box reaches a job.

// How a job's speech is made whatever its text: what each request sends in
// place of what is written (the subtitles keep the written text), and the
// loudness every MP3 it publishes is brought to.
struct SpeechMaking {
    core::Pronunciations pronunciations;
    media::LoudnessTarget loudness;
};

// One segment of a segment-mode save: its text in its voice, then a pause of
// 0-3 seconds.
struct SpeechRow {
    QString text;
    tts::SynthVoice voice;
    int pauseSeconds = 0;
};

struct SaveRequest {
    // One text in one voice, or (segments) the rows, each in its own voice.
    QString text;
    tts::SynthVoice voice;
    bool segments = false;
    QList<SpeechRow> rows;
    // The music laid under the voice (none when empty), at these levels.
    QString musicPath;
    media::MixLevels mix;
    SpeechMaking making;
};

// What a save made: the MP3 in 语音 with its ASS and SRT, and how long the
// MP3 plays. A failure it got past with the speech made (the music could not
// be mixed, the speech is saved without it) is its warning: the user is told.
struct SaveResult {
    QString speech;
    QString subtitles;
    QString srt;
    double seconds = 0;
    std::optional<core::JobFailure> warning;
};

// The read-aloud preview: the first part of the text, in the voice.
struct PreviewRequest {
    QString text;
    tts::SynthVoice voice;
    SpeechMaking making;
};

// What a preview made: the MP3 the player was handed.
struct PreviewResult {
    QString playback;
};

// The text without control characters other than line breaks and tabs (NUL,
// ESC, BEL… as an imported file may hold them): no service reads them and no
// subtitle shows them.
QString withoutControlCharacters(const QString &text);
// The request with every text (the single text's and each segment's) so cleaned.
SaveRequest readableRequest(SaveRequest request);

} // namespace talvorin::jobs
