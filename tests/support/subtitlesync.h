#pragma once

#include "core/pronunciations.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace talvorin::testsupport {

// How far a saved SRT's cue boundaries (the kept SRT's, or any cut of the
// text into cues in order) lie from where the speech really
// pauses between two cues. The truth comes from the speech engine: the local
// service's word positions in each reply it sent, each reply placed where its
// audio (the save's request files) lies in the saved MP3, and the saved MP3's
// own silence before the next cue's first word.
struct SyncFigures {
    // Seconds off, one per boundary between two cues that both hold words.
    QList<double> errors;
    // Replies whose text was not found in the saved text.
    int unplaced = 0;
    // The saved MP3's playing time less the replies' total.
    double audioDifference = 0;

    double shareWithin(double seconds) const;
    double quantile(double q) const;
    double worst() const { return quantile(1.0); }
};

// speeches: the service's replies for this save (SpeechdFixture::speeches);
// pronunciations: the dictionary the save read the text through, so that the
// replies (which hold the text as sent) are placed in the text as written.
SyncFigures measureSync(const QString &text, const QList<QJsonObject> &speeches,
                        const QString &srtPath, const QString &mp3Path,
                        const core::Pronunciations &pronunciations = {});

} // namespace talvorin::testsupport
