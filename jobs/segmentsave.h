#pragma once

#include "jobcontext.h"
#include "jobinputs.h"
#include "savejob.h"

#include <QString>
#include <QStringList>

// The pause clip (in the assets) that a pause caption adds after its
// segment; empty for "后不停顿".
QString pauseClip(const WorkLayout &work, const QString &pauseLabel);
// Throws JobFailure (PauseClipMissing, naming the file) when a row asks for a
// pause whose clip is not in the assets.
void requirePauseClips(const WorkLayout &work, const QList<SegmentRow> &rows);

// The clips of a segment-mode save, in the order they are joined, with the
// text each shows as a subtitle (a pause clip shows a single space).
struct ClipSequence {
    QStringList paths;
    QStringList texts;
};
// Walks the segments: each speech clip that was written (chunkDir/(i+1).mp3),
// then its pause clip where its row asks for one.
ClipSequence clipSequence(const WorkLayout &work, const QList<SegmentRow> &rows,
                          const QString &chunkDir);

// Segment mode's stages from input to subtitles: one clip per row, synthesised
// by the row's own service, pause clips between, joined in cache2 and timed
// clip by clip.
MadeSpeech productmainSegments(const JobContext &ctx, const JobInputs &inputs,
                               const QString &chunkDir, const QString &clipDir);
