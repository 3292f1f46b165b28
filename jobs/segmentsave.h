#pragma once

#include "jobs/jobcontext.h"
#include "jobs/savejob.h"
#include "jobs/speechrequest.h"

#include <QString>
#include <QStringList>

namespace talvorin::jobs {

// The pause clip (in the assets) that a pause of 1-3 seconds adds after its
// segment; empty for none.
QString pauseClip(const core::WorkLayout &work, int pauseSeconds);
// Throws JobFailure (PauseClipMissing, naming the file) when a row asks for a
// pause whose clip is not in the assets.
void requirePauseClips(const core::WorkLayout &work, const QList<SpeechRow> &rows);

// The clips of a segment-mode save, in the order they are joined: each row's
// speech (when it has something to speak), then its pause where it asks for
// one, with the row each comes from, the pause clip's path (empty for
// speech) and the text each shows as a subtitle (a pause shows a single space).
struct ClipSequence {
    QList<int> rows;
    QStringList paths;
    QStringList texts;
};
ClipSequence clipSequence(const core::WorkLayout &work, const QList<SpeechRow> &rows);
// How long each clip lasts in the published speech: up to the next.
QList<double> clipDurations(const PublishedSpeech &speech);

// Segment mode's stages from input to subtitles: one clip per row, synthesised
// by the row's own service, pauses between, made into pieces in clipDir as
// they come in, joined into one MP3 and timed clip by clip; keepPcm keeps the
// levelled voice for music.
MadeSpeech productmainSegments(const JobContext &ctx, const SaveRequest &request,
                               const QString &chunkDir, const QString &clipDir, bool keepPcm);

} // namespace talvorin::jobs
