#pragma once

#include "core/sleeper.h"
#include "core/spokenspan.h"
#include "media/loudness.h"
#include "media/mp3join.h"
#include "tts/synthworkers.h"

#include <QString>
#include <QVector>

namespace talvorin::tts {
class SpeechCache;
}

namespace talvorin::jobs {

// What one piece of a save's speech is made from: a chunk's (or a segment
// row's) requests as the service sent them, with the text they lie in (its
// breaks time the subtitles); or, with no requests, a pause of pauseSeconds.
struct PieceSource {
    tts::SpokenChunk requests;
    QString text;
    double pauseSeconds = 0;
};

// A piece made: its MP3 frames, and where its text's requests lie in it.
struct MadePiece {
    media::Mp3Piece mp3;
    // The requests' spans cut at their breaks, in the piece's text, each with
    // its seconds; together they take the piece's samples exactly.
    core::SpeechTimeline timeline;
    // With keepPcm: the levelled samples (a raw float file) and the level of
    // each 10 ms of them.
    QString pcmPath;
    QVector<float> levels;
};

// How a save makes its pieces.
struct PieceRule {
    media::LoudnessTarget target;
    // The last piece of the speech is encoded as long as it is; one before
    // another is made to take about as long in the joined file.
    bool last = false;
    // Keep the levelled samples (music is laid under them).
    bool keepPcm = false;
    // Pieces made before from the very same audio are taken from here; none
    // for no cache.
    tts::SpeechCache *cache = nullptr;
    core::Sleeper pause;
};

// Decodes the piece's requests with libmpg123, brings them to kSpeechRate,
// times their breaks in their own audio, levels the whole (levelSpeech) and
// encodes it once into framesPath, its quiet end made silence so that it
// joins to the next piece without a seam, and taking about as long in the
// joined file as it lasts. A pause is silence as long. Throws JobFailure; a
// request whose kept audio does not decode is dropped from the cache first.
MadePiece makePiece(const PieceSource &source, const PieceRule &rule, const QString &framesPath);

} // namespace talvorin::jobs
